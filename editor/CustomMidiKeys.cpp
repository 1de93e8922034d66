/*
 * Draws the framework's keyboard first, then lays translucent overlays over its keys: a veil, a
 * pitch-class tint, a frame and the marker, in that order, so each later layer lies over the
 * earlier ones.
 */
#include "CustomMidiKeys.h"

CustomMidiKeys::~CustomMidiKeys() = default;

void CustomMidiKeys::paint (juce::Graphics& g)
{
    juce::MidiKeyboardComponent::paint (g);

    for (int note = getRangeStart(); note <= getRangeEnd(); ++note)
    {
        const auto key = getRectangleForKey (note);

        if (note < 36 || note > 95)
        {
            g.setColour (juce::Colour (outsideRangeVeil));
            g.fillRect (key);
        }

        // The pitch class is note % 12, so note 61 gives 1, which is marked and tinted, while 60
        // gives 0 and is not.
        if (markedPitchClasses[(size_t) (note % 12)] == 1)
        {
            g.setColour (juce::Colour (pitchClassTint));
            g.fillRect (key);
        }
    }

    g.setColour (juce::Colour (frameColour));
    g.drawRect (getLocalBounds().toFloat().expanded (1.0f, 2.0f), 2.0f);

    if (markedNote >= getRangeStart() && markedNote <= getRangeEnd())
    {
        g.setColour (juce::Colour (markerColour));
        g.fillRect (getRectangleForKey (markedNote));
    }
}

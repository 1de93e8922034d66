#include "EditorFixture.h"

#include "LookAndFeelTestSupport.h"

TEST (CustomMidiKeys, OverlaysMarkRangeBlackKeysAndTheTopNote)
{
    juce::MidiKeyboardState state;
    CustomMidiKeys keys (state, juce::KeyboardComponentBase::horizontalKeyboard);
    juce::MidiKeyboardComponent plain (state, juce::KeyboardComponentBase::horizontalKeyboard);

    for (juce::MidiKeyboardComponent* k : { (juce::MidiKeyboardComponent*) &keys, &plain })
    {
        k->setBounds (0, 0, 852, 32);
        k->setScrollButtonsVisible (false);
        k->setAvailableRange (24, 110);
        k->setKeyWidth (16.68f);
    }

    const auto withOverlays = editortest::snapshot (keys);
    const auto without = editortest::snapshot (plain);

    // White keys are sampled below the black ones, black keys in their middle.
    const auto sample = [&keys] (const juce::Image& image, int note) {
        const auto key = keys.getRectangleForKey (note);
        const auto y = juce::MidiMessage::isMidiNoteBlack (note) ? key.getCentreY() : key.getBottom() - 2.0f;
        return image.getPixelAt ((int) key.getCentreX(), (int) y);
    };

    const juce::Colour veil (CustomMidiKeys::outsideRangeVeil), tint (CustomMidiKeys::pitchClassTint),
                       marker (CustomMidiKeys::markerColour);

    // Keys whose neighbours add nothing at the sampled pixel (a white key's
    // rectangle also spans the black keys beside it).
    struct Case { int note; std::vector<juce::Colour> overlays; };
    const Case cases[] = {
        { 31, { veil } },
        { 60, {} },
        { 61, { tint } },
        { 70, { tint } },
        { 95, {} },
        { 96, { veil, marker } },
        { 100, { veil } },
    };

    for (const auto& c : cases)
    {
        auto expected = sample (without, c.note);
        for (auto overlay : c.overlays)
            expected = expected.overlaidWith (overlay);

        const auto got = sample (withOverlays, c.note);
        EXPECT_TRUE (lnftest::near (got, expected, 3)) << c.note << " got " << got.toString() << " expected " << expected.toString();
    }

    // The frame shows as one-pixel lines at the left and right edges.
    EXPECT_EQ (withOverlays.getPixelAt (0, 16), juce::Colour (CustomMidiKeys::frameColour));
    EXPECT_EQ (withOverlays.getPixelAt (851, 16), juce::Colour (CustomMidiKeys::frameColour));
}

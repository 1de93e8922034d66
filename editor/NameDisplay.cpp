/*
 * A centred label in a 12.5 plain font that squeezes text to 90% of its width at most, takes no
 * keyboard focus and paints unclipped.
 */
#include "NameDisplay.h"

namespace kestrune
{
    NameDisplay::NameDisplay (const juce::String& text)
        : juce::Label ({}, text)
    {
        setJustificationType (juce::Justification::centred);
        setFont (juce::Font (12.5f, juce::Font::plain));
        setMinimumHorizontalScale (0.9f);
        setMouseClickGrabsKeyboardFocus (false);
        setPaintingIsUnclipped (true);
    }

    NameDisplay::~NameDisplay() = default;
}

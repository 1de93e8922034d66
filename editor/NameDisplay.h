#pragma once

#include <JuceHeader.h>

namespace kestrune
{
    // The centred name label above a knob or slider.
    class NameDisplay : public juce::Label
    {
    public:
        explicit NameDisplay (const juce::String& text);
        ~NameDisplay() override;
    };
}

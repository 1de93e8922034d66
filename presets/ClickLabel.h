#pragma once

#include <JuceHeader.h>

#include <functional>

namespace kestrune
{
    // A label that acts as a button: its text turns red while the pointer
    // is over it, and a plain click calls onClick.
    class ClickLabel : public juce::Label
    {
    public:
        using juce::Label::Label;

        void mouseEnter (const juce::MouseEvent& e) override;
        void mouseExit (const juce::MouseEvent& e) override;
        void mouseUp (const juce::MouseEvent& e) override;

        std::function<void()> onClick;
        juce::Colour normalTextColour;

    private:
        bool isPlainPointerEvent (const juce::MouseEvent& e) const;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ClickLabel)
    };
}

#pragma once

#include <JuceHeader.h>

namespace kestrune
{
    // The browser's help sheet: a translucent overlay whose texts explain
    // the filter tree, the table and the autoload switch beneath them. Any
    // click on it, or Escape, closes it.
    class PresetsHelpPanel : public juce::Component,
                             public juce::KeyListener
    {
    public:
        PresetsHelpPanel();
        ~PresetsHelpPanel() override;

        void toggleVisibility();

        void mouseUp (const juce::MouseEvent& e) override;
        void paint (juce::Graphics& g) override;
        void resized() override;
        bool keyPressed (const juce::KeyPress& key, juce::Component* originatingComponent) override;

        juce::Label filterHelpLabel;
        juce::Label tableHelpLabel;
        juce::Label autoloadHelpLabel;
        juce::TextButton closeButton { "X" };
        int sideMargin = 0;
        int barHeight = 18;
        int fadeTimeMs = 120;

    private:
        using juce::Component::keyPressed;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetsHelpPanel)
    };
}

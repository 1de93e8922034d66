#pragma once

#include <JuceHeader.h>

namespace kestrune
{
    // The toolbar's undo and redo buttons: a small rounded button with a
    // hooked arrow, pointing left for undo and right for redo.
    class ClickUndo : public juce::TextButton
    {
    public:
        enum class Direction { undo, redo };

        explicit ClickUndo (Direction direction);

        void paint (juce::Graphics& g) override;

        juce::Path shape;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ClickUndo)
    };
}

#pragma once

#include <JuceHeader.h>

#include "ClickLabel.h"
#include "ClickUndo.h"
#include "PresetManager.h"
#include "PresetsPanel.h"
#include "ProgramPanel.h"

namespace kestrune
{
    // The strip of preset controls: the program name (opens the browser),
    // previous and next, "save" (opens the program panel), undo and redo,
    // the count of modifications and the compare label. It owns the two
    // overlay panels and places them in its own parent.
    class PresetsToolbar : public juce::Component,
                           public juce::Timer,
                           private PresetManager::ReloadListener
    {
    public:
        PresetsToolbar (PresetManager& presetManager, juce::UndoManager* undoManager);
        ~PresetsToolbar() override;

        void parentHierarchyChanged() override;
        void resized() override;
        void parentSizeChanged() override;
        void colourChanged() override;
        void timerCallback() override;

        juce::TextButton nameButton;
        juce::TextButton nextButton;
        juce::TextButton previousButton;
        juce::TextButton saveButton { "save" };
        ClickUndo undoButton { ClickUndo::Direction::undo };
        ClickUndo redoButton { ClickUndo::Direction::redo };
        bool undoAvailable = false;
        int modifications = 0;
        juce::Label modsLabel;
        ClickLabel compareLabel { "compare", "original" };
        juce::UndoManager* undoManager = nullptr;
        int unitsPerModification = 100;
        ProgramPanel programPanel;
        PresetsPanel presetsPanel;
        PresetManager& presetManager;

    private:
        void undo();
        void redo();
        void compare();
        void step (bool forward);
        void showPreset (const Preset* preset);
        void presetsReloaded() override;
        void updateUndoColour();
        int countModifications() const;
        bool undoManagerIsIdle() const;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetsToolbar)
    };
}

#pragma once

#include <JuceHeader.h>

#include <functional>
#include <map>
#include <vector>

#include "PresetManager.h"

namespace kestrune
{
    // The browser's table: one row per visible preset with its name, type,
    // author and notes. Selecting a row loads the preset while autoload is
    // on; double-clicking a cell edits it in place, and the result waits in
    // pendingEdits until the panel saves it.
    //
    // Rows point into the manager's current scan. Pending edits are keyed by
    // the preset's file, so they outlive a rescan; after each rescan the rows
    // are taken afresh.
    class PresetsMetadataTable : public juce::Component,
                                 public juce::TableListBoxModel,
                                 public juce::ValueTree::Listener,
                                 private PresetManager::ReloadListener
    {
    public:
        // Column values waiting to be saved; an empty text means the column
        // keeps the preset's own value.
        struct PendingEdit
        {
            juce::String name;
            juce::String type;
            juce::String author;
            juce::String notes;
        };

        // The in-place cell editor. A text that validate refuses keeps the
        // editor open for another try; 2.1 s after the last refusal the edit
        // is dropped, unless it was closed before: the timer belongs to the
        // edit it was started for and never reaches a later one.
        class EditableTextComponent : public juce::Label,
                                      public juce::Timer
        {
        public:
            EditableTextComponent();

            void textEditorReturnKeyPressed (juce::TextEditor& textEditor) override;
            void timerCallback() override;

            std::function<bool (const juce::String&)> validate = [] (const juce::String&) { return true; };

            // The part of the cell's text that the editor does not hold
            // (TextCut::forEditing): it follows whatever the user makes of
            // the start.
            juce::String restOfText;

            // The cell's text as the last commit left it, rest included.
            juce::String getWholeText() const;

        protected:
            void editorAboutToBeHidden (juce::TextEditor* textEditor) override;
        };

        explicit PresetsMetadataTable (PresetManager& presetManager);
        ~PresetsMetadataTable() override;

        // Rows become the manager's visible list.
        void showVisiblePresets();

        // The pending edit of a preset, all empty when it has none.
        PendingEdit pendingEditFor (const Preset& preset) const;

        void resized() override;

        int getNumRows() override;
        void paintRowBackground (juce::Graphics& g, int rowNumber, int width, int height, bool rowIsSelected) override;
        void paintCell (juce::Graphics& g, int rowNumber, int columnId, int width, int height, bool rowIsSelected) override;
        void selectedRowsChanged (int lastRowSelected) override;
        void cellDoubleClicked (int rowNumber, int columnId, const juce::MouseEvent& e) override;

        void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;

        std::function<void()> onEdit;
        PresetManager& presetManager;
        std::vector<const Preset*> rows;
        bool autoload = false;
        std::map<juce::File, PendingEdit> pendingEdits;
        juce::TableListBox listBox;
        juce::Font cellFont { 14.0f, juce::Font::plain };
        EditableTextComponent editor;
        juce::Label nameWarningLabel;

    private:
        void presetsReloaded() override;
        const Preset* presetWithFile (const juce::File& file) const;
        void commitEdit (const juce::File& file, int columnId, const juce::String& text);
        bool isNameTaken (const juce::String& name);

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetsMetadataTable)
    };
}

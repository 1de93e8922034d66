#include "PresetsMetadataTable.h"

#include "PresetBrowserColours.h"
#include "lookandfeel/TextCut.h"

namespace kestrune
{
    namespace
    {
        enum ColumnIds { nameColumn = 1, typeColumn, authorColumn, notesColumn };

        const juce::Identifier selectionIndexId ("index");

        // The field of a column in a preset or in a pending edit (both have
        // the four texts by the same names), or null for another column.
        template <typename Record>
        auto columnField (Record& record, int columnId) -> decltype (&record.name)
        {
            switch (columnId)
            {
                case nameColumn:   return &record.name;
                case typeColumn:   return &record.type;
                case authorColumn: return &record.author;
                case notesColumn:  return &record.notes;
                default:           return nullptr;
            }
        }
    }

    // ------------------------------------------------------------ cell editor

    PresetsMetadataTable::EditableTextComponent::EditableTextComponent()
    {
        setEditable (false, true, false);
        setColour (juce::Label::backgroundWhenEditingColourId,
                   getLookAndFeel().findColour (juce::Slider::backgroundColourId).darker (0.4f));
    }

    void PresetsMetadataTable::EditableTextComponent::textEditorReturnKeyPressed (juce::TextEditor& textEditor)
    {
        // Given only the start of a longer text, the editor stores nothing
        // unless the user changed what it holds: the preset keeps its text.
        if (restOfText.isNotEmpty() && textEditor.getText() == getText())
        {
            juce::Label::textEditorReturnKeyPressed (textEditor);
            return;
        }

        const auto whole = TextCut::afterEditing (textEditor.getText(), restOfText);

        if (validate == nullptr || validate (whole))
        {
            // Written back quietly: the label reacts to text changes of its
            // editor by committing, and the commit follows right here.
            textEditor.setText (whole.dropLastCharacters (restOfText.length()), false);
            juce::Label::textEditorReturnKeyPressed (textEditor);
        }
        else
        {
            startTimer (2100);
        }
    }

    juce::String PresetsMetadataTable::EditableTextComponent::getWholeText() const
    {
        return getText() + restOfText;
    }

    void PresetsMetadataTable::EditableTextComponent::timerCallback()
    {
        hideEditor (true);
        stopTimer();
    }

    void PresetsMetadataTable::EditableTextComponent::editorAboutToBeHidden (juce::TextEditor* textEditor)
    {
        // Whichever way the edit ends (committed, escaped, replaced by a
        // double-click elsewhere), its refusal has nothing left to close.
        stopTimer();
        juce::Label::editorAboutToBeHidden (textEditor);
    }

    // ------------------------------------------------------------------ table

    PresetsMetadataTable::PresetsMetadataTable (PresetManager& manager)
        : presetManager (manager)
    {
        addAndMakeVisible (listBox);
        listBox.setModel (this);

        auto& header = listBox.getHeader();
        header.addColumn ("name", nameColumn, 150, 16, 400);
        header.addColumn ("type", typeColumn, 50, 16, 400);
        header.addColumn ("author", authorColumn, 100, 16, 400);
        header.addColumn ("notes", notesColumn, 200, 16, 400);
        header.setStretchToFitActive (true);

        listBox.setMultipleSelectionEnabled (false);
        listBox.setRowHeight (16);

        editor.onEditorHide = [this]
        {
            editor.setVisible (false);
            nameWarningLabel.setVisible (false);
        };
        addAndMakeVisible (editor);

        nameWarningLabel.setText ("Another preset already has this name", juce::dontSendNotification);
        addChildComponent (nameWarningLabel);

        onEdit = [] {};
        presetManager.selection.addListener (this);
        presetManager.addReloadListener (this);
    }

    PresetsMetadataTable::~PresetsMetadataTable()
    {
        presetManager.removeReloadListener (this);
        presetManager.selection.removeListener (this);
    }

    void PresetsMetadataTable::showVisiblePresets()
    {
        rows = presetManager.getVisiblePresets();
        listBox.updateContent();

        // The vertical scroll bar comes and goes with the number of rows;
        // the columns are stretched to the width it leaves, which the list
        // box itself does only when it is resized.
        listBox.resized();
        listBox.repaint();
    }

    void PresetsMetadataTable::presetsReloaded()
    {
        // Every Preset the rows pointed to is gone. Pending edits are keyed
        // by file and wait for the save step, also those of files that left
        // the library meanwhile: it tells the user they could not be saved.
        showVisiblePresets();
    }

    const Preset* PresetsMetadataTable::presetWithFile (const juce::File& file) const
    {
        for (const auto& preset : presetManager.presets)
            if (preset->file == file)
                return preset.get();

        return nullptr;
    }

    PresetsMetadataTable::PendingEdit PresetsMetadataTable::pendingEditFor (const Preset& preset) const
    {
        const auto it = pendingEdits.find (preset.file);
        return it != pendingEdits.end() ? it->second : PendingEdit {};
    }

    void PresetsMetadataTable::resized()
    {
        listBox.setBounds (getLocalBounds());
    }

    int PresetsMetadataTable::getNumRows()
    {
        return static_cast<int> (rows.size());
    }

    void PresetsMetadataTable::paintRowBackground (juce::Graphics& g, int rowNumber, int, int, bool rowIsSelected)
    {
        if (rowIsSelected)
            g.fillAll (findColour (presetBrowserSelectedRowColourId));
        else if (rowNumber % 2 == 1)
            g.fillAll (findColour (presetBrowserAlternateRowColourId));
    }

    void PresetsMetadataTable::paintCell (juce::Graphics& g, int rowNumber, int columnId, int width, int height, bool)
    {
        juce::String text;
        auto colourId = static_cast<int> (presetBrowserTextColourId);

        if (juce::isPositiveAndBelow (rowNumber, rows.size()))
        {
            const auto& preset = *rows[static_cast<size_t> (rowNumber)];
            auto edit = pendingEditFor (preset);

            if (const auto* pending = columnField (edit, columnId); pending != nullptr && pending->isNotEmpty())
            {
                text = *pending;
                colourId = presetBrowserEditedTextColourId;
            }
            else if (const auto* field = columnField (preset, columnId))
            {
                text = *field;
            }
        }

        g.setColour (findColour (colourId));
        g.setFont (cellFont);
        g.drawText (TextCut::forLine (text, cellFont, (float) (width - 4)), 2, 0, width - 4, height, juce::Justification::centredLeft, true);
        g.drawRect (juce::Rectangle<float> (0.0f, 0.0f, static_cast<float> (width), static_cast<float> (height)), 0.2f);
    }

    void PresetsMetadataTable::selectedRowsChanged (int lastRowSelected)
    {
        if (! autoload)
            return;

        if (lastRowSelected < 0)
            presetManager.clearSelection();
        else
            presetManager.selectPreset (static_cast<size_t> (lastRowSelected));
    }

    void PresetsMetadataTable::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
    {
        if (property != selectionIndexId)
            return;

        const auto& index = tree[property];

        if (index.isInt())
            listBox.selectRow (static_cast<int> (index), true, true);
        else if (! tree.hasProperty (property))
            listBox.deselectAllRows();   // the manager has no selection any more
    }

    bool PresetsMetadataTable::isNameTaken (const juce::String& name)
    {
        const bool taken = presetManager.nameCounts.count (name) > 0;
        nameWarningLabel.setVisible (taken);
        return taken;
    }

    void PresetsMetadataTable::cellDoubleClicked (int rowNumber, int columnId, const juce::MouseEvent&)
    {
        const Preset* preset = juce::isPositiveAndBelow (rowNumber, rows.size()) ? rows[static_cast<size_t> (rowNumber)] : nullptr;

        juce::String startText;
        if (preset != nullptr)
        {
            auto edit = pendingEditFor (*preset);
            const auto* pending = columnField (edit, columnId);
            const auto* field = columnField (*preset, columnId);

            if (pending != nullptr && pending->isNotEmpty())
                startText = *pending;
            else if (field != nullptr)
                startText = *field;
        }

        // An editor lays out all it holds at every change: a long text is
        // edited from its start, and the rest follows the edit.
        auto editable = TextCut::forEditing (startText);
        editor.setText (editable.start, juce::dontSendNotification);
        editor.restOfText = std::move (editable.rest);

        if (columnId == nameColumn)
            editor.validate = [this] (const juce::String& text) { return ! isNameTaken (text); };
        else
            editor.validate = [] (const juce::String&) { return true; };

        // The commit is bound to the preset's file, not to the row: a rescan
        // while the editor is open replaces every row.
        const bool hasPreset = preset != nullptr;
        const auto file = hasPreset ? preset->file : juce::File();
        editor.onTextChange = [this, hasPreset, file, columnId]
        {
            if (hasPreset)
                commitEdit (file, columnId, editor.getWholeText());

            if (onEdit)
                onEdit();
        };

        auto& header = listBox.getHeader();
        const auto columnIndex = header.getIndexOfColumnId (columnId, true);
        const auto columnArea = header.getColumnPosition (columnIndex);
        const auto cx = columnArea.getX();
        const auto cw = columnArea.getWidth();
        const auto hx = header.getX();
        const auto rh = listBox.getRowHeight();
        auto* viewport = listBox.getViewport();
        const auto ry = rowNumber * rh + viewport->getY() - viewport->getViewPositionY();

        editor.setBounds (cx + hx - 2, ry - 1, juce::jmax (0, cw) + 4, rh + 4);
        editor.setVisible (true);
        editor.toFront (false);
        editor.showEditor();

        nameWarningLabel.setBounds (cx + hx + cw, ry, 2 * cw, rh);
        nameWarningLabel.setColour (juce::Label::backgroundColourId, findColour (presetBrowserWarningColourId));
        nameWarningLabel.toFront (false);
    }

    void PresetsMetadataTable::commitEdit (const juce::File& file, int columnId, const juce::String& text)
    {
        if (presetWithFile (file) == nullptr)
            return;

        if (auto* field = columnField (pendingEdits[file], columnId))
            *field = text;
    }
}

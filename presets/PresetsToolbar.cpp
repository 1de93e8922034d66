/*
 * Draws the preset toolbar, turns its clicks into preset stepping, undo and redo, and keeps the
 * two overlay panels it owns inside its parent. A 60 ms timer polls the undo manager and tells the
 * preset manager whether the program counts as modified. It also refreshes the mods count, the
 * compare label and the undo colour. The preset manager's change callback drives the name button,
 * and on destruction the toolbar swaps that callback for a no-op. Stepping writes the chosen row
 * into the manager's selection tree before loading that row's preset.
 */
#include "PresetsToolbar.h"

#include "PresetBrowserColours.h"

namespace kestrune
{
    namespace
    {
        // Property key on presetManager.selection that step() sets to the chosen row.
        const juce::Identifier selectionIndexId ("index");
    }

    PresetsToolbar::PresetsToolbar (PresetManager& manager, juce::UndoManager* history)
        : nextButton (juce::String::charToString (0x00bb)),
          previousButton (juce::String::charToString (0x00ab)),
          undoManager (history),
          programPanel (manager),
          presetsPanel (manager),
          presetManager (manager)
    {
        // The compare label's background is the text colour's contrast at half alpha (0x80), so
        // the label reads as a badge over the undo and redo buttons.
        compareLabel.normalTextColour = findColour (juce::Label::textColourId, true);
        compareLabel.setColour (juce::Label::backgroundColourId,
                                compareLabel.normalTextColour.contrasting (0.9f).withAlpha (static_cast<juce::uint8> (0x80)));

        addAndMakeVisible (nameButton);
        addAndMakeVisible (previousButton);
        addAndMakeVisible (nextButton);
        addAndMakeVisible (saveButton);
        addAndMakeVisible (undoButton);
        addAndMakeVisible (redoButton);
        addAndMakeVisible (modsLabel);
        modsLabel.setJustificationType (juce::Justification::centredLeft);

        undoButton.onClick = [this] { undo(); };

        redoButton.setBounds (162, 2, 42, 12);
        addAndMakeVisible (redoButton);
        redoButton.onClick = [this] { redo(); };

        startTimer (60);

        addAndMakeVisible (compareLabel);
        compareLabel.setJustificationType (juce::Justification::centredTop);
        compareLabel.setText ("original", juce::sendNotificationAsync);
        compareLabel.onClick = [this] { compare(); };

        undoButton.setTooltip ("Undo");
        redoButton.setTooltip ("Redo or see number of modifications");
        compareLabel.setTooltip ("Warning! Click here to delete all modifications. Use Undo to go back without loosing them.");

        nameButton.onClick = [this] { presetsPanel.toggleVisibility(); };
        nextButton.onClick = [this] { step (true); };
        previousButton.onClick = [this] { step (false); };
        saveButton.onClick = [this] { programPanel.toggleVisibility(); };

        presetManager.onPresetChange = [this] (const Preset* preset) { showPreset (preset); };
        // Modification is reported by timerCallback polling the undo history, so this callback is
        // left empty.
        presetManager.onProgramModified = [] {};

        // A program with no preset yet still gets a visible label.
        nameButton.setButtonText (presetManager.current != nullptr ? presetManager.current->info.name
                                                                   : juce::String ("No name yet"));

        presetManager.addReloadListener (this);
    }

    PresetsToolbar::~PresetsToolbar()
    {
        // Stopped before the manager is touched, so no poll runs on a half-destroyed toolbar.
        stopTimer();
        presetManager.removeReloadListener (this);

        // The manager belongs to the processor and outlives this editor.
        presetManager.onPresetChange = [] (const Preset*) {};
        presetManager.onProgramModified = [] {};
    }

    // --------------------------------------------------------------- handlers

    bool PresetsToolbar::undoManagerIsIdle() const
    {
        // Without an undo manager this counts as busy, so compare() and the timer's bookkeeping
        // then do nothing.
        return undoManager != nullptr && ! undoManager->isPerformingUndoRedo();
    }

    int PresetsToolbar::countModifications() const
    {
        // The units count is divided by unitsPerModification, floored at 1 to avoid dividing by
        // zero. With the default of 100, 250 stored units give 2 mods.
        return undoManager->getNumberOfUnitsTakenUpByStoredCommands() / juce::jmax (1, unitsPerModification);
    }

    void PresetsToolbar::undo()
    {
        if (undoManager == nullptr)
            return;

        if (undoManager->canUndo())
            undoManager->undo();

        // Unlike redo(), undo recolours at once; otherwise the next timer tick does it.
        updateUndoColour();
    }

    void PresetsToolbar::redo()
    {
        if (undoManager != nullptr && undoManager->canRedo())
            undoManager->redo();
    }

    void PresetsToolbar::compare()
    {
        if (! undoManagerIsIdle())
            return;

        // Counted before the history is emptied, so this is the number of modifications being
        // thrown away.
        modifications = countModifications();

        // Everything the history holds is taken back, however the units
        // were counted, so "original" means no modification is left in it.
        // Each undo that works moves back one transaction of the bounded
        // history, so this ends.
        while (undoManager->canUndo() && undoManager->undo())
        {
        }

        updateUndoColour();
        // Remembered as unmodified before the history is cleared, so the next timer tick finds
        // zero mods and agrees.
        compareLabel.setText ("original", juce::sendNotificationSync);
        presetManager.rememberUnmodifiedState();
        undoManager->clearUndoHistory();
    }

    void PresetsToolbar::step (bool forward)
    {
        // With no visible presets there is nothing to step to.
        const auto count = presetManager.numVisiblePresets;
        if (count == 0)
            return;

        size_t row = 0;

        if (forward)
        {
            // Forward wraps to row 0 past the last row or when nothing is selected. With 5 rows
            // and row 4 selected, the next row is 0.
            if (presetManager.hasSelection && presetManager.selectedIndex + 1 < count)
                row = presetManager.selectedIndex + 1;
        }
        else
        {
            // Backward wraps to the last row from row 0 or from no selection. With 5 rows and
            // nothing selected, the next row is 4.
            row = presetManager.hasSelection && presetManager.selectedIndex > 0 ? presetManager.selectedIndex - 1
                                                                                : count - 1;
        }

        presetManager.selectedIndex = row;
        presetManager.hasSelection = true;
        presetManager.selection.setProperty (selectionIndexId, static_cast<int> (row), nullptr);

        // Setting "index" may have had the browser's table load this very
        // row already; the visible list is read afresh after it.
        const auto visible = presetManager.getVisiblePresets();
        // The list may have shrunk while "index" was handled, so the row is checked again.
        if (row >= visible.size())
            return;

        // The visible list holds plain pointers, so the owning entry in presets is looked up to
        // pass loadPreset the manager's own object.
        for (const auto& preset : presetManager.presets)
            if (preset.get() == visible[row])
            {
                presetManager.loadPreset (preset.get());
                return;
            }
    }

    void PresetsToolbar::showPreset (const Preset* preset)
    {
        // A null preset means loading failed, and the button says so.
        nameButton.setButtonText (preset != nullptr ? preset->name : juce::String ("failed!"));
    }

    void PresetsToolbar::presetsReloaded()
    {
        // A save may have renamed the program's preset; a program tied to
        // no preset keeps what the button shows.
        if (presetManager.current != nullptr && presetManager.current->preset != nullptr)
            nameButton.setButtonText (presetManager.current->info.name);
    }

    void PresetsToolbar::updateUndoColour()
    {
        if (undoManager == nullptr)
            return;

        undoAvailable = undoManager->canUndo();

        const auto& style = getLookAndFeel();
        undoButton.setColour (juce::TextButton::buttonColourId,
                              style.findColour (undoAvailable ? juce::TextButton::buttonOnColourId
                                                                    : juce::TextButton::buttonColourId));
        undoButton.repaint();
    }

    void PresetsToolbar::timerCallback()
    {
        if (undoManagerIsIdle())
        {
            modifications = countModifications();
            modsLabel.setText ("mods " + juce::String (modifications), juce::dontSendNotification);
            updateUndoColour();
            // "edited" and "original" follow the count only while the undo manager is idle, never
            // during an undo or redo.
            compareLabel.setText (modifications != 0 ? "edited" : "original", juce::dontSendNotification);

            if (modifications < 1)
                presetManager.rememberUnmodifiedState();
            else
                presetManager.noteProgramModified();
        }

        // Saving is kept out of reach while the browser overlay is open.
        saveButton.setEnabled (! presetsPanel.isVisible());
    }

    // ----------------------------------------------------------------- layout

    void PresetsToolbar::resized()
    {
        const auto w = getWidth();
        const auto h = getHeight();
        // d is just over half the height: the row for undo, redo and mods. The compare label fills
        // the lower half below it. With h = 18, d is 10 and the compare label is 8 high at y 10.
        const auto d = h / 2 + 1;
        const auto t = juce::jlimit (0, juce::jmax (0, h), d);

        // Fixed columns take the right-hand 227 pixels. The name button gets whatever is left, or
        // nothing when the toolbar is narrower than 228.
        nameButton.setBounds (1, 0, w < 228 ? 0 : w - 227, h);
        previousButton.setBounds (w - 224, 0, 27, h);
        nextButton.setBounds (w - 195, 0, 27, h);
        saveButton.setBounds (w - 166, 0, 35, h);
        undoButton.setBounds (w - 129, 0, 24, t);
        redoButton.setBounds (w - 103, 0, 24, t);
        modsLabel.setBounds (w - 77, 0, 76, t);

        const auto undoArea = undoButton.getBounds().getUnion (redoButton.getBounds());
        compareLabel.setBounds (undoArea.getX(), undoArea.getY() + d, undoArea.getWidth(), h / 2 < 2 ? 0 : h / 2 - 1);

        // The font scales with the half-row, about 6.3 for d = 10. It is set only when it differs,
        // to avoid needless relayout of the label.
        const juce::Font compareFont (static_cast<float> (d) * 0.629f, juce::Font::plain);
        if (compareLabel.getFont() != compareFont)
            compareLabel.setFont (compareFont);
    }

    void PresetsToolbar::parentSizeChanged()
    {
        if (auto* parent = getParentComponent())
        {
            programPanel.setBounds (0, 0, parent->getWidth(), parent->getHeight());
            // The browser covers the parent only down to the toolbar's top edge, so the toolbar
            // stays usable beneath it.
            presetsPanel.setBounds (0, 0, parent->getWidth(), juce::jmin (parent->getHeight(), getY()));
        }
    }

    void PresetsToolbar::parentHierarchyChanged()
    {
        auto* parent = getParentComponent();
        if (parent == nullptr)
            return;

        // Marked visible first so the toggle below takes its closing branch and the panel enters
        // the parent hidden.
        presetsPanel.setVisible (true);
        parent->addChildComponent (presetsPanel);
        presetsPanel.toggleVisibility();

        programPanel.setVisible (true);
        parent->addChildComponent (programPanel);
        programPanel.setVisible (false);
    }

    void PresetsToolbar::colourChanged()
    {
        auto& style = getLookAndFeel();
        setPresetBrowserColours (style);

        const auto textColour = style.findColour (juce::Label::textColourId);
        // The four plain buttons get a faint (0x33) fill contrasting with the label text.
        const auto buttonColour = textColour.contrasting (0.9f).withAlpha (static_cast<juce::uint8> (0x33));

        for (auto* button : { &nameButton, &nextButton, &previousButton, &saveButton })
            button->setColour (juce::TextButton::buttonColourId, buttonColour);

        compareLabel.setColour (juce::Label::textColourId, textColour);
    }
}

#include "PresetsPanel.h"

#include "OverlayHelpers.h"
#include "PresetFiles.h"
#include "PresetBrowserColours.h"

namespace kestrune
{
    namespace
    {
        const juce::String unsavedChangesText ("<<< Unsaved changes will be lost");

        // Places a bar control inset by 2 pixels in its slot.
        void placeInSlot (juce::Component& control, int slotX, int slotWidth, int bar)
        {
            control.setBounds (slotX + 2, 2, juce::jmax (0, slotWidth - 4), juce::jmax (0, bar - 4));
        }

        // Width the control wants for its text at the bar's height.
        int fittedWidth (juce::Component& control, int availableWidth, int bar)
        {
            control.setBounds (0, 0, availableWidth, bar);

            if (auto* toggle = dynamic_cast<juce::ToggleButton*> (&control))
                toggle->changeWidthToFitText();
            else if (auto* button = dynamic_cast<juce::TextButton*> (&control))
                button->changeWidthToFitText();

            return control.getWidth();
        }

        bool sameFilter (const std::optional<PresetFilter>& stored, const PresetFilter& wanted)
        {
            if (! stored.has_value())
                return wanted.types.empty() && wanted.authors.empty();

            return stored->types == wanted.types && stored->authors == wanted.authors;
        }
    }

    PresetsPanel::PresetsPanel (PresetManager& manager)
        : filterTree (manager),
          metadataTable (manager),
          presetManager (manager)
    {
        addKeyListener (this);
        setWantsKeyboardFocus (true);

        addAndMakeVisible (filterTree);

        saveChangesButton.setColour (juce::TextButton::buttonColourId, juce::Colours::darkgreen);
        saveChangesButton.setColour (juce::TextButton::textColourOffId, juce::Colours::white);
        addAndMakeVisible (saveChangesButton);
        saveChangesButton.setEnabled (false);
        saveChangesButton.onClick = [this] { saveChanges(); };

        unsavedChangesLabel.setEditable (false, false, false);
        unsavedChangesLabel.setColour (juce::Label::outlineColourId, juce::Colours::transparentBlack);
        unsavedChangesLabel.setText (unsavedChangesText, juce::dontSendNotification);
        addChildComponent (unsavedChangesLabel);

        bulkEditLabel.setText ("Bulk Edit Preset Info", juce::dontSendNotification);
        bulkEditLabel.setJustificationType (juce::Justification::horizontallyCentred);
        bulkEditLabel.setFont (juce::Font (static_cast<float> (barHeight) * 0.8f, juce::Font::plain));
        addAndMakeVisible (bulkEditLabel);

        addAndMakeVisible (autoloadToggle);
        autoloadToggle.onClick = [this] { metadataTable.autoload = autoloadToggle.getToggleState(); };
        metadataTable.autoload = true;
        autoloadToggle.setToggleState (true, juce::dontSendNotification);

        addAndMakeVisible (helpButton);
        helpButton.onClick = [this] { helpPanel.toggleVisibility(); };

        metadataTable.onEdit = [this]
        {
            notSavedBySave.clear();
            notSavedByScan.clear();
            notConfirmedBySave.clear();
            showEditsPending (true);
        };
        addAndMakeVisible (metadataTable);

        addAndMakeVisible (closeButton);
        closeButton.onClick = [this] { toggleVisibility(); };

        addAndMakeVisible (helpPanel);
        helpPanel.toggleVisibility();
        helpPanel.addComponentListener (this);

        filterTree.onTypeFilterChanged = [this] (bool selected, juce::String& value) { filterItemChanged (filter.types, selected, value); };
        filterTree.onAuthorFilterChanged = [this] (bool selected, juce::String& value) { filterItemChanged (filter.authors, selected, value); };

        presetManager.addReloadListener (this);
    }

    PresetsPanel::~PresetsPanel()
    {
        presetManager.removeReloadListener (this);
        helpPanel.removeComponentListener (this);
        removeKeyListener (this);
    }

    // -------------------------------------------------------------- showing

    void PresetsPanel::toggleVisibility()
    {
        if (isVisible())
        {
            if (helpPanel.isVisible())
                helpPanel.toggleVisibility();

            fadeOutAndHide (*this, fadeTimeMs);
            return;
        }

        showFilterInTree();
        metadataTable.showVisiblePresets();

        fadeIn (*this, fadeTimeMs);
        grabKeyboardFocus();
        repaint();
        setAlwaysOnTop (isShowing());
    }

    void PresetsPanel::showFilterInTree()
    {
        filterTree.reload();

        // Values that vanished from the library (their last preset was
        // renamed or deleted) can no longer be shown, so they leave the
        // filter too: what the tree shows is what filters the table.
        const auto keepKnown = [] (std::set<juce::String>& values, const std::set<juce::String>& known)
        {
            for (auto it = values.begin(); it != values.end();)
                it = known.count (*it) > 0 ? std::next (it) : values.erase (it);
        };

        keepKnown (filter.types, presetManager.types);
        keepKnown (filter.authors, presetManager.authors);

        if (! sameFilter (presetManager.filter, filter))
            presetManager.setFilter (filter);

        filterTree.showSelected (filter);
        filterTree.repaint();
    }

    void PresetsPanel::presetsReloaded()
    {
        // A duplicate's numbering that could not be written leaves the file
        // as it was, listed under its old name; the user hears of it once per
        // scan, and the next scan tries again.
        notSavedByScan.clear();
        for (const auto& file : presetManager.getNumberingsNotWritten())
            notSavedByScan.addIfNotAlreadyThere (notWrittenBecause (file, whyNotWritten (file)));

        notListedByScan.clear();
        for (const auto& folder : presetManager.getFoldersNotSearched())
            notListedByScan.addIfNotAlreadyThere (folder.getFullPathName());

        // Edits of files that left the library stay pending: the save step
        // says they could not be saved rather than losing them unseen.
        showFilterInTree();
        metadataTable.showVisiblePresets();
        showEditsPending (! metadataTable.pendingEdits.empty());
    }

    // --------------------------------------------------------------- filter

    void PresetsPanel::filterItemChanged (std::set<juce::String>& values, bool selected, const juce::String& value)
    {
        if (selected)
            values.insert (value);
        else
            values.erase (value);

        presetManager.setFilter (filter);
        metadataTable.showVisiblePresets();
    }

    // ----------------------------------------------------------------- saving

    void PresetsPanel::showEditsPending (bool pending)
    {
        saveChangesButton.setEnabled (pending);

        // What could not be written stays in the notice until the next edit
        // or save; the title makes room for it.
        const auto notSaved = report();
        unsavedChangesLabel.setText (notSaved.isNotEmpty() ? notSaved : unsavedChangesText, juce::dontSendNotification);
        unsavedChangesLabel.setTooltip (notSaved);
        unsavedChangesLabel.setVisible (pending || notSaved.isNotEmpty());
        bulkEditLabel.setVisible (notSaved.isEmpty());
        resized();
    }

    juce::String PresetsPanel::report() const
    {
        auto reasons = notSavedBySave;
        for (const auto& reason : notSavedByScan)
            reasons.addIfNotAlreadyThere (reason);

        juce::StringArray parts;
        if (! reasons.isEmpty())
            parts.add ("Not saved: " + reasons.joinIntoString (", "));
        if (! notConfirmedBySave.isEmpty())
            parts.add (juce::String (PresetFiles::savedButNotConfirmed) + " (" + notConfirmedBySave.joinIntoString (", ") + ")");
        if (! notListedByScan.isEmpty())
            parts.add ("Not listed: the folder " + notListedByScan.joinIntoString (", ") + " cannot be searched (no permission to look into it)");

        return parts.joinIntoString ("; ");
    }

    juce::String PresetsPanel::notWrittenBecause (const juce::File& file, const juce::String& reason)
    {
        return file.getFileName() + " (" + reason + ")";
    }

    void PresetsPanel::saveChanges()
    {
        // Edits whose file could not be written stay pending, so the user can
        // try again; edits whose file is gone or no longer a preset have
        // nothing left to go into. The notice names both.
        std::map<juce::File, PresetsMetadataTable::PendingEdit> stillPending;
        std::map<juce::File, juce::String> notSaved;

        // Every document is made first and all are written together, so the
        // disk takes them in one batch.
        std::vector<Preset> edited;
        edited.reserve (metadataTable.pendingEdits.size());

        const auto keepUnwritten = [&] (const juce::File& file)
        {
            stillPending.emplace (file, metadataTable.pendingEdits.at (file));
            notSaved.emplace (file, notWrittenBecause (file, whyNotWritten (file)));
        };

        for (const auto& [file, edit] : metadataTable.pendingEdits)
        {
            if (file == juce::File())
            {
                // The stand-in preset of an empty folder has no file yet.
                stillPending.emplace (file, edit);
                notSaved.emplace (file, "the preset without a file");
                continue;
            }

            // What the file holds now, not what the scan saw: another
            // instance or the user may have changed its sound or renamed or
            // retagged it since, and every field not edited here keeps that.
            auto reading = PresetFiles::readPresetFile (file);
            auto& document = reading.document;
            if (document == nullptr)
            {
                // A read that failed (no free descriptor, no memory, a failing
                // disk) says nothing about the file: the edit waits for
                // another try.
                if (reading.readFailed && file.existsAsFile())
                    keepUnwritten (file);
                else
                    notSaved.emplace (file, notWrittenBecause (file, file.existsAsFile() ? "file damaged" : "file gone"));
                continue;
            }

            document->setTagName (presetManager.valueTreeState.state.getType().toString());
            const auto onDisk = PresetManager::readPresetInfo (*document);
            Preset preset (std::move (*document), onDisk, file);

            const auto pick = [] (const juce::String& pending, const juce::String& current)
            {
                return pending.isNotEmpty() ? pending : current;
            };

            const PresetInfo info { pick (edit.name, onDisk.name),
                                    pick (edit.author, onDisk.author),
                                    pick (edit.type, onDisk.type),
                                    pick (edit.notes, onDisk.notes) };

            if (presetManager.setPresetInfo (preset, info))
                edited.push_back (std::move (preset));
            else
                keepUnwritten (file);
        }

        std::vector<PresetFiles::DocumentToWrite> documents;
        for (const auto& preset : edited)
            documents.push_back ({ &preset.xml, preset.file });

        const auto written = PresetFiles::writePresetDocumentsTelling (documents);
        notConfirmedBySave.clear();

        for (size_t i = 0; i < edited.size(); ++i)
        {
            if (written[i] == DurableWrite::Outcome::failed)
                keepUnwritten (edited[i].file);
            else if (written[i] == DurableWrite::Outcome::replacedFolderNotSynced)
                notConfirmedBySave.add (edited[i].file.getFileName());
        }

        notSavedBySave.clear();
        for (const auto& entry : notSaved)
            notSavedBySave.add (entry.second);

        metadataTable.pendingEdits = std::move (stillPending);

        // Afterwards the whole library is shown, unfiltered and unselected.
        filter = {};
        presetManager.filter.reset();
        presetManager.reloadPresets();
        presetManager.setFilter ({});

        metadataTable.showVisiblePresets();
        filterTree.reload();
        filterTree.repaint();
        showEditsPending (! metadataTable.pendingEdits.empty());
    }

    juce::String PresetsPanel::whyNotWritten (const juce::File& file)
    {
        if (! file.existsAsFile())
            return "file gone";

        if (PresetFiles::isReadOnly (file))
            return "file read-only";

        if (PresetFiles::isReadOnly (file.getParentDirectory()))
            return "folder read-only";

        return "write failed";
    }

    // ------------------------------------------------------------ drawing etc.

    void PresetsPanel::paint (juce::Graphics& g)
    {
        auto& style = getLookAndFeel();
        setPresetBrowserColours (style);

        // The notice follows the look-and-feel like everything painted here.
        applyNoticeColour();

        const auto background = style.findColour (presetBrowserBackgroundColourId);
        g.fillAll (background);

        g.setColour (background.darker (0.4f));
        g.fillRect (0, getHeight() - 3, getWidth(), 3);

        g.setColour (style.findColour (presetBrowserBarColourId));
        g.fillRect (0, 0, getWidth(), barHeight);
    }

    void PresetsPanel::resized()
    {
        const auto w = getWidth();
        const auto h = getHeight();
        const auto bar = juce::jmin (h, barHeight);
        const auto left = w / 5;

        filterTree.setBounds (2, bar, juce::jmax (0, left - 4), juce::jmax (0, h - bar));
        metadataTable.setBounds (left, bar, w - left, h - bar);
        bulkEditLabel.setBounds ((w - w / 3) / 2, 0, w / 3, bar);

        // The bar fills from both ends: "save changes" and the notice from
        // the left, then "X", "?" and the switch from the right, each taking
        // what is left.
        const auto saveWidth = juce::jmin (w, fittedWidth (saveChangesButton, w, bar));
        placeInSlot (saveChangesButton, 0, saveWidth, bar);

        const juce::Font noticeFont (static_cast<float> (barHeight) * 0.6f, juce::Font::plain);
        if (unsavedChangesLabel.getFont() != noticeFont)
            unsavedChangesLabel.setFont (noticeFont);

        const auto noticeWidth = juce::jmin (w - saveWidth,
                                             static_cast<int> (noticeFont.getStringWidthFloat (" " + unsavedChangesText + " ")));

        auto remainingStart = saveWidth + noticeWidth;
        auto remainingEnd = w;
        int fitted[3] = {};
        juce::Component* fromTheRight[] = { &closeButton, &helpButton, &autoloadToggle };

        for (size_t i = 0; i < 3; ++i)
        {
            auto& control = *fromTheRight[i];
            const auto remaining = juce::jmax (0, remainingEnd - remainingStart);
            fitted[i] = fittedWidth (control, remaining, bar);
            const auto slot = juce::jmin (remaining, fitted[i] + 4);
            placeInSlot (control, remainingEnd - slot, slot, bar);
            remainingEnd -= slot;
        }

        // A report of what the last save could not do takes the whole space
        // left between "save changes" and the switch.
        const auto noticeSlot = report().isNotEmpty() ? juce::jmax (noticeWidth, remainingEnd - saveWidth) : noticeWidth;
        placeInSlot (unsavedChangesLabel, saveWidth, noticeSlot, bar);

        helpPanel.sideMargin = (fitted[2] + 4) + (fitted[1] + 4);
        helpPanel.setBounds (0, 0, w, h);
        helpPanel.resized();
    }

    void PresetsPanel::colourChanged()
    {
        setPresetBrowserColours (getLookAndFeel());
        applyNoticeColour();
    }

    void PresetsPanel::applyNoticeColour()
    {
        const auto& style = getLookAndFeel();
        unsavedChangesLabel.setColour (juce::Label::textColourId,
                                       style.isColourSpecified (presetBrowserEditedTextColourId)
                                           ? style.findColour (presetBrowserEditedTextColourId)
                                           : juce::Colours::black);
    }

    void PresetsPanel::componentVisibilityChanged (juce::Component& component)
    {
        if (&component != &helpPanel)
            return;

        const auto alpha = helpPanel.isVisible() ? 0.1f : 1.0f;
        if (bulkEditLabel.getAlpha() != alpha)
            bulkEditLabel.setAlpha (alpha);
    }

    bool PresetsPanel::keyPressed (const juce::KeyPress& key, juce::Component*)
    {
        if (! isPlainEscape (key))
            return false;

        toggleVisibility();
        return true;
    }

    void PresetsPanel::mouseUp (const juce::MouseEvent&)
    {
        toggleVisibility();
    }
}

/*
 * Drives the preset browser panel through its components. Cell edits collect in the table's
 * pendingEdits, keyed by file. The save button writes them through the preset manager and file
 * writer, and the unsaved-changes label reports which files could not be written and why. Tests
 * inject disk trouble (read-only files and folders, a size limit, no free descriptors, folder-sync
 * faults) and changes made behind the panel's back (files deleted, rewritten or added, then
 * rescanned), and then check files, pending edits, label text and button state. Later tests cover
 * cell colours, the filter tree, sorting, autoload, the help overlay and the bar layout. Clicks
 * are followed by messageloop::runPending, so the work they post has run before the checks.
 */
#include "BrowserFixture.h"

#include "LookAndFeelTestSupport.h"
#include "../NoFreeFileDescriptors.h"
#include "presets/DurableWrite.h"
#include "presets/PresetBrowserColours.h"
#include "presets/PresetFiles.h"

#include <cerrno>

namespace
{
    // Table column ids in the order name, type, author, notes; JUCE column ids must be non-zero,
    // hence the start at 1.
    enum Columns { nameColumn = 1, typeColumn, authorColumn, notesColumn };

    // The item whose value matches, under the heading at index `heading` (0 holds types and 1
    // authors, as the filter tests use them); returns nullptr when the heading or value is absent.
    kestrune::FilterTreeItem* filterItem (kestrune::FilterTree& tree, int heading, const juce::String& value)
    {
        auto* parent = tree.rootItem->getSubItem (heading);
        for (int i = 0; parent != nullptr && i < parent->getNumSubItems(); ++i)
            if (auto* item = dynamic_cast<kestrune::FilterTreeItem*> (parent->getSubItem (i)); item != nullptr && item->value == value)
                return item;
        return nullptr;
    }

    // An attribute of a preset file's element, or "(unreadable)" for a file
    // that no longer parses.
    juce::String presetAttribute (const juce::File& file, const char* element, const char* attribute)
    {
        // Parsed from disk on each call, so it reports what the file holds now, not what the
        // manager last scanned.
        const auto document = juce::XmlDocument::parse (file);
        const auto* child = document != nullptr ? document->getChildByName (element) : nullptr;
        return child != nullptr ? child->getStringAttribute (attribute) : juce::String ("(unreadable)");
    }

    juce::String programAttribute (const juce::File& file, const char* attribute)
    {
        return presetAttribute (file, "PROGRAM", attribute);
    }

    juce::String notesOf (const juce::File& file)
    {
        return presetAttribute (file, "NOTES", "TEXT");
    }
}

// Each test starts with three user presets and the browser built and open.
class PresetsPanelTest : public BrowserTest
{
protected:
    void SetUp() override
    {
        bass = writePreset (user, "Bass.xml", { "Bass", "Ann", "Bass", "low" });
        keys = writePreset (user, "Keys.xml", { "Keys", "Bo", "Keys", "" });
        pad = writePreset (user, "Pad.xml", { "Pad", "Ann", "Pad", "wide" });
        buildBrowser();
        openBrowser();
    }

    // Clicks save and runs the posted work, so the save's results are in place for the checks that
    // follow.
    void saveChanges()
    {
        browser().saveChangesButton.triggerClick();
        messageloop::runPending();
    }

    // The preset files written in SetUp, which the edits target by file.
    juce::File bass, keys, pad;
};

// ----------------------------------------------------------------- bulk edit

TEST_F (PresetsPanelTest, BulkEditWritesOnlyTheChangedFieldsOfEachPreset)
{
    // No edit yet, so saving starts disabled.
    ASSERT_EQ (table().rows.size(), 3u);
    EXPECT_FALSE (browser().saveChangesButton.isEnabled());

    // Two fields of Bass and one of Pad; the author padded with spaces is expected back trimmed.
    editCell (rowOf ("Bass"), typeColumn, "Sub");
    editCell (rowOf ("Bass"), authorColumn, " Cy ");
    editCell (rowOf ("Pad"), notesColumn, "very wide");
    EXPECT_TRUE (browser().saveChangesButton.isEnabled());
    EXPECT_TRUE (browser().unsavedChangesLabel.isVisible());

    // Keys gets no edit, so its file must stay byte for byte.
    const auto keysText = keys.loadFileAsString();
    saveChanges();

    EXPECT_EQ (programAttribute (bass, "NAME"), "Bass");
    EXPECT_EQ (programAttribute (bass, "TYPE"), "Sub");
    EXPECT_EQ (programAttribute (bass, "AUTHOR"), "Cy");
    // Bass's notes were not edited and keep "low", so only the changed fields are written.
    EXPECT_EQ (juce::XmlDocument::parse (bass)->getChildByName ("NOTES")->getStringAttribute ("TEXT"), "low");
    EXPECT_EQ (juce::XmlDocument::parse (pad)->getChildByName ("NOTES")->getStringAttribute ("TEXT"), "very wide");
    EXPECT_EQ (programAttribute (pad, "TYPE"), "Pad");
    EXPECT_EQ (keys.loadFileAsString(), keysText);

    // After a full save the panel is clean. The filter is cleared, the rows point at the presets
    // of the rescan the save triggered, and the new type "Sub" is known to the manager.
    EXPECT_TRUE (table().pendingEdits.empty());
    EXPECT_FALSE (browser().saveChangesButton.isEnabled());
    EXPECT_FALSE (browser().unsavedChangesLabel.isVisible());
    EXPECT_FALSE (manager->filter.has_value());
    ASSERT_EQ (table().rows.size(), 3u);
    EXPECT_EQ (table().rows[0], manager->presets[0].get());   // the rows belong to the new scan
    EXPECT_EQ (manager->types.count ("Sub"), 1u);
}

TEST_F (PresetsPanelTest, ReturnWithoutChangeOrWithAnEmptyCellChangesNothing)
{
    int edits = 0;
    const auto panelOnEdit = table().onEdit;
    // Wraps the panel's own onEdit to count calls while keeping its effect.
    table().onEdit = [&] { ++edits; panelOnEdit(); };

    // The same value, and the same value with spaces around it, both count as no change.
    editCell (rowOf ("Keys"), typeColumn, "Keys");
    editCell (rowOf ("Keys"), typeColumn, "  Keys ");
    EXPECT_EQ (edits, 0);
    EXPECT_TRUE (table().pendingEdits.empty());

    // Erasing a cell enables saving but leaves the field as it was.
    editCell (rowOf ("Pad"), notesColumn, "");
    EXPECT_EQ (edits, 1);
    EXPECT_TRUE (browser().saveChangesButton.isEnabled());
    saveChanges();
    EXPECT_EQ (juce::XmlDocument::parse (pad)->getChildByName ("NOTES")->getStringAttribute ("TEXT"), "wide");
}

TEST_F (PresetsPanelTest, TakenNamesAreRefusedAndFreeOnesStoredTrimmed)
{
    // The row's own current name counts as taken, so the editor stays open with a warning and a
    // running timer.
    editCell (rowOf ("Keys"), nameColumn, "Keys");    // its own name is taken too
    EXPECT_TRUE (table().nameWarningLabel.isVisible());
    EXPECT_TRUE (table().editor.isBeingEdited());
    EXPECT_TRUE (table().editor.isTimerRunning());

    // Firing the timer by hand closes the editor and the warning without recording an edit.
    table().editor.timerCallback();                   // 2.1 s later
    EXPECT_FALSE (table().editor.isBeingEdited());
    EXPECT_FALSE (table().nameWarningLabel.isVisible());
    EXPECT_TRUE (table().pendingEdits.empty());

    // A free name is stored with its trailing spaces trimmed.
    editCell (rowOf ("Keys"), nameColumn, "Organ  ");
    ASSERT_EQ (table().pendingEdits.size(), 1u);
    EXPECT_EQ (table().pendingEdits.begin()->second.name, "Organ");
    saveChanges();
    EXPECT_EQ (programAttribute (keys, "NAME"), "Organ");
}

TEST_F (PresetsPanelTest, ARefusalsTimerClosesOnlyTheEditItWasStartedFor)
{
    auto& editor = table().editor;
    // Escape goes to the open text editor; the posted work is then run.
    const auto pressEscape = [&editor]
    {
        editor.getCurrentTextEditor()->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
        messageloop::runPending();
    };

    // The ways a refused edit can end before its 2.1 s are up.
    const std::pair<const char*, std::function<void()>> endings[] = {
        { "Escape", pressEscape },
        { "a free name in the same editor", [&editor]
          {
              auto* textEditor = editor.getCurrentTextEditor();
              textEditor->setText ("Organ", false);
              editor.textEditorReturnKeyPressed (*textEditor);
          } },
        { "a double-click elsewhere", [] {} },
    };

    // For each ending, a refused edit is ended, then a notes edit on Pad is opened and left
    // uncommitted. If the refusal's timer still runs, firing it must leave that open edit and its
    // text alone.
    for (const auto& [ending, endRefusedEdit] : endings)
    {
        SCOPED_TRACE (ending);
        // Drops the previous round's edits (a free name records one for Keys), so the Pad check
        // reads only this round.
        table().pendingEdits.clear();

        // Bass belongs to another row, so this name is refused.
        editCell (rowOf ("Keys"), nameColumn, "Bass");
        ASSERT_TRUE (editor.isBeingEdited());
        endRefusedEdit();

        // Later a notes cell is opened and typed into, without Return yet.
        table().cellDoubleClicked (rowOf ("Pad"), notesColumn, doubleClickOn (table()));
        auto* textEditor = editor.getCurrentTextEditor();
        ASSERT_NE (textEditor, nullptr);
        textEditor->setText ("still typing", false);

        // Fires the refusal's timer only if it is still running, as it would after its 2.1 s.
        if (editor.isTimerRunning())
            editor.timerCallback();

        ASSERT_TRUE (editor.isBeingEdited());
        EXPECT_EQ (editor.getCurrentTextEditor()->getText(), "still typing");
        editor.textEditorReturnKeyPressed (*editor.getCurrentTextEditor());
        // The text typed during the refusal's lifetime is committed to Pad's notes.
        EXPECT_EQ (table().pendingEdits[pad].notes, "still typing");
    }
}

TEST_F (PresetsPanelTest, FailedWritesKeepTheirEditsAndTheNotice)
{
    editCell (rowOf ("Bass"), notesColumn, "saved");
    editCell (rowOf ("Keys"), notesColumn, "not saved");
    // The read-only Keys file makes its write fail while Bass's goes through.
    keys.setReadOnly (true);
    const auto keysText = keys.loadFileAsString();

    saveChanges();

    EXPECT_EQ (juce::XmlDocument::parse (bass)->getChildByName ("NOTES")->getStringAttribute ("TEXT"), "saved");
    EXPECT_EQ (keys.loadFileAsString(), keysText);
    // Only the failed file's edit stays pending, and saving stays enabled for a retry.
    ASSERT_EQ (table().pendingEdits.size(), 1u);
    EXPECT_EQ (table().pendingEdits.begin()->first, keys);
    EXPECT_TRUE (browser().saveChangesButton.isEnabled());
    EXPECT_TRUE (browser().unsavedChangesLabel.isVisible());

    // Once the file may be written again, the edit goes through.
    keys.setReadOnly (false);
    saveChanges();
    EXPECT_EQ (juce::XmlDocument::parse (keys)->getChildByName ("NOTES")->getStringAttribute ("TEXT"), "not saved");
    EXPECT_FALSE (browser().saveChangesButton.isEnabled());
}

TEST_F (PresetsPanelTest, WritesCutShortByAFullDiskAreNamedAndTheRestSaved)
{
    // The pad's notes make its file larger than the disk has room for; the
    // other files fit.
    writePreset (user, "Pad.xml", { "Pad", "Ann", "Pad", juce::String::repeatedString ("wide ", 2000) });
    // Read after Pad was rewritten with about 10000 bytes of notes ("wide " times 2000).
    const auto padText = pad.loadFileAsString();
    const auto keysText = keys.loadFileAsString();

    editCell (rowOf ("Bass"), notesColumn, "saved");
    editCell (rowOf ("Keys"), notesColumn, "read-only");
    editCell (rowOf ("Pad"), typeColumn, "Strings");
    keys.setReadOnly (true);

    {
        // Half of Pad's new size: the small Bass file fits, the rewritten Pad does not.
        FileSizeLimit fullDisk (static_cast<FileSizeLimit::Bytes> (pad.getSize() / 2));
        saveChanges();
    }
    keys.setReadOnly (false);

    // The notice names each failed file with its own reason: read-only for Keys, a failed write
    // for Pad.
    EXPECT_EQ (browser().unsavedChangesLabel.getText(), "Not saved: Keys.xml (file read-only), Pad.xml (write failed)");
    EXPECT_EQ (notesOf (bass), "saved");
    EXPECT_EQ (pad.loadFileAsString(), padText);
    EXPECT_EQ (keys.loadFileAsString(), keysText);
    // Both failed edits wait, keyed by their files.
    EXPECT_EQ (table().pendingEdits.size(), 2u);
    EXPECT_EQ (table().pendingEdits.count (pad), 1u);
    EXPECT_EQ (table().pendingEdits.count (keys), 1u);
    // The cut-short write left no partial file beside the presets.
    EXPECT_EQ (entriesOf (user), (juce::StringArray { "Bass.xml", "Keys.xml", "Pad.xml" }));

    // With room on the disk again, both go through.
    saveChanges();
    EXPECT_TRUE (table().pendingEdits.empty());
    EXPECT_EQ (programAttribute (pad, "TYPE"), "Strings");
    EXPECT_EQ (notesOf (keys), "read-only");
}

TEST_F (PresetsPanelTest, SavingALinkedPresetWritesWhereTheLinkLeads)
{
    const auto real = writePreset (root.getChildFile ("elsewhere"), "Real.xml", { "Real", "Cy", "Lead", "" });
    const auto link = user.getChildFile ("Linked.xml");
    // Linked.xml in the user folder points at Real.xml outside it; the reload lists it as a row
    // named "Real".
    ASSERT_TRUE (real.createSymbolicLink (link, true));
    manager->reloadPresets();

    editCell (rowOf ("Real"), notesColumn, "through the link");
    saveChanges();

    EXPECT_TRUE (table().pendingEdits.empty());
    EXPECT_TRUE (link.isSymbolicLink());
    EXPECT_EQ (link.getLinkedTarget(), real);
    // Only the notes were edited, so the author in the real file stays "Cy", and no copy appears
    // beside it.
    EXPECT_EQ (notesOf (real), "through the link");
    EXPECT_EQ (programAttribute (real, "AUTHOR"), "Cy");
    EXPECT_EQ (entriesOf (real.getParentDirectory()), juce::StringArray { "Real.xml" });
}

// ----------------------------------------------------- rescans behind its back

TEST_F (PresetsPanelTest, ARescanWhileOpenKeepsEditsByFileUntilTheSaveSaysWhichCannotBeSaved)
{
    editCell (rowOf ("Pad"), notesColumn, "pending");
    editCell (rowOf ("Bass"), notesColumn, "gone soon");

    // The double-click on a cell of "Keys" comes before the rescan, the
    // commit after it, when every row has been replaced.
    table().cellDoubleClicked (rowOf ("Keys"), authorColumn, doubleClickOn (table()));

    // "save new" from the program panel adds a preset that sorts first, so
    // every row moves; the bass preset's file is deleted meanwhile.
    bass.deleteFile();
    writePreset ("Alpha.xml", "Alpha");
    manager->reloadPresets();

    // After the rescan the table again shows three rows (Alpha, Keys, Pad), each a preset object
    // of the new scan.
    ASSERT_EQ (table().rows.size(), 3u);
    for (const auto* row : table().rows)
        EXPECT_NE (std::find_if (manager->presets.begin(), manager->presets.end(),
                                 [row] (const auto& p) { return p.get() == row; }), manager->presets.end());

    // The editor opened before the rescan is still open, and its commit goes to Keys by file.
    auto* textEditor = table().editor.getCurrentTextEditor();
    ASSERT_NE (textEditor, nullptr);
    textEditor->setText ("Dee", false);
    table().editor.textEditorReturnKeyPressed (*textEditor);

    // Edits are held by file, so Bass's edit survives although its file and row are gone.
    EXPECT_EQ (table().pendingEdits.count (bass), 1u);
    ASSERT_EQ (table().pendingEdits.count (pad), 1u);
    ASSERT_EQ (table().pendingEdits.count (keys), 1u);
    EXPECT_EQ (table().pendingEdits[keys].author, "Dee");
    EXPECT_TRUE (browser().saveChangesButton.isEnabled());

    saveChanges();
    // The save reports the deleted Bass and clears every pending edit, Bass's included, since it
    // has no file left to go into.
    EXPECT_EQ (browser().unsavedChangesLabel.getText(), "Not saved: Bass.xml (file gone)");
    EXPECT_TRUE (table().pendingEdits.empty());
    EXPECT_FALSE (bass.exists());
    EXPECT_EQ (programAttribute (keys, "AUTHOR"), "Dee");
    // Pad's author was not edited, while its notes edit went through.
    EXPECT_EQ (programAttribute (pad, "AUTHOR"), "Ann");
    EXPECT_EQ (juce::XmlDocument::parse (pad)->getChildByName ("NOTES")->getStringAttribute ("TEXT"), "pending");
    // Alpha, added by the rescan, received no edit.
    EXPECT_EQ (programAttribute (user.getChildFile ("Alpha.xml"), "AUTHOR"), "");
}

TEST_F (PresetsPanelTest, SavingKeepsWhatAFileGainedBehindThePanelsBackAndRecreatesNoDeletedFile)
{
    editCell (rowOf ("Pad"), notesColumn, "edited");
    editCell (rowOf ("Keys"), typeColumn, "Organ");
    editCell (rowOf ("Bass"), notesColumn, "edited too");

    // Another instance updates the pad's sound, renames and retags it; the
    // keys preset is renamed by hand; the bass file is deleted.
    writePreset (user, "Pad.xml", { "Pad Wide", "Cy", "Strings", "wide" }, { { "timbre", 0.9 } });
    // Keys is renamed on disk after its type was edited in the panel.
    writePreset (user, "Keys.xml", { "E-Piano", "Bo", "Keys", "" });
    bass.deleteFile();

    saveChanges();

    // Only the edited field goes into the file as it is now, so the name, type, author and timbre
    // value written by the other instance stay.
    const auto document = juce::XmlDocument::parse (pad);
    EXPECT_EQ (document->getChildByName ("NOTES")->getStringAttribute ("TEXT"), "edited");
    EXPECT_NEAR (document->getChildByAttribute ("id", "timbre")->getDoubleAttribute ("value"), 0.9, 1e-6);
    EXPECT_EQ (programAttribute (pad, "NAME"), "Pad Wide");
    EXPECT_EQ (programAttribute (pad, "TYPE"), "Strings");
    EXPECT_EQ (programAttribute (pad, "AUTHOR"), "Cy");
    // Keys keeps the rename made by hand and gets the edited type.
    EXPECT_EQ (programAttribute (keys, "NAME"), "E-Piano");
    EXPECT_EQ (programAttribute (keys, "TYPE"), "Organ");
    // The save does not recreate a deleted file.
    EXPECT_FALSE (bass.exists());
    EXPECT_TRUE (table().pendingEdits.empty());
}

TEST_F (PresetsPanelTest, TheNoticeSaysWhichEditsWereNotSavedAndWhy)
{
    const auto lockedFolder = user.getChildFile ("locked");
    // Lead sits in its own subfolder, so that folder can be made read-only without affecting the
    // others.
    const auto lead = writePreset (user, "locked/Lead.xml", { "Lead", "Ann", "Lead", "" });
    manager->reloadPresets();

    for (const auto* name : { "Bass", "Keys", "Pad", "Lead" })
        editCell (rowOf (name), notesColumn, "new notes");

    bass.deleteFile();                                    // gone
    pad.replaceWithText ("not a preset any more");        // damaged
    keys.setReadOnly (true);                              // read-only file
    // The second argument false applies read-only to the folder itself, not to its contents.
    lockedFolder.setReadOnly (true, false);               // read-only folder
    const auto keysText = keys.loadFileAsString();
    const auto leadText = lead.loadFileAsString();

    saveChanges();
    keys.setReadOnly (false);
    lockedFolder.setReadOnly (false, false);

    const auto notice = browser().unsavedChangesLabel.getText();
    // The order of reasons is not checked, only that each one appears.
    EXPECT_TRUE (notice.startsWith ("Not saved: ")) << notice;
    for (const auto* reason : { "Bass.xml (file gone)", "Pad.xml (file damaged)", "Keys.xml (file read-only)", "Lead.xml (folder read-only)" })
        EXPECT_TRUE (notice.contains (reason)) << reason << " in " << notice;
    EXPECT_TRUE (browser().unsavedChangesLabel.isVisible());
    EXPECT_EQ (browser().unsavedChangesLabel.getTooltip(), notice);
    EXPECT_EQ (keys.loadFileAsString(), keysText);
    EXPECT_EQ (lead.loadFileAsString(), leadText);

    // The files that may not be written keep their edits for another try;
    // the others have nothing left to go into.
    EXPECT_EQ (table().pendingEdits.size(), 2u);
    // Keys and Lead can be written once their permissions return, so their edits wait.
    EXPECT_EQ (table().pendingEdits.count (keys), 1u);
    EXPECT_EQ (table().pendingEdits.count (lead), 1u);
    EXPECT_TRUE (browser().saveChangesButton.isEnabled());

    // The report makes room for itself and stays until the next edit.
    EXPECT_FALSE (browser().bulkEditLabel.isVisible());
    // While the report shows, the bulk-edit label is hidden and the report widens into its place,
    // stopping short of the autoload toggle.
    EXPECT_GT (browser().unsavedChangesLabel.getRight(), browser().bulkEditLabel.getX());
    EXPECT_LT (browser().unsavedChangesLabel.getRight(), browser().autoloadToggle.getX());

    // A new edit replaces the report with the plain unsaved-changes prompt and brings the
    // bulk-edit label back.
    editCell (rowOf ("Keys"), typeColumn, "Organ");
    EXPECT_EQ (browser().unsavedChangesLabel.getText(), "<<< Unsaved changes will be lost");
    EXPECT_TRUE (browser().bulkEditLabel.isVisible());

    // Keys and Lead are writable again, so every pending edit is written.
    saveChanges();
    EXPECT_TRUE (table().pendingEdits.empty());
    EXPECT_FALSE (browser().unsavedChangesLabel.isVisible());
    EXPECT_EQ (juce::XmlDocument::parse (keys)->getChildByName ("NOTES")->getStringAttribute ("TEXT"), "new notes");
}

// A file that cannot be opened for want of a descriptor is not damaged: its
// edit could not be written, and waits for another try.
TEST_F (PresetsPanelTest, WithoutAFreeFileDescriptorEditsStayPendingAsNotWritten)
{
    editCell (rowOf ("Bass"), notesColumn, "one");
    editCell (rowOf ("Keys"), typeColumn, "Organ");
    editCell (rowOf ("Pad"), notesColumn, "three");
    const auto before = std::vector<juce::String> { bass.loadFileAsString(), keys.loadFileAsString(), pad.loadFileAsString() };

    {
        // While allTaken lives no descriptor is free; the guard ends before the files are read
        // back.
        const NoFreeFileDescriptors allTaken;
        saveChanges();
    }

    // Each file reads "write failed" rather than "file damaged", and all three edits wait.
    EXPECT_EQ (browser().unsavedChangesLabel.getText(), "Not saved: Bass.xml (write failed), Keys.xml (write failed), Pad.xml (write failed)");
    EXPECT_EQ (table().pendingEdits.size(), 3u);
    EXPECT_TRUE (browser().saveChangesButton.isEnabled());
    EXPECT_EQ ((std::vector<juce::String> { bass.loadFileAsString(), keys.loadFileAsString(), pad.loadFileAsString() }), before);

    // With descriptors free again, the same save writes every edit.
    saveChanges();
    EXPECT_TRUE (table().pendingEdits.empty());
    EXPECT_EQ (notesOf (bass), "one");
    EXPECT_EQ (programAttribute (keys, "TYPE"), "Organ");
    EXPECT_EQ (notesOf (pad), "three");
}

// A duplicate's numbering that its folder refuses leaves the file as it was:
// the list shows the name the file holds, the notice says so once for each
// scan, and the next scan tries again.
TEST_F (PresetsPanelTest, ANumberingThatCouldNotBeWrittenIsListedAsOnDiskAndSaid)
{
    const auto locked = user.getChildFile ("locked");
    const auto second = writePreset (user, "locked/Second.xml", { "Bass", "Bo", "Bass", "" });
    const auto text = second.loadFileAsString();

    // Both reloads run with the folder locked, so the second "Bass" cannot be renumbered either
    // time.
    locked.setReadOnly (true, false);
    manager->reloadPresets();
    manager->reloadPresets();
    locked.setReadOnly (false, false);

    EXPECT_EQ (second.loadFileAsString(), text);
    // The list shows the name on disk, so "Bass" appears twice.
    EXPECT_EQ (namesOf (manager->getVisiblePresets()), (std::vector<std::string> { "Bass", "Keys", "Bass", "Pad" }));
    EXPECT_EQ (browser().unsavedChangesLabel.getText(), "Not saved: Second.xml (folder read-only)");
    EXPECT_TRUE (browser().unsavedChangesLabel.isVisible());
    // Nothing is pending, so saving stays disabled although the notice shows.
    EXPECT_FALSE (browser().saveChangesButton.isEnabled());

    // The folder is writable again, so this scan writes "Bass (2)" and the notice goes away.
    manager->reloadPresets();
    EXPECT_EQ (programAttribute (second, "NAME"), "Bass (2)");
    EXPECT_EQ (namesOf (manager->getVisiblePresets()), (std::vector<std::string> { "Bass", "Keys", "Bass (2)", "Pad" }));
    EXPECT_FALSE (browser().unsavedChangesLabel.isVisible());
}

TEST_F (PresetsPanelTest, PendingValuesAreDrawnInTheEditedColour)
{
    kestrune::CorvexLookAndFeel_V1 style;
    lnftest::StyleScope scope (browser(), style);
    kestrune::setPresetBrowserColours (style);
    // Gives the browser a size before cells are painted.
    browser().setBounds (0, 0, 880, 404);

    // Row 1 is Keys, since the rows run Bass, Keys, Pad.
    editCell (1, notesColumn, "changed");

    // Paints one 200 by 16 cell of the table into an image.
    const auto drawCell = [&] (int row, int column)
    {
        return lnftest::render (200, 16, [&] (juce::Graphics& g) { table().paintCell (g, row, column, 200, 16, false); });
    };
    // True when any pixel lies within 8 of the colour, as lnftest::near measures it.
    const auto hasInk = [] (const juce::Image& image, juce::Colour colour)
    {
        return ! lnftest::boundsOf (image, [colour] (juce::Colour c) { return lnftest::near (c, colour, 8); }).isEmpty();
    };

    // Only the edited cell uses the edited colour; the row's other cells keep the normal text
    // colour.
    EXPECT_TRUE (hasInk (drawCell (1, notesColumn), style.findColour (kestrune::presetBrowserEditedTextColourId)));
    EXPECT_FALSE (hasInk (drawCell (1, typeColumn), style.findColour (kestrune::presetBrowserEditedTextColourId)));
    EXPECT_TRUE (hasInk (drawCell (1, typeColumn), style.findColour (kestrune::presetBrowserTextColourId)));

    // Odd rows are shaded, even rows left to the list's background.
    const auto background = [&] (int row)
    {
        // Samples an inner pixel of a 4 by 4 painted row background.
        return lnftest::render (4, 4, [&] (juce::Graphics& g) { table().paintRowBackground (g, row, 4, 4, false); }).getPixelAt (1, 1);
    };
    EXPECT_EQ (background (0).getAlpha(), 0);
    EXPECT_EQ (background (1), style.findColour (kestrune::presetBrowserAlternateRowColourId));
}

// ---------------------------------------------------- filter, sort, selection

TEST_F (PresetsPanelTest, TheFilterTreeNarrowsTheTableAndSurvivesAReopen)
{
    auto& tree = browser().filterTree;
    // Heading 0 lists preset types.
    ASSERT_NE (filterItem (tree, 0, "Bass"), nullptr);

    // Selecting Keys and deselecting all others shows only the Keys preset.
    filterItem (tree, 0, "Keys")->setSelected (true, true, juce::sendNotification);
    EXPECT_EQ (namesOf (table().rows), (std::vector<std::string> { "Keys" }));

    // Adding the author Ann keeps Keys selected; the table shows presets matching either, so all
    // three appear.
    filterItem (tree, 1, "Ann")->setSelected (true, false, juce::sendNotification);
    EXPECT_EQ (namesOf (table().rows), (std::vector<std::string> { "Bass", "Keys", "Pad" }));
    // With Keys dropped, only Ann's presets remain.
    filterItem (tree, 0, "Keys")->setSelected (false, false, juce::sendNotification);
    EXPECT_EQ (namesOf (table().rows), (std::vector<std::string> { "Bass", "Pad" }));

    // Closing and reopening must bring the same selection back into the tree, the panel's filter
    // and the manager's.
    browser().toggleVisibility();
    EXPECT_FALSE (browser().isVisible());
    openBrowser();

    // Tree, panel and manager tell the same story after the reopen.
    EXPECT_TRUE (filterItem (tree, 1, "Ann")->isSelected());
    EXPECT_FALSE (filterItem (tree, 0, "Keys")->isSelected());
    EXPECT_EQ (browser().filter.authors, (std::set<juce::String> { "Ann" }));
    ASSERT_TRUE (manager->filter.has_value());
    EXPECT_EQ (manager->filter->authors, browser().filter.authors);
    EXPECT_EQ (namesOf (table().rows), (std::vector<std::string> { "Bass", "Pad" }));

    // A click after the reopen adds to what the tree shows.
    filterItem (tree, 0, "Keys")->setSelected (true, false, juce::sendNotification);
    EXPECT_EQ (namesOf (table().rows), (std::vector<std::string> { "Bass", "Keys", "Pad" }));
}

TEST_F (PresetsPanelTest, AFilterValueThatLeftTheLibraryLeavesTheFilter)
{
    // Pad is the only preset of type "Pad".
    filterItem (browser().filterTree, 0, "Pad")->setSelected (true, true, juce::sendNotification);
    browser().toggleVisibility();

    // The only "Pad" preset becomes a "Keys" preset behind the panel's back.
    writePreset (user, "Pad.xml", { "Pad", "Ann", "Keys", "wide" });
    manager->reloadPresets();
    openBrowser();

    // After Pad's retype the value is gone from the library, so the reopened panel drops it; with
    // nothing left, the manager has no filter and all rows show.
    EXPECT_TRUE (browser().filter.types.empty());
    EXPECT_FALSE (manager->filter.has_value());
    EXPECT_EQ (table().rows.size(), 3u);
}

TEST_F (PresetsPanelTest, HeaderClicksMarkTheColumnButKeepTheRowOrder)
{
    const auto before = table().rows;
    // Header clicks only set the sort marker; the rows keep the order the manager gives.
    table().listBox.getHeader().setSortColumnId (nameColumn, false);
    table().listBox.getHeader().setSortColumnId (notesColumn, true);
    EXPECT_EQ (table().listBox.getHeader().getSortColumnId(), notesColumn);
    EXPECT_EQ (table().rows, before);
}

TEST_F (PresetsPanelTest, RowsLoadPresetsOnlyWhileAutoloadIsOn)
{
    // Autoload starts on, so selecting a row loads its preset.
    table().listBox.selectRow (rowOf ("Pad"));
    EXPECT_EQ (manager->current->info.name, "Pad");

    browser().autoloadToggle.triggerClick();
    messageloop::runPending();
    ASSERT_FALSE (table().autoload);
    // With autoload off, selecting Keys neither loads it nor moves the manager's selected index.
    table().listBox.selectRow (rowOf ("Keys"));
    EXPECT_EQ (manager->current->info.name, "Pad");
    EXPECT_EQ (manager->selectedIndex, static_cast<size_t> (rowOf ("Pad")));

    // The toolbar's steps still move the highlight.
    toolbar->nextButton.triggerClick();
    messageloop::runPending();
    EXPECT_EQ (table().listBox.getSelectedRow(), static_cast<int> (manager->selectedIndex));
}

// ---------------------------------------------------- help overlay and keys

TEST_F (PresetsPanelTest, EscapeClosesTheOverlayFirstThenThePanel)
{
    const auto escape = [] (juce::ModifierKeys mods) { return juce::KeyPress (juce::KeyPress::escapeKey, mods, 0); };

    browser().helpButton.triggerClick();
    messageloop::runPending();
    // Ends the overlay's fade, so visibility and alpha are final.
    finishFades();
    ASSERT_TRUE (browser().helpPanel.isVisible());
    // While the overlay is open, the bulk-edit label is dimmed to about 0.1 alpha.
    EXPECT_NEAR (browser().bulkEditLabel.getAlpha(), 0.1f, 0.01f);

    // Escape with Ctrl is not taken; plain Escape closes only the overlay, restoring the label's
    // alpha and leaving the panel open.
    EXPECT_FALSE (browser().helpPanel.keyPressed (escape (juce::ModifierKeys::ctrlModifier), &browser().helpPanel));
    EXPECT_TRUE (browser().helpPanel.keyPressed (escape ({}), &browser().helpPanel));
    EXPECT_FALSE (browser().helpPanel.isVisible());
    EXPECT_FLOAT_EQ (browser().bulkEditLabel.getAlpha(), 1.0f);
    EXPECT_TRUE (browser().isVisible());

    // Closing the panel closes an open overlay with it.
    browser().helpButton.triggerClick();
    messageloop::runPending();
    // With the overlay open again, Escape on the panel closes both.
    EXPECT_TRUE (browser().keyPressed (escape ({}), &browser()));
    EXPECT_FALSE (browser().isVisible());
    EXPECT_FALSE (browser().helpPanel.isVisible());
}

TEST_F (PresetsPanelTest, TheBarIsSharedFromBothEnds)
{
    // At 880 wide the save button sits 2 px from the left and the close button 2 px from the
    // right, with help and then autoload to the left of close.
    browser().setSize (880, 404);
    const auto& save = browser().saveChangesButton.getBounds();
    const auto& close = browser().closeButton.getBounds();
    const auto& help = browser().helpButton.getBounds();
    const auto& autoload = browser().autoloadToggle.getBounds();

    EXPECT_EQ (save.getX(), 2);
    EXPECT_EQ (close.getRight(), 880 - 2);
    EXPECT_LT (help.getRight(), close.getX());
    EXPECT_LT (autoload.getRight(), help.getX());
    // The tree and table start 18 px down and fill to the bottom; 2 px margin plus the tree's 172
    // plus a 2 px gap puts the table at 176.
    EXPECT_EQ (browser().filterTree.getBounds(), juce::Rectangle<int> (2, 18, 172, 386));
    EXPECT_EQ (table().getBounds(), juce::Rectangle<int> (176, 18, 704, 386));

    // Too narrow for everything: the controls from the right shrink first.
    browser().setSize (120, 404);
    // At 120 wide the autoload toggle gets zero width, while the save button's width is only
    // required not to be negative.
    EXPECT_EQ (browser().autoloadToggle.getWidth(), 0);
    EXPECT_GE (browser().saveChangesButton.getWidth(), 0);
}

// No preset is written, so the table shows one row for an empty folder; its edit stays pending,
// and the save creates no file.
TEST_F (BrowserTest, EditsOfTheStandInPresetOfAnEmptyFolderStayUnsaved)
{
    buildBrowser();
    openBrowser();
    ASSERT_EQ (table().rows.size(), 1u);

    editCell (0, nameColumn, "Mine");
    browser().saveChangesButton.triggerClick();
    messageloop::runPending();

    EXPECT_EQ (table().pendingEdits.size(), 1u);
    EXPECT_TRUE (browser().saveChangesButton.isEnabled());
    EXPECT_TRUE (browser().unsavedChangesLabel.isVisible());
    EXPECT_EQ (user.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}

// A file that took its new contents, but whose folder the disk could not be
// made to keep, holds them: the list shows them and the notice says, in
// plain words, that only the disk's word is missing; nothing is "Not saved".
TEST_F (PresetsPanelTest, WritesWhoseFolderCannotBeSyncedAreListedAsOnDiskAndSaidSo)
{
    // EIO from syncing the folder is a real failure, unlike the errno values of file systems that
    // cannot sync folders.
    kestrune::DurableWrite::FaultsForTesting failingDisk;
    failingDisk.syncingFolder = EIO;

    editCell (rowOf ("Bass"), notesColumn, "kept");
    {
        kestrune::DurableWrite::ScopedFaultsForTesting disk (failingDisk);
        saveChanges();
    }
    // The file holds the edit and nothing is pending; the label shows the savedButNotConfirmed
    // text with the file's name, not "Not saved".
    EXPECT_EQ (notesOf (bass), "kept");
    EXPECT_TRUE (table().pendingEdits.empty());
    EXPECT_EQ (browser().unsavedChangesLabel.getText(), juce::String (kestrune::PresetFiles::savedButNotConfirmed) + " (Bass.xml)");

    // A duplicate's numbering likewise.
    const auto second = writePreset (user, "Second.xml", { "Bass", "Bo", "Bass", "" });
    {
        kestrune::DurableWrite::ScopedFaultsForTesting disk (failingDisk);
        // The rescan under the same fault numbers the second Bass on disk, and the numbering is
        // not counted as unwritten.
        manager->reloadPresets();
    }
    EXPECT_EQ (programAttribute (second, "NAME"), "Bass (2)");
    EXPECT_EQ (namesOf (manager->getVisiblePresets()), (std::vector<std::string> { "Bass", "Keys", "Pad", "Bass (2)" }));
    EXPECT_TRUE (manager->getNumberingsNotWritten().empty());
}

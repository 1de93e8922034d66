/*
 * Drives the program panel the way a user does, then checks both the panel and the preset folder
 * on disk. Each test writes preset files into the user folder before buildBrowser, so the library
 * scan sees them. It then changes parameters, calls open, types into the fields and clicks update
 * or save new. Each click is followed by runPending before anything is checked. Faults are
 * injected through DurableWrite's test hooks and FileSizeLimit to cover races, full disks and
 * failed folder syncs. The checks cover the message label, the button states, the file contents
 * and which file the manager's current program points at.
 */
#include "BrowserFixture.h"
#include "../PropertySearch.h"
#include "lookandfeel/CorvexLookAndFeel_V1.h"
#include "presets/DurableWrite.h"
#include "presets/PresetFiles.h"

#include <cerrno>
#include <utility>

namespace
{
    // Finds a text property by its label in the panel's property panel. It can return null; the
    // type helper asserts on that, but the other callers dereference the result directly.
    juce::TextPropertyComponent* property (kestrune::ProgramPanel& panel, const juce::String& name)
    {
        return findTextProperty (panel.propertyPanel, name);
    }
}

// Adds typing, opening and file-listing helpers to the browser fixture, all acting on the one
// program panel it builds.
class ProgramPanelTest : public BrowserTest
{
protected:
    // Types into a property as the user does and leaves it: the field's
    // label takes the text and tells its property.
    void type (const juce::String& propertyName, const juce::String& text)
    {
        auto* p = property (programPanel(), propertyName);
        auto* label = labelOfTextProperty (programPanel(), propertyName);
        // These asserts only leave this helper, so a missing property fails the test but does not
        // stop the test body.
        ASSERT_NE (p, nullptr) << propertyName;
        ASSERT_NE (label, nullptr) << propertyName;
        // The text is set silently and textWasEdited is then called directly, so the property's
        // edit handling runs once, as it does when the user leaves the field.
        label->setText (text, juce::dontSendNotification);
        p->textWasEdited();
    }

    // Shows the panel only if it is hidden, because toggling a visible panel would hide it;
    // finishFades lets the checks see the panel in its settled state.
    void open()
    {
        if (! programPanel().isVisible())
            programPanel().toggleVisibility();
        finishFades();
    }

    // Lists every file under the user folder, recursively and sorted, so two listings compare
    // equal with == whatever order the file system returns.
    juce::Array<juce::File> presetFiles() const
    {
        auto files = user.findChildFiles (juce::File::findFiles, true, "*");
        files.sort();
        return files;
    }

    kestrune::ProgramPanel& panel() { return programPanel(); }
};

TEST_F (ProgramPanelTest, OpeningForAModifiedPresetOffersUpdateAndResetsTheFlags)
{
    writePreset ("a.xml", "A");
    buildBrowser();

    // A program without a file: only "save new".
    open();
    EXPECT_FALSE (panel().updateButton.isEnabled());
    EXPECT_TRUE (panel().saveNewButton.isEnabled());
    EXPECT_EQ (panel().messageLabel.getText(), "To save a new preset copy, edit the name");

    // A taken name disables both buttons; a later showing starts afresh.
    type ("Name", "A");
    EXPECT_TRUE (panel().nameTaken);
    panel().toggleVisibility();

    // Selecting the file's preset and then changing a parameter gives a modified program that has
    // a file, which is the case where update applies.
    manager->selectPreset (0);
    change ("timbre", 0.9f);
    open();
    EXPECT_TRUE (panel().updateButton.isEnabled());
    EXPECT_FALSE (panel().saveNewButton.isEnabled());
    // The taken-name flag from the earlier showing has been cleared by opening again.
    EXPECT_FALSE (panel().nameTaken);
    EXPECT_TRUE (panel().canUpdate);
    EXPECT_FALSE (panel().canSaveNew);
    EXPECT_EQ (panel().nameValue.toString(), "A");

    // Editing the type keeps update possible.
    type ("Type", "  Keys  ");
    // The panel trims what was typed, so "  Keys  " is stored as "Keys".
    EXPECT_EQ (property (panel(), "Type")->getText(), "Keys");
    EXPECT_TRUE (panel().updateButton.isEnabled());
}

TEST_F (ProgramPanelTest, SaveNewWritesTheLiveStateUnderTheTypedNameIntoThePresetFolder)
{
    writePreset ("a.xml", "A");
    buildBrowser();
    change ("timbre", 0.8f);
    open();

    // Surrounding spaces are trimmed before the name is used, both in the field and in the file
    // name shown in the message.
    type ("Name", "  Glass Keys  ");
    EXPECT_EQ (property (panel(), "Name")->getText(), "Glass Keys");
    EXPECT_EQ (panel().messageLabel.getText(), "Filename for save new will be: Glass Keys");
    type ("Type", "Keys");
    type ("Author", "Ann");
    type ("Notes", "soft");

    panel().saveNewButton.triggerClick();
    messageloop::runPending();

    const auto file = user.getChildFile ("Glass Keys.xml");
    ASSERT_TRUE (file.existsAsFile());

    // The four fields go in as name, author, type, notes, matching the values typed above. The
    // file must equal this tree's XML byte for byte, built from the live parameter state.
    auto expectedTree = kestrune::PresetManager::createPresetTree (processor.parameters.copyState(), { "Glass Keys", "Ann", "Keys", "soft" });
    juce::MemoryOutputStream expected;
    expectedTree.createXml()->writeTo (expected);
    EXPECT_EQ (file.loadFileAsString(), expected.toString());

    const auto document = juce::XmlDocument::parse (file);
    EXPECT_EQ (document->getChildElement (0)->getTagName(), "PROGRAM");
    EXPECT_EQ (document->getChildElement (0)->getStringAttribute ("NAME"), "Glass Keys");

    // The library is rescanned; the panel stays open with nothing to do.
    EXPECT_EQ (manager->presets.size(), 2u);
    EXPECT_TRUE (panel().isVisible());
    EXPECT_FALSE (panel().updateButton.isEnabled());
    EXPECT_FALSE (panel().saveNewButton.isEnabled());
    EXPECT_EQ (panel().messageLabel.getText(), "");

    // Another name that gives the same file name: the file gets a number.
    open();
    // "Glass Keys?" is a different preset name, so it is not refused as taken, but dropping the
    // "?" gives the file name "Glass Keys", which already exists, so "(2)" is added.
    type ("Name", "Glass Keys?");
    panel().saveNewButton.triggerClick();
    messageloop::runPending();
    EXPECT_TRUE (user.getChildFile ("Glass Keys(2).xml").existsAsFile());
}

TEST_F (ProgramPanelTest, SaveNewFileNamesNeverLeaveThePresetFolder)
{
    writePreset ("a.xml", "A");
    buildBrowser();
    user.getChildFile ("sub").createDirectory();

    struct Case
    {
        juce::String typed;
        juce::String fileName;   // empty: nothing may be written
    };

    // Each typed name and the file name it must give. Path separators, leading dots and characters
    // such as ?<>:"| are dropped while ordinary spaces stay: "what? <yes>: \"a|b\"" becomes "what
    // yes ab". A 500-character name is cut to 128 characters, and a name that comes out empty ("
    // " or "..") must write nothing.
    const Case cases[] = {
        { "../../escape", "escape" },
        { "sub/inner", "subinner" },
        { "~/home", "home" },
        { ".hidden", "hidden" },
        { "back\\slash", "backslash" },
        { "line\nbreak\ttab", "linebreaktab" },
        { "what? <yes>: \"a|b\"", "what yes ab" },
        { "   ", {} },
        { "..", {} },
        { juce::String::repeatedString ("x", 500), juce::String::repeatedString ("x", 128) },
    };

    for (const auto& c : cases)
    {
        // Only the first 40 characters go into the trace, so the 500-character case does not flood
        // the failure output.
        SCOPED_TRACE (c.typed.substring (0, 40));
        // The static file-name rule is checked on its own first, then again through the panel's
        // real save.
        EXPECT_EQ (kestrune::ProgramPanel::fileNameFor (c.typed), c.fileName);

        open();
        const auto before = presetFiles();
        type ("Name", c.typed);
        panel().saveNewButton.triggerClick();
        messageloop::runPending();

        const auto after = presetFiles();
        if (c.fileName.isEmpty())
        {
            // For an empty file name the folder listing is unchanged and save new stays disabled.
            EXPECT_EQ (after, before);
            EXPECT_FALSE (panel().saveNewButton.isEnabled());
        }
        else
        {
            const auto written = user.getChildFile (c.fileName + ".xml");
            EXPECT_TRUE (written.existsAsFile());
            // Exactly one file was added, and it is the one named above, not one in a subfolder or
            // outside the folder.
            EXPECT_EQ (after.size(), before.size() + 1);
            // The name inside keeps what was typed (trimmed).
            EXPECT_EQ (juce::XmlDocument::parse (written)->getChildByName ("PROGRAM")->getStringAttribute ("NAME"), c.typed.trim());
        }
        // Hiding the panel lets the next pass's open show it afresh.
        panel().toggleVisibility();
    }

    // Nothing outside the preset folder.
    EXPECT_FALSE (root.getChildFile ("escape.xml").exists());
    // A non-recursive search of root finds no files, so no case wrote beside the preset folder.
    EXPECT_EQ (root.findChildFiles (juce::File::findFiles, false).size(), 0);
}

TEST_F (ProgramPanelTest, ATakenNameIsRefusedUntilAFreeOneIsTyped)
{
    writePreset ("a.xml", "Taken");
    buildBrowser();
    open();

    // The trailing space is trimmed before the comparison, so "Taken " still matches the existing
    // preset "Taken".
    type ("Name", "Taken ");
    EXPECT_EQ (panel().messageLabel.getText(), "Another preset already has this name");
    EXPECT_FALSE (panel().saveNewButton.isEnabled());
    EXPECT_FALSE (panel().updateButton.isEnabled());

    // Editing another field does not make update possible while the name stays taken.
    type ("Notes", "anything");
    EXPECT_FALSE (panel().updateButton.isEnabled());

    type ("Name", "Free");
    EXPECT_TRUE (panel().saveNewButton.isEnabled());
    EXPECT_FALSE (panel().updateButton.isEnabled());   // this program has no file
}

TEST_F (ProgramPanelTest, UpdateRewritesTheSameFileWithTheNewName)
{
    const auto file = writePreset ("a.xml", "Old");
    buildBrowser();
    manager->selectPreset (0);
    change ("timbre", 0.66f);
    open();

    type ("Name", "New");
    ASSERT_TRUE (panel().updateButton.isEnabled());
    panel().updateButton.triggerClick();
    messageloop::runPending();

    // Update rewrites a.xml in place: the folder still holds just that one file, with no renamed
    // copy.
    EXPECT_EQ (presetFiles(), juce::Array<juce::File> { file });
    const auto document = juce::XmlDocument::parse (file);
    EXPECT_EQ (document->getChildByName ("PROGRAM")->getStringAttribute ("NAME"), "New");
    EXPECT_NEAR (document->getChildByAttribute ("id", "timbre")->getDoubleAttribute ("value"), 0.66, 1e-6);
    // The manager's in-memory preset takes the new name as well as the file.
    EXPECT_EQ (manager->presets.front()->name, "New");
    EXPECT_FALSE (panel().updateButton.isEnabled());
}

TEST_F (ProgramPanelTest, FailedWritesKeepTheButtonsAndSaySo)
{
    const auto file = writePreset ("a.xml", "Locked");
    buildBrowser();

    // Update into a file the user made read-only.
    manager->selectPreset (0);
    change ("timbre", 0.3f);
    // A read-only file makes the update write fail. The label must start with "Not saved", update
    // stays enabled for another try, and the file text stays as it was.
    file.setReadOnly (true);
    const auto lockedText = file.loadFileAsString();
    open();
    type ("Notes", "try");
    panel().updateButton.triggerClick();
    messageloop::runPending();
    EXPECT_TRUE (panel().messageLabel.getText().startsWith ("Not saved"));
    EXPECT_TRUE (panel().updateButton.isEnabled());
    EXPECT_EQ (file.loadFileAsString(), lockedText);
    file.setReadOnly (false);
    panel().toggleVisibility();

    // Save new into a preset folder that has gone.
    manager->reloadPresets();
    open();
    type ("Name", "Elsewhere");
    user.deleteRecursively();
    panel().saveNewButton.triggerClick();
    messageloop::runPending();
    EXPECT_TRUE (panel().messageLabel.getText().startsWith ("Not saved"));
    EXPECT_TRUE (panel().saveNewButton.isEnabled());
    // A failed save new does not recreate the missing folder.
    EXPECT_FALSE (user.exists());
}

TEST_F (ProgramPanelTest, SavesCutShortByAFullDiskSaySoAndLeaveTheLibraryAsItWas)
{
    const auto file = writePreset ("a.xml", "Full");
    buildBrowser();
    manager->selectPreset (0);
    change ("timbre", 0.3f);
    const auto text = file.loadFileAsString();
    // Half the existing file's size is smaller than any rewrite of it, so each write below is cut
    // short.
    const FileSizeLimit::Bytes halfAPreset = static_cast<FileSizeLimit::Bytes> (file.getSize() / 2);

    open();
    type ("Notes", "more than fits");
    {
        // The limit lasts only for this scope, so the checks that follow read the disk without it.
        FileSizeLimit fullDisk (halfAPreset);
        panel().updateButton.triggerClick();
        messageloop::runPending();
    }
    EXPECT_EQ (panel().messageLabel.getText(), "Not saved: could not write " + file.getFullPathName());
    EXPECT_TRUE (panel().updateButton.isEnabled());
    EXPECT_EQ (file.loadFileAsString(), text);
    // Only a.xml is left in the folder, so a cut-short write leaves no partial or temporary file
    // behind.
    EXPECT_EQ (entriesOf (user), juce::StringArray { "a.xml" });

    type ("Name", "Elsewhere");
    {
        FileSizeLimit fullDisk (halfAPreset);
        panel().saveNewButton.triggerClick();
        messageloop::runPending();
    }
    EXPECT_TRUE (panel().messageLabel.getText().startsWith ("Not saved: could not write")) << panel().messageLabel.getText();
    EXPECT_TRUE (panel().saveNewButton.isEnabled());
    EXPECT_EQ (entriesOf (user), juce::StringArray { "a.xml" });
    // The failed save new leaves the library unchanged; the first preset keeps its name.
    EXPECT_EQ (manager->presets.front()->name, "Full");
}

TEST_F (ProgramPanelTest, UpdateWritesThroughALinkToWhereItLeads)
{
    // The real preset lives outside the user folder; the user folder holds only a symbolic link to
    // it.
    const auto real = writePreset (root.getChildFile ("elsewhere"), "Real.xml", { "Real", "", "", "" });
    const auto link = user.getChildFile ("Linked.xml");
    user.createDirectory();
    ASSERT_TRUE (real.createSymbolicLink (link, true));
    buildBrowser();
    manager->selectPreset (0);
    change ("timbre", 0.66f);
    open();

    type ("Notes", "through the link");
    panel().updateButton.triggerClick();
    messageloop::runPending();

    // After the update, the link is still a link to the same target, and the new notes and timbre
    // are in the target file. Neither folder gains a file.
    EXPECT_TRUE (link.isSymbolicLink());
    EXPECT_EQ (link.getLinkedTarget(), real);
    const auto document = juce::XmlDocument::parse (real);
    EXPECT_EQ (document->getChildByName ("NOTES")->getStringAttribute ("TEXT"), "through the link");
    EXPECT_NEAR (document->getChildByAttribute ("id", "timbre")->getDoubleAttribute ("value"), 0.66, 1e-6);
    EXPECT_EQ (entriesOf (user), juce::StringArray { "Linked.xml" });
    EXPECT_EQ (entriesOf (real.getParentDirectory()), juce::StringArray { "Real.xml" });
}

TEST_F (ProgramPanelTest, PaintsTheGreyOfTheProductStyle)
{
    buildBrowser();
    kestrune::CorvexLookAndFeel_V1 style;
    panel().setLookAndFeel (&style);
    open();
    // Takes a 4 x 4 snapshot of the panel's top-left corner and compares one pixel with the
    // style's grey.
    const auto image = panel().createComponentSnapshot ({ 0, 0, 4, 4 }, true, 1.0f);
    EXPECT_EQ (image.getPixelAt (1, 1), juce::Colour (0xffb6b6b6));
    // The style is a local, so the panel is detached from it before it is destroyed at the end of
    // the test.
    panel().setLookAndFeel (nullptr);
}

TEST_F (ProgramPanelTest, EverySaveKeepsTheProgramOnTheFileItWrote)
{
    const auto bass = writePreset ("Bass.xml", "Bass");
    buildBrowser();
    manager->selectPreset (0);

    const auto timbreIn = [] (const juce::File& file)
    {
        return juce::XmlDocument::parse (file)->getChildByAttribute ("id", "timbre")->getDoubleAttribute ("value");
    };
    // The ASSERT inside this lambda only leaves the lambda. Hiding the panel afterwards lets each
    // open show it afresh.
    const auto update = [this]
    {
        ASSERT_TRUE (panel().updateButton.isEnabled());
        panel().updateButton.triggerClick();
        messageloop::runPending();
        panel().toggleVisibility();
    };

    // Tweak, update, tweak, update: the program stays the preset of its file.
    change ("timbre", 0.3f);
    open();
    update();
    change ("timbre", 0.6f);
    open();
    // After an update the program still carries its file's name, and save new is off because that
    // name is taken by its own file.
    EXPECT_EQ (panel().nameValue.toString(), "Bass");
    EXPECT_FALSE (panel().saveNewButton.isEnabled());
    update();
    EXPECT_NEAR (timbreIn (bass), 0.6, 1e-6);
    // The current program points at the same object as the first preset in the rescanned library,
    // not at a copy.
    ASSERT_NE (manager->current->preset, nullptr);
    EXPECT_EQ (manager->current->preset, manager->presets.front().get());
    EXPECT_EQ (toolbar->nameButton.getButtonText(), "Bass");

    // An update that renames: the program, its next showing and the name
    // button follow the file.
    change ("timbre", 0.4f);
    open();
    type ("Name", "Sub Bass");
    // The rename goes through update, so Bass.xml keeps its file name and the later update still
    // writes to it.
    update();
    EXPECT_EQ (toolbar->nameButton.getButtonText(), "Sub Bass");
    change ("timbre", 0.5f);
    open();
    EXPECT_EQ (panel().nameValue.toString(), "Sub Bass");
    update();
    EXPECT_NEAR (timbreIn (bass), 0.5, 1e-6);

    // "save new" moves the program onto the new file; later updates go there.
    open();
    type ("Name", "Bass Copy");
    panel().saveNewButton.triggerClick();
    messageloop::runPending();
    panel().toggleVisibility();
    // Save new moves the program onto this new file; from then on updates go to the copy, and
    // Bass.xml keeps 0.5.
    const auto copy = user.getChildFile ("Bass Copy.xml");
    ASSERT_NE (manager->current->preset, nullptr);
    EXPECT_EQ (manager->current->preset->file, copy);
    EXPECT_EQ (toolbar->nameButton.getButtonText(), "Bass Copy");

    change ("timbre", 0.7f);
    open();
    update();
    EXPECT_NEAR (timbreIn (copy), 0.7, 1e-6);
    EXPECT_NEAR (timbreIn (bass), 0.5, 1e-6);

    // Once the file is gone there is nothing to update.
    copy.deleteFile();
    manager->reloadPresets();
    change ("timbre", 0.2f);
    open();
    EXPECT_FALSE (panel().updateButton.isEnabled());
    EXPECT_EQ (manager->current->preset, nullptr);
}

TEST_F (ProgramPanelTest, SaveNewUnderTheUneditedNameObeysTheTakenNameRule)
{
    writePreset ("Bass.xml", "Bass");
    buildBrowser();

    // A host restores a program called "Bass" that belongs to no file.
    auto restored = kestrune::PresetManager::createPresetTree (processor.parameters.copyState(), { "Bass", "", "", "" });
    processor.parameters.replaceState (restored);
    manager->setRestoredState (restored);

    open();
    // The clash is reported as soon as the panel opens, without any typing.
    EXPECT_EQ (panel().messageLabel.getText(), "Another preset already has this name");
    EXPECT_FALSE (panel().saveNewButton.isEnabled());
    const auto before = presetFiles();
    // Clicking save new here must leave the folder as it was.
    panel().saveNewButton.triggerClick();
    messageloop::runPending();
    EXPECT_EQ (presetFiles(), before);

    type ("Name", "Bass Two");
    EXPECT_TRUE (panel().saveNewButton.isEnabled());
}

TEST_F (ProgramPanelTest, SaveNewNeverReplacesAPresetAnotherInstanceSavedUnderTheSameName)
{
    writePreset ("a.xml", "A");
    buildBrowser();
    open();
    type ("Name", "Glass Keys");

    // A second instance saves "Glass Keys" after this one found the name
    // free, just before this file takes it.
    bool anotherSaved = false;
    kestrune::DurableWrite::FaultsForTesting anotherInstance;
    // Runs just before the write takes its final name. std::exchange makes only the first call
    // write Bob's preset under that file name, so the race happens once.
    anotherInstance.beforeTakingName = [this, &anotherSaved] (const juce::File& target)
    {
        if (! std::exchange (anotherSaved, true))
            writePreset (user, target.getFileName(), { "Glass Keys", "Bob", "", "" });
    };

    {
        kestrune::DurableWrite::ScopedFaultsForTesting racing (anotherInstance);
        panel().saveNewButton.triggerClick();
        messageloop::runPending();
    }

    ASSERT_TRUE (anotherSaved);
    const auto author = [this] (const char* fileName)
    {
        const auto document = juce::XmlDocument::parse (user.getChildFile (fileName));
        // A file that does not parse shows as "(missing)", so the check fails with a message
        // instead of dereferencing null.
        return document != nullptr ? document->getChildByName ("PROGRAM")->getStringAttribute ("AUTHOR") : juce::String ("(missing)");
    };
    EXPECT_EQ (author ("Glass Keys.xml"), "Bob");
    EXPECT_EQ (author ("Glass Keys(2).xml"), "");
    // Bob's file keeps its name and content; this save moved on to "(2)" and reports nothing.
    EXPECT_EQ (entriesOf (user), (juce::StringArray { "Glass Keys(2).xml", "Glass Keys.xml", "a.xml" }));
    EXPECT_EQ (panel().messageLabel.getText(), "");
    ASSERT_NE (manager->current->preset, nullptr);
    EXPECT_EQ (manager->current->preset->file, user.getChildFile ("Glass Keys(2).xml"));
}

TEST_F (ProgramPanelTest, SaveNewTakesTheNextFreeNamePastLinksLeadingNowhere)
{
    writePreset ("a.xml", "A");
    const auto gone = root.getChildFile ("elsewhere").getChildFile ("gone.xml");
    user.createDirectory();
    // Both links point at a file that does not exist, yet they still hold the names "Glass Keys"
    // and "Glass Keys(2)".
    for (const auto* name : { "Glass Keys.xml", "Glass Keys(2).xml" })
        ASSERT_TRUE (gone.createSymbolicLink (user.getChildFile (name), true));
    buildBrowser();
    open();

    type ("Name", "Glass Keys");
    panel().saveNewButton.triggerClick();
    messageloop::runPending();

    EXPECT_EQ (panel().messageLabel.getText(), "");
    // The save takes "(3)" and leaves both dangling links as they were.
    EXPECT_EQ (entriesOf (user), (juce::StringArray { "Glass Keys(2).xml", "Glass Keys(3).xml", "Glass Keys.xml", "a.xml" }));
    EXPECT_TRUE (user.getChildFile ("Glass Keys.xml").isSymbolicLink());
    // The link target is still missing, so the save never wrote through a link.
    EXPECT_FALSE (gone.exists());
    ASSERT_NE (manager->current->preset, nullptr);
    EXPECT_EQ (manager->current->preset->file, user.getChildFile ("Glass Keys(3).xml"));
}

TEST_F (ProgramPanelTest, ASaveNewWhoseNameMayNotLastLeavesNoFileAndSaysNotSaved)
{
    writePreset ("a.xml", "A");
    buildBrowser();
    open();
    type ("Name", "Glass Keys");

    {
        kestrune::DurableWrite::FaultsForTesting folderNotSynced;
        // EIO when syncing the folder means a new file's name is not known to last, so the save
        // must fail and leave no file.
        folderNotSynced.syncingFolder = EIO;
        kestrune::DurableWrite::ScopedFaultsForTesting failingDisk (folderNotSynced);
        panel().saveNewButton.triggerClick();
        messageloop::runPending();
    }

    EXPECT_TRUE (panel().messageLabel.getText().startsWith ("Not saved")) << panel().messageLabel.getText();
    EXPECT_TRUE (panel().saveNewButton.isEnabled());
    EXPECT_EQ (entriesOf (user), juce::StringArray { "a.xml" });

    // Tried again, it makes one preset, under the name asked for.
    panel().saveNewButton.triggerClick();
    messageloop::runPending();
    EXPECT_EQ (panel().messageLabel.getText(), "");
    EXPECT_EQ (entriesOf (user), (juce::StringArray { "Glass Keys.xml", "a.xml" }));
}

TEST_F (ProgramPanelTest, WhatASaveSaysMatchesTheDiskWhenTheFolderCannotBeSynced)
{
    const auto file = writePreset ("a.xml", "A");
    buildBrowser();
    manager->selectPreset (0);
    change ("timbre", 0.3f);
    open();
    type ("Notes", "kept notes");

    kestrune::DurableWrite::FaultsForTesting failingDisk;
    failingDisk.syncingFolder = EIO;

    // The file holds the new preset; only the disk's word is missing.
    {
        kestrune::DurableWrite::ScopedFaultsForTesting disk (failingDisk);
        panel().updateButton.triggerClick();
        messageloop::runPending();
    }
    // For an update the file already holds the new content, so the panel reports "saved but not
    // confirmed" and disables update instead of asking for another try.
    EXPECT_EQ (panel().messageLabel.getText(), kestrune::PresetFiles::savedButNotConfirmed);
    EXPECT_FALSE (panel().updateButton.isEnabled());
    EXPECT_TRUE (file.loadFileAsString().contains ("kept notes"));

    // A new file that could not be taken away again is not known to last.
    type ("Name", "Glass Keys");
    // When the unconfirmed new file cannot be removed either, the panel reports the save new as
    // not saved, naming the file, and keeps the button on.
    failingDisk.removingNewFile = EIO;
    {
        kestrune::DurableWrite::ScopedFaultsForTesting disk (failingDisk);
        panel().saveNewButton.triggerClick();
        messageloop::runPending();
    }
    EXPECT_EQ (panel().messageLabel.getText(), "Not saved: could not write " + user.getChildFile ("Glass Keys.xml").getFullPathName());
    EXPECT_TRUE (panel().saveNewButton.isEnabled());
}

TEST_F (ProgramPanelTest, ANameTooLongForAFileIsShownAndSavedCutToFit)
{
    writePreset ("a.xml", "A");
    // The expected cut depends on a 255 limit, so other file systems skip the test.
    if (kestrune::PresetFiles::longestFileName (user) != 255)
        GTEST_SKIP() << "the temporary folder's file system takes names of another length";
    buildBrowser();
    open();

    // The typed name is 124 repeats of one character plus "abcd". The file name it must give is
    // 122 repeats of that character, with the tail dropped to fit the limit.
    const auto name = juce::String::repeatedString (juce::CharPointer_UTF8 ("\xc3\xa9"), 124) + "abcd";
    const auto fileName = juce::String::repeatedString (juce::CharPointer_UTF8 ("\xc3\xa9"), 122);
    type ("Name", name);
    EXPECT_EQ (panel().messageLabel.getText(), "Filename for save new will be: " + fileName);

    panel().saveNewButton.triggerClick();
    messageloop::runPending();
    EXPECT_EQ (panel().messageLabel.getText(), "");
    EXPECT_EQ (entriesOf (user), (juce::StringArray { "a.xml", fileName + ".xml" }));
    ASSERT_NE (manager->current->preset, nullptr);
    // Only the file name is cut; the preset keeps the full typed name.
    EXPECT_EQ (manager->current->preset->name, name);
}

TEST_F (ProgramPanelTest, ASaveNewThatAnotherInstancesCrashCutOffIsFinishedBeforeANewOneTakesItsName)
{
    writePreset ("a.xml", "A");
    buildBrowser();
    open();

    // Another instance crashed on FAT while saving "KillMe": its claim holds
    // the name, its whole temporary file lies beside it.
    const auto crashed = writePreset (root, "crashed.xml", { "KillMe", "", "", "" });
    const auto temporary = user.getChildFile (".KillMe.xml.0123456789abcdef.saving");
    ASSERT_TRUE (crashed.moveFileTo (temporary));
    ASSERT_TRUE (user.getChildFile ("KillMe.xml").replaceWithText (temporary.getFileName()));

    type ("Name", "KillMe");
    panel().saveNewButton.triggerClick();
    messageloop::runPending();

    // The crashed save is completed first, so "KillMe" is taken and this save is refused. The
    // temporary file is gone, and the name is counted exactly once.
    EXPECT_EQ (panel().messageLabel.getText(), "Another preset already has this name");
    EXPECT_EQ (entriesOf (user), (juce::StringArray { "KillMe.xml", "a.xml" }));
    EXPECT_EQ (manager->nameCounts.count ("KillMe"), 1u);
}

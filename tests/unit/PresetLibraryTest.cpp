/*
 * Tests PresetManager against real files in the PresetLibraryTest fixture. It covers seeding the
 * user folder from the factory folder, scanning and naming presets, filtering and selection,
 * loading, tracking modification of the parameter state, reload listeners, and where the platform
 * layer puts the folders. Each test writes its files first and then builds a manager. Construction
 * alone seeds the user folder, and makeManager() also scans it. Several tests then edit the
 * processor's parameter state directly and watch the manager's callbacks and its current program.
 */
#include "PresetFixture.h"

#include <chrono>
#include <future>
#include <map>

#if JUCE_LINUX || JUCE_MAC
 #include <fcntl.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

using kestrune::PresetFilter;
using kestrune::PresetManager;

// ------------------------------------------------------------------ seeding

TEST_F (PresetLibraryTest, SeedsOnlyAFolderWithoutPresetsOfItsOwnAndNeverReplacesAFile)
{
    // Minimal documents that differ only in their program name, so a file's text shows which one
    // landed where.
    const juce::String factoryInit = R"(<velmora_key><PROGRAM NAME="Init"/></velmora_key>)";
    const juce::String factoryDeep = R"(<velmora_key><PROGRAM NAME="Deep"/></velmora_key>)";
    const juce::String editedDeep = R"(<velmora_key><PROGRAM NAME="My Deep"/></velmora_key>)";
    // create() makes the file and its parent folder, and replaceWithText then fills it.
    factory.getChildFile ("Init.xml").create();
    factory.getChildFile ("Init.xml").replaceWithText (factoryInit);
    factory.getChildFile ("Bass/Deep.xml").create();
    factory.getChildFile ("Bass/Deep.xml").replaceWithText (factoryDeep);

    struct Case
    {
        const char* what;
        std::map<juce::String, juce::String> before;
        std::map<juce::String, juce::String> after;   // empty text: must not exist
    };

    // A user preset directly in the folder stops seeding; presets only in subfolders do not, and
    // an existing file is kept.
    const Case cases[] = {
        { "first run", {}, { { "Init.xml", factoryInit }, { "Bass/Deep.xml", factoryDeep } } },
        { "a preset of its own", { { "Mine.xml", editedDeep } }, { { "Init.xml", {} }, { "Bass/Deep.xml", {} } } },
        { "presets only in subfolders", { { "Bass/Deep.xml", editedDeep } },
          { { "Init.xml", factoryInit }, { "Bass/Deep.xml", editedDeep } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case starts from a missing user folder.
        user.deleteRecursively();
        for (const auto& [path, text] : c.before)
            writeText (path, text);

        // Seeding happens when the manager is built; no scan is needed.
        makeManager (false);

        for (const auto& [path, text] : c.after)
        {
            const auto file = user.getChildFile (path);
            // An empty expected text means the file must not exist.
            if (text.isEmpty())
                EXPECT_FALSE (file.exists()) << path;
            else
                EXPECT_EQ (file.loadFileAsString(), text) << path;
        }
    }
}

TEST_F (PresetLibraryTest, ACopyCutShortByAFullDiskIsCopiedAgainAndNoFileOfTheUsersIsTouched)
{
    // Factory presets a few kilobytes long, as the real ones are.
    const auto notes = juce::String::repeatedString ("a long factory note ", 100);
    juce::StringArray factoryPaths { "Bass/Deep.xml", "Keys/Soft.xml", "Keys/Glass.xml", "Pad/Air.xml", "Lead/Saw.xml" };
    std::map<juce::String, juce::MemoryBlock> factoryBytes;
    for (const auto& path : factoryPaths)
    {
        // Name is the path, author is "Kestrune", no type, and the long notes.
        writePreset (factory, path, { path, "Kestrune", "", notes });
        factory.getChildFile (path).loadFileAsData (factoryBytes[path]);
    }

    // Regular files only, without following links, as sorted relative paths.
    const auto userFiles = [this]
    {
        juce::StringArray paths;
        for (const auto& file : user.findChildFiles (juce::File::findFiles, true, "*", juce::File::FollowSymlinks::no))
            paths.add (file.getRelativePathFrom (user));
        paths.sort (false);
        return paths;
    };

    // The first run on a nearly full disk leaves no preset cut short.
    {
        // The limit is half of one preset's size and lasts until the end of this block.
        FileSizeLimit fullDisk (static_cast<FileSizeLimit::Bytes> (factoryBytes["Bass/Deep.xml"].getSize() / 2));
        makeManager (false);
    }
    EXPECT_EQ (userFiles(), juce::StringArray());

    // The next start with room copies them all.
    makeManager (false);
    for (const auto& path : factoryPaths)
    {
        juce::MemoryBlock copied;
        user.getChildFile (path).loadFileAsData (copied);
        EXPECT_EQ (copied, factoryBytes[path]) << path;
    }

    // Copies an earlier version cut short are copied again at every start,
    // also once the user keeps presets directly in the folder (and so
    // missing factory presets are not copied any more); every other file
    // stays as it is.
    const juce::MemoryBlock soft (factoryBytes["Keys/Soft.xml"].getData(), 100);
    const juce::String editedText ("<velmora_key><PROGRAM NAME=\"My Glass\"/></velmora_key>");
    const juce::MemoryBlock editedGlass (editedText.toRawUTF8(), editedText.getNumBytesAsUTF8());
    // The link's target lies outside the user folder and is empty; it must stay empty.
    const auto emptyElsewhere = root.getChildFile ("empty.xml");
    emptyElsewhere.create();

    // Rebuilds the user folder so it holds a preset of the user's own directly in it, plus four
    // damaged or edited copies.
    user.deleteRecursively();
    writePreset ("Mine.xml", "Mine");
    // An empty file where a factory copy belongs.
    user.getChildFile ("Bass/Deep.xml").create();
    user.getChildFile ("Keys").createDirectory();
    user.getChildFile ("Keys/Soft.xml").replaceWithData (soft.getData(), soft.getSize());
    user.getChildFile ("Keys/Glass.xml").replaceWithData (editedGlass.getData(), editedGlass.getSize());
    user.getChildFile ("Lead").createDirectory();
    ASSERT_TRUE (emptyElsewhere.createSymbolicLink (user.getChildFile ("Lead/Saw.xml"), true));

    makeManager (false);

    const auto bytesAt = [this] (const juce::String& path)
    {
        juce::MemoryBlock bytes;
        user.getChildFile (path).loadFileAsData (bytes);
        return bytes;
    };

    EXPECT_EQ (bytesAt ("Bass/Deep.xml"), factoryBytes["Bass/Deep.xml"]);   // empty
    EXPECT_EQ (bytesAt ("Keys/Soft.xml"), factoryBytes["Keys/Soft.xml"]);   // cut short
    EXPECT_EQ (bytesAt ("Keys/Glass.xml"), editedGlass);                    // the user's edit
    // Air.xml is left missing, and the user's own preset keeps it from being seeded again.
    EXPECT_FALSE (user.getChildFile ("Pad/Air.xml").exists());              // deleted by the user
    EXPECT_TRUE (user.getChildFile ("Lead/Saw.xml").isSymbolicLink());      // the user's link
    // The empty file behind the link is not written through it.
    EXPECT_EQ (emptyElsewhere.getSize(), 0);
    EXPECT_EQ (userFiles(), (juce::StringArray { "Bass/Deep.xml", "Keys/Glass.xml", "Keys/Soft.xml", "Lead/Saw.xml", "Mine.xml" }));
}

// ----------------------------------------------------------------- scanning

TEST_F (PresetLibraryTest, ScansSubfoldersInNaturalOrderAndEntersLoopingLinksOnce)
{
    writePreset ("Pad 10.xml", "Pad 10", "Pad", "Ann");
    writePreset ("pad 2.xml", "pad 2", "Pad", "Bo");
    writePreset ("Bass.xml", "Bass", "Bass", "Ann");
    writePreset ("sub/Arp.xml", "Arp");
    writePreset ("sub/deeper/Zed.xml", "Zed", "Lead");
    writeText ("notes.txt", "not a preset");
    // The link inside deeper points back at the user folder, forming a loop the scan must enter
    // only once.
    ASSERT_TRUE (user.createSymbolicLink (user.getChildFile ("sub/deeper/back to top"), true));

    const auto manager = makeManager();

    // Natural order ignores case, so "pad 2" comes before "Pad 10". Top-level presets come first,
    // then those in subfolders.
    EXPECT_EQ (namesOf (manager->getVisiblePresets()),
               (std::vector<std::string> { "Bass", "pad 2", "Pad 10", "Arp", "Zed" }));
    EXPECT_EQ (manager->numVisiblePresets, 5u);
    // "" is among the types and authors because some presets leave them empty.
    EXPECT_EQ (manager->types, (std::set<juce::String> { "", "Bass", "Lead", "Pad" }));
    EXPECT_EQ (manager->authors, (std::set<juce::String> { "", "Ann", "Bo" }));
    // Records are kept in this listed order; index 3 is the file in sub.
    EXPECT_EQ (manager->presets[3]->file, user.getChildFile ("sub/Arp.xml"));
}

TEST_F (PresetLibraryTest, NumbersSameNamedPresetsAndRewritesTheirFilesWithProgramFirst)
{
    const auto first = writePreset ("a.xml", "Lead");
    writePreset ("b.xml", "Lead", "Keys", "Ann");
    // A foreign root tag, with PROGRAM after a PARAM and NOTES and an unknown element following.
    const auto third = writeText ("c.xml", R"(<anything><PARAM id="drywet" value="0.25"/>)"
                                           R"(<PROGRAM NAME="Lead" TYPE="Pad"/><NOTES TEXT="soft"/><EXTRA/></anything>)");
    // Kept so the first file, which keeps its name, can be shown to be left untouched.
    const auto firstText = first.loadFileAsString();

    auto manager = makeManager();

    EXPECT_EQ (namesOf (manager->getVisiblePresets()), (std::vector<std::string> { "Lead", "Lead (2)", "Lead (3)" }));
    // The count is stored under the shared base name.
    EXPECT_EQ (manager->nameCounts, (std::map<juce::String, size_t> { { "Lead", 3 } }));
    EXPECT_EQ (first.loadFileAsString(), firstText);

    const auto rewritten = juce::parseXML (third);
    ASSERT_NE (rewritten, nullptr);
    // Rewriting moves PROGRAM to the front and keeps every other child in its order.
    const juce::StringArray expectedOrder { "PROGRAM", "PARAM", "NOTES", "EXTRA" };
    juce::StringArray order;
    for (const auto* child : rewritten->getChildIterator())
        order.add (child->getTagName());
    EXPECT_EQ (order, expectedOrder);
    EXPECT_EQ (rewritten->getChildByName ("PROGRAM")->getStringAttribute ("NAME"), "Lead (3)");
    EXPECT_EQ (rewritten->getChildByName ("PROGRAM")->getStringAttribute ("TYPE"), "Pad");
    EXPECT_EQ (rewritten->getChildByName ("NOTES")->getStringAttribute ("TEXT"), "soft");

    // Once numbered, the names are stable: a rescan changes nothing on disk.
    const auto thirdText = third.loadFileAsString();
    // A rescan must find the numbered names already unique.
    manager->reloadPresets();
    EXPECT_EQ (namesOf (manager->getVisiblePresets()), (std::vector<std::string> { "Lead", "Lead (2)", "Lead (3)" }));
    EXPECT_EQ (third.loadFileAsString(), thirdText);
}

TEST_F (PresetLibraryTest, AnEmptyFolderOffersTheCurrentProgramWithoutWritingIt)
{
    const auto manager = makeManager();

    // An empty folder yields one record for the current program.
    ASSERT_EQ (manager->presets.size(), 1u);
    auto& fallback = *manager->presets.front();
    EXPECT_EQ (fallback.name, "[init]");
    EXPECT_EQ (fallback.file, juce::File());

    // Returns false because there is no file to write, yet the in-memory name changes.
    EXPECT_FALSE (manager->savePresetInfo (fallback, { "Renamed", "Me", "Keys", "" }));
    EXPECT_EQ (fallback.name, "Renamed");
    // Nothing at all is written to the user folder.
    EXPECT_EQ (user.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}

TEST_F (PresetLibraryTest, SkipsFilesThatAreNotPresetsAndLeavesThemAlone)
{
    writePreset ("good.xml", "Good");
    // An entity file that outside.xml below refers to.
    writeText ("secret.dtd", R"(<!ENTITY leak "TOPSECRET">)");

    // An empty file, plain words, a foreign document, a truncated preset, one of over a megabyte,
    // one with a self-referencing entity, and one nested 100000 deep. Each must be skipped and
    // left unchanged.
    const std::map<juce::String, juce::String> badFiles {
        { "empty.xml", "" },
        { "words.xml", "just some words" },
        { "other.xml", "<html><body><p>hello</p></body></html>" },
        { "truncated.xml", R"(<velmora_key><PROGRAM NAME="Cut")" },
        { "huge.xml", "<velmora_key><PROGRAM NAME=\"Huge\"/><NOTES TEXT=\"" + juce::String::repeatedString ("x", 1100000) + "\"/></velmora_key>" },
        { "recursive.xml", R"(<!DOCTYPE velmora_key [<!ENTITY x "a&x;">]><velmora_key><PROGRAM NAME="&x;"/></velmora_key>)" },
        { "deep.xml", "<velmora_key><PROGRAM NAME=\"Deep\"/>" + juce::String::repeatedString ("<a>", 100000) },
    };
    for (const auto& [path, text] : badFiles)
        writeText (path, text);
    // A link whose target does not exist.
    ASSERT_TRUE (root.getChildFile ("nowhere.xml").createSymbolicLink (user.getChildFile ("dangling.xml"), true));

    // Read next to the file it points at, this one would name the secret;
    // a reference to an entity of its own is refused like a declaration.
    const juce::String outside = R"(<!DOCTYPE velmora_key SYSTEM "secret.dtd"><velmora_key><PROGRAM NAME="&leak;"/></velmora_key>)";
    writeText ("outside.xml", outside);

    const auto manager = makeManager();

    // Only the one valid preset is listed.
    ASSERT_EQ (manager->presets.size(), 1u);
    EXPECT_EQ (manager->presets[0]->name, "Good");

    for (const auto& [path, text] : badFiles)
        EXPECT_EQ (user.getChildFile (path).loadFileAsString(), text) << path;
    EXPECT_EQ (user.getChildFile ("outside.xml").loadFileAsString(), outside);
}

#if JUCE_LINUX || JUCE_MAC
TEST_F (PresetLibraryTest, PassesOverPipesAndOtherFilesThatAreNotRegular)
{
    writePreset ("good.xml", "Good");
    const auto pipe = user.getChildFile ("x.xml");
    // A named pipe with a .xml name, plus a link to it.
    ASSERT_EQ (mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_TRUE (pipe.createSymbolicLink (user.getChildFile ("link.xml"), true));

    // Opening the pipe to read waits for a writer; should the scan do so,
    // a writer comes after a while and lets it go.
    std::unique_ptr<kestrune::PresetManager> manager;
    // The scan runs on its own thread, so a blocking open fails the test instead of hanging it.
    auto scan = std::async (std::launch::async, [&] { manager = makeManager(); });
    if (scan.wait_for (std::chrono::seconds (10)) != std::future_status::ready)
    {
        ADD_FAILURE() << "the scan waits on the pipe";
        // Opening the write end with O_NONBLOCK succeeds only once a reader is waiting. Closing it
        // then gives that reader end of file and releases the scan.
        while (scan.wait_for (std::chrono::milliseconds (50)) != std::future_status::ready)
            if (const auto writer = open (pipe.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK); writer >= 0)
                close (writer);
    }

    // The pipe and the link to it are passed over.
    ASSERT_EQ (manager->presets.size(), 1u);
    EXPECT_EQ (manager->presets[0]->name, "Good");
}
#endif

// ----------------------------------------------------- filter and selection

TEST_F (PresetLibraryTest, FiltersByTypeOrAuthorInNaturalNameOrder)
{
    writePreset ("1.xml", "Keys 10", "Keys", "Ann");
    writePreset ("2.xml", "keys 2", "Keys", "Bo");
    writePreset ("3.xml", "Bass", "Bass", "Ann");
    writePreset ("4.xml", "KEYS 2", "Pad", "Cy");
    writePreset ("5.xml", "Pad", "Pad", "Bo");
    writePreset ("6.xml", "bass", "Bass", "Dee");
    auto manager = makeManager();

    struct Case
    {
        PresetFilter filter;
        std::vector<std::string> visible;
    };

    // Types and authors combine as either-or: the Keys-or-Cy case shows "KEYS 2", a Pad by Cy.
    // With no filter, the order is the scan order, not the natural name order.
    const Case cases[] = {
        { { { "Keys" }, {} }, { "keys 2", "Keys 10" } },
        { { {}, { "Ann" } }, { "Bass", "Keys 10" } },
        // Names equal but for case all show, in scan order.
        { { { "Bass" }, {} }, { "Bass", "bass" } },
        { { { "Keys" }, { "Cy" } }, { "keys 2", "KEYS 2", "Keys 10" } },
        { { { "Pad" }, { "Bo" } }, { "keys 2", "KEYS 2", "Pad" } },
        { { { "Nothing" }, {} }, {} },
        { {}, { "Keys 10", "keys 2", "Bass", "KEYS 2", "Pad", "bass" } },
    };

    for (const auto& c : cases)
    {
        // A selection is made before each filter, to show that setting a filter drops it.
        manager->selectPreset (0);
        manager->setFilter (c.filter);

        EXPECT_EQ (namesOf (manager->getVisiblePresets()), c.visible);
        EXPECT_EQ (manager->numVisiblePresets, c.visible.size());
        // A filter with no types and no authors is stored as no filter.
        EXPECT_EQ (manager->filter.has_value(), ! (c.filter.types.empty() && c.filter.authors.empty()));
        EXPECT_FALSE (manager->hasSelection);
        EXPECT_FALSE (manager->selection.hasProperty ("index"));
    }

    // Setting the stored filter again changes nothing.
    manager->setFilter ({ { "Keys" }, { "Bo" } });
    // Reapplying the stored filter leaves the visible list unchanged.
    manager->setFilter (*manager->filter);
    EXPECT_EQ (namesOf (manager->getVisiblePresets()), (std::vector<std::string> { "keys 2", "Keys 10", "Pad" }));
}

TEST_F (PresetLibraryTest, ReloadKeepsTheFilterAndDropsSelectionAndEveryLinkToOldRecords)
{
    writePreset ("1.xml", "One", "Keys");
    writePreset ("2.xml", "Two", "Bass");
    const auto three = writePreset ("3.xml", "Three", "Keys");
    auto manager = makeManager();

    manager->setFilter ({ { "Keys" }, {} });
    // Row 1 of the filtered list, which shows One and Three, is Three.
    manager->selectPreset (1);
    ASSERT_NE (manager->loadedPreset, nullptr);
    ASSERT_NE (manager->current->preset, nullptr);

    writePreset ("4.xml", "Four", "Keys");
    // The reload scans in file order, so presets[2] is again Three.
    manager->reloadPresets();

    // The new file joins the filtered list in natural order.
    EXPECT_EQ (namesOf (manager->getVisiblePresets()), (std::vector<std::string> { "Four", "One", "Three" }));
    EXPECT_FALSE (manager->hasSelection);
    EXPECT_FALSE (manager->selection.hasProperty ("index"));

    // The program is the new record of its file, as long as there is one.
    EXPECT_EQ (manager->current->preset, manager->presets[2].get());
    EXPECT_EQ (manager->loadedPreset, manager->current->preset);
    EXPECT_EQ (manager->current->info.name, "Three");

    // Once the file is gone, the program loses its record but keeps its info.
    three.deleteFile();
    manager->reloadPresets();
    EXPECT_EQ (manager->loadedPreset, nullptr);
    EXPECT_EQ (manager->current->preset, nullptr);
    EXPECT_EQ (manager->current->info.name, "Three");
}

TEST_F (PresetLibraryTest, SelectingARowLoadsItsPresetAndRowsPastTheEndAreIgnored)
{
    writePreset ("1.xml", "One");
    writePreset ("2.xml", "Two");
    auto manager = makeManager();
    int indexChanges = 0;
    // Counts every property change on the selection tree.
    struct Counter : juce::ValueTree::Listener
    {
        int& count;
        explicit Counter (int& c) : count (c) {}
        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { ++count; }
    } counter { indexChanges };
    manager->selection.addListener (&counter);

    // Row 2 lies past the end of two presets: nothing is selected or loaded.
    manager->selectPreset (2);
    EXPECT_FALSE (manager->hasSelection);
    EXPECT_EQ (manager->loadedPreset, nullptr);
    EXPECT_EQ (indexChanges, 0);

    manager->selectPreset (1);
    EXPECT_TRUE (manager->hasSelection);
    EXPECT_EQ (manager->selectedIndex, 1u);
    // The selected row is also published as the index property.
    EXPECT_EQ (static_cast<int> (manager->selection["index"]), 1);
    EXPECT_EQ (manager->loadedPreset, manager->presets[1].get());
    EXPECT_EQ (manager->current->info.name, "Two");

    manager->selectPreset (1);   // same row: listeners hear nothing new
    EXPECT_EQ (indexChanges, 1);

    // Clearing removes the index property, which counts as the second change.
    manager->clearSelection();
    EXPECT_FALSE (manager->hasSelection);
    EXPECT_FALSE (manager->selection.hasProperty ("index"));
    EXPECT_EQ (indexChanges, 2);

    manager->selection.removeListener (&counter);
}

// -------------------------------------------- loading and modification tracking

TEST_F (PresetLibraryTest, LoadingReplacesTheStateClearsUndoAndTellsTheEditor)
{
    // Notes and two non-default values, so the load can be checked value by value.
    writePreset (user, "a.xml", { "Bright", "Ann", "Keys", "use the mod wheel" }, { { "drywet", 0.75 }, { "sustain", 0.25 } });
    auto manager = makeManager();
    const kestrune::Preset* announced = nullptr;
    manager->onPresetChange = [&] (const kestrune::Preset* p) { announced = p; };

    // A change made through the undo manager, so there is history to clear.
    processor.parameters.state.getChildWithProperty ("id", "drywet").setProperty ("value", 0.1, &processor.undoManager);
    ASSERT_TRUE (processor.undoManager.canUndo());

    manager->loadPreset (manager->presets[0].get());

    EXPECT_EQ (announced, manager->presets[0].get());
    EXPECT_FLOAT_EQ (value ("drywet"), 0.75f);
    EXPECT_FLOAT_EQ (value ("sustain"), 0.25f);
    EXPECT_FALSE (processor.undoManager.canUndo());
    // The notes travel into the processor's parameter state.
    EXPECT_EQ (kestrune::PresetManager::getPresetInfo (processor.parameters.state).notes, "use the mod wheel");
    EXPECT_EQ (manager->current->info.author, "Ann");
    EXPECT_FALSE (manager->current->modified);
}

TEST_F (PresetLibraryTest, BrokenValuesInAPresetTakeTheParametersDefaults)
{
    // NaN, infinity, an out-of-range 7, and a value under a tag other than PARAM.
    writeText ("a.xml", R"(<velmora_key><PROGRAM NAME="Odd"/>)"
                        R"(<PARAM id="drywet" value="nan"/><PARAM id="decay" value="inf"/>)"
                        R"(<PARAM id="sustain" value="7"/><X id="tilt" value="-inf"/></velmora_key>)");
    // Changed beforehand and absent from the preset, so the load must reset it to its default.
    processor.parameters.state.getChildWithProperty ("id", "volume").setProperty ("value", 0.2, nullptr);
    auto manager = makeManager();
    int notifications = 0;
    manager->onProgramModified = [&] { ++notifications; };

    manager->loadPreset (manager->presets[0].get());

    // Filling in and clamping is part of the load, not a modification.
    EXPECT_FALSE (manager->current->modified);
    EXPECT_EQ (notifications, 0);
    // The first change after the load is the first that notifies.
    processor.parameters.state.getChildWithProperty ("id", "drywet").setProperty ("value", 0.3, nullptr);
    EXPECT_EQ (notifications, 1);
    processor.parameters.state.getChildWithProperty ("id", "drywet").setProperty ("value", 0.5, nullptr);

    EXPECT_FLOAT_EQ (value ("drywet"), 0.5f);    // default
    EXPECT_FLOAT_EQ (value ("decay"), 0.5f);     // default
    EXPECT_FLOAT_EQ (value ("sustain"), 1.0f);   // limited to its range
    EXPECT_FLOAT_EQ (value ("volume"), 1.0f);    // missing: default
    EXPECT_FLOAT_EQ (value ("tilt"), 0.0f);      // any child with an id counts
}

TEST_F (PresetLibraryTest, TellsOfTheFirstChangeOnceUntilReArmed)
{
    writePreset ("a.xml", "A");
    auto manager = makeManager();
    int notifications = 0;
    manager->onProgramModified = [&] { ++notifications; };
    manager->loadPreset (manager->presets[0].get());
    auto drywet = processor.parameters.state.getChildWithProperty ("id", "drywet");
    // Two changes give only one notification.
    drywet.setProperty ("value", 0.2, nullptr);
    drywet.setProperty ("value", 0.3, nullptr);
    EXPECT_EQ (notifications, 1);
    EXPECT_TRUE (manager->current->modified);

    // The toolbar's timer: a snapshot re-arms; counted modifications suppress.
    manager->rememberUnmodifiedState();
    // The snapshot holds the latest value, 0.3.
    EXPECT_EQ (static_cast<double> (manager->current->unmodifiedState.getChildWithProperty ("id", "drywet")["value"]), 0.3);
    drywet.setProperty ("value", 0.4, nullptr);
    EXPECT_EQ (notifications, 2);

    manager->rememberUnmodifiedState();
    // A modification noted after a snapshot suppresses the next notification.
    manager->noteProgramModified();
    drywet.setProperty ("value", 0.5, nullptr);
    EXPECT_EQ (notifications, 2);

    // Without a snapshot, noting a modification does not suppress.
    manager->loadPreset (manager->presets[0].get());
    // The drywet child is looked up again after the load.
    drywet = processor.parameters.state.getChildWithProperty ("id", "drywet");
    manager->noteProgramModified();
    drywet.setProperty ("value", 0.6, nullptr);
    EXPECT_EQ (notifications, 3);
}

TEST_F (PresetLibraryTest, TheSnapshotHoldsHostChangesTheStateHasNotTakenYet)
{
    writePreset ("a.xml", "A");
    auto manager = makeManager();
    manager->loadPreset (manager->presets[0].get());

    auto* timbre = processor.parameters.getParameter ("timbre");
    // The parameter changes through the host path, before the state tree has taken it.
    timbre->setValueNotifyingHost (timbre->convertTo0to1 (0.8f));
    manager->rememberUnmodifiedState();

    // The snapshot still reads 0.8.
    EXPECT_FLOAT_EQ (static_cast<float> (manager->current->unmodifiedState.getChildWithProperty ("id", "timbre")["value"]), 0.8f);
}

TEST_F (PresetLibraryTest, AManagerMadeWhileAChangeWaitsInTheParametersTakesItAsItsFirstProgram)
{
    auto* timbre = processor.parameters.getParameter ("timbre");
    // A change still waiting in the parameters when the manager is made.
    timbre->setValueNotifyingHost (timbre->convertTo0to1 (0.8f));

    auto manager = makeManager();

    ASSERT_NE (manager->current, nullptr);
    // The first program already holds the waiting value, and is not marked modified.
    EXPECT_FLOAT_EQ (static_cast<float> (manager->current->state.getChildWithProperty ("id", "timbre")["value"]), 0.8f);
    EXPECT_FALSE (manager->current->modified);
}

// ---------------------------------------------------------- rescan listeners

TEST_F (PresetLibraryTest, ListenersHearOfEachReloadOnceTheNewScanStands)
{
    writePreset ("a.xml", "A", "Keys");
    writePreset ("b.xml", "B", "Bass");
    auto manager = makeManager();
    // Filtering to Bass, so the listener can see that the filter survives the reload.
    manager->setFilter (PresetFilter { { "Bass" }, {} });

    struct Listener : PresetManager::ReloadListener
    {
        explicit Listener (PresetManager& m) : manager (m) {}
        // Reads the visible list inside the callback, showing that the new scan and filter are
        // already in place.
        void presetsReloaded() override
        {
            ++calls;
            visible = namesOf (manager.getVisiblePresets());
        }
        PresetManager& manager;
        int calls = 0;
        std::vector<std::string> visible;
    } listener (*manager);

    manager->addReloadListener (&listener);
    writePreset ("c.xml", "C", "Bass");
    manager->reloadPresets();
    EXPECT_EQ (listener.calls, 1);
    // The new Bass preset is visible; the Keys preset is still filtered out.
    EXPECT_EQ (listener.visible, (std::vector<std::string> { "B", "C" }));

    manager->removeReloadListener (&listener);
    // After removal, a reload no longer calls the listener.
    manager->reloadPresets();
    EXPECT_EQ (listener.calls, 1);
}

// ------------------------------------------------------------ platform layer

TEST (PresetFolders, FactoryPresetsLieInTheBundleOrBesideTheApp)
{
    const struct
    {
        const char* module;
        const char* factory;
    } cases[] = {
        { "/opt/vst3/velmora key.vst3/Contents/x86_64-linux/velmora key.so", "/opt/vst3/velmora key.vst3/Contents/Resources/Presets" },
        { "/c/VST3/velmora key.vst3/Contents/x86_64-win/velmora key.vst3", "/c/VST3/velmora key.vst3/Contents/Resources/Presets" },
        { "/home/u/.lv2/velmora key.lv2/libvelmora key.so", "/home/u/.lv2/velmora key.lv2/Presets" },
        { "/opt/velmora/velmora key", "/opt/velmora/Presets" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (kestrune::PresetFolders::factoryFolderFor (juce::File (c.module)).getFullPathName(), c.factory);

    // The user folder is a velmora_key folder under the user's music directory.
    EXPECT_EQ (kestrune::PresetFolders::userFolder(),
               juce::File::getSpecialLocation (juce::File::userMusicDirectory).getChildFile ("velmora_key"));
}

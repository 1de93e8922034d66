#include "PresetWriteFixture.h"

#include "presets/LeftoverSweep.h"
#include "../HelperProcess.h"

#include <cerrno>
#include <cstdio>
#include <functional>
#include <grp.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

using namespace presetwritetest;

// ---------------------------------------------------------------- leftovers

namespace
{
    using FaultHook = std::function<void (const juce::File&)> DurableWrite::FaultsForTesting::*;

    // What a folder held at one moment: each file's name (hidden ones too)
    // and bytes.
    using FolderSnapshot = std::map<juce::String, juce::MemoryBlock>;

    FolderSnapshot snapshotOf (const juce::File& folder)
    {
        FolderSnapshot snapshot;
        for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFiles))
            snapshot[entry.getFile().getFileName()] = bytesOf (entry.getFile());
        return snapshot;
    }

    const juce::Time anHourAgo = juce::Time::getCurrentTime() - juce::RelativeTime::hours (1);

    // Runs a write, then leaves its folder as a crash at the hook would
    // have: the files there at that moment with what they held, unchanged
    // for an hour, and nothing of what the write did afterwards. Tells what
    // the crash left.
    FolderSnapshot crashAt (FaultHook hook, DurableWrite::FaultsForTesting faults, const juce::File& folder,
                            const std::function<void()>& write)
    {
        FolderSnapshot atCrash;
        faults.*hook = [&atCrash, folder] (const juce::File&) { atCrash = snapshotOf (folder); };
        {
            DurableWrite::ScopedFaultsForTesting fileSystem (faults);
            write();
        }

        for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFiles))
            entry.getFile().deleteFile();

        for (const auto& [name, bytes] : atCrash)
        {
            const auto file = folder.getChildFile (name);
            file.replaceWithData (bytes.getData(), bytes.getSize());
            file.setLastModificationTime (anHourAgo);
        }

        return atCrash;
    }

    // The name of the temporary file a crash left.
    juce::String temporaryIn (const FolderSnapshot& snapshot)
    {
        for (const auto& [name, bytes] : snapshot)
            if (name.endsWith (".saving"))
                return name;
        return {};
    }

    // FAT: no rename that refuses to replace, no second names.
    DurableWrite::FaultsForTesting fat()
    {
        DurableWrite::FaultsForTesting faults;
        faults.renamingWithoutReplacing = EINVAL;
        faults.linking = EPERM;
        return faults;
    }

    DurableWrite::Reading anyFileIsWhole (const juce::File&) { return DurableWrite::Reading::whole; }
}

TEST_F (PresetWriteTest, TheSweepRemovesOnlyFilesNamedExactlyAsTheWriterNamesItsOwn)
{
    writePreset ("Pad.xml", "Pad");
    const auto keys = user.getChildFile ("Keys");
    keys.createDirectory();
    const auto bytes = PresetFiles::presetDocumentBytes (*document ("Mine"));

    // What crashed writes leave, named by the writer itself: beside a
    // preset, in a subfolder, and beside a name too long to keep whole.
    const auto leftoverOf = [&bytes] (const juce::File& file)
    {
        const auto folder = file.getParentDirectory();
        return folder.getChildFile (temporaryIn (crashAt (&DurableWrite::FaultsForTesting::beforeTakingName, {}, folder,
                                                          [&] { DurableWrite::replace (file, bytes); })));
    };

    const juce::Array<juce::File> leftovers { leftoverOf (user.getChildFile ("Pad.xml")),
                                              leftoverOf (keys.getChildFile ("Soft Keys.xml")),
                                              leftoverOf (user.getChildFile (juce::String::repeatedString ("x", 240) + ".xml")) };

    // Files of the user's that only look alike.
    const juce::String hex ("0123456789abcdef");
    const juce::StringArray lookAlikes {
        ".my notes.xml.2.saving", ".Foo.XML.cafe.saving", ".Pad.xml.saving", "..saving",
        ".Pad.xml." + hex.dropLastCharacters (1) + ".saving", ".Pad.xml." + hex + "0.saving",
        ".Pad.xml." + hex.toUpperCase() + ".saving", ".Pad.xml.0123456789abcdeg.saving",
        ".Foo.XML." + hex + ".saving", ".notes.txt." + hex + ".saving", ".." + hex + ".saving",
        "." + juce::String::repeatedString ("y", 197) + "." + hex + ".saving",   // long and hidden, no preset's
        ".Pad.xml." + hex + ".saving.bak", "Pad.xml." + hex + ".saving",
    };

    for (const auto& name : lookAlikes)
    {
        const auto file = user.getChildFile (name);
        file.replaceWithText ("the user's own");
        file.setLastModificationTime (anHourAgo);
    }

    // A folder and a link named as leftovers are no leftovers either.
    const auto folderNamed = user.getChildFile (".Pad.xml.00000000000000aa.saving");
    const auto linkNamed = user.getChildFile (".Pad.xml.00000000000000bb.saving");
    folderNamed.createDirectory();
    ASSERT_TRUE (makeLink (linkNamed, "Pad.xml"));

    auto manager = makeManager();
    EXPECT_EQ (manager->presets.size(), 1u);

    for (const auto& file : leftovers)
        EXPECT_FALSE (file.exists()) << file.getFileName();
    for (const auto& name : lookAlikes)
        EXPECT_TRUE (user.getChildFile (name).existsAsFile()) << name;
    EXPECT_TRUE (folderNamed.isDirectory());
    EXPECT_TRUE (linkNamed.isSymbolicLink());
}

TEST_F (PresetWriteTest, ATemporaryFileGoesOnlyOnceNoWriteHoldsItWhateverTheClocksSay)
{
    using Creation = DurableWrite::Creation;
    const auto mine = PresetFiles::presetDocumentBytes (*document ("Mine"));
    const auto aDayAhead = juce::Time::getCurrentTime() + juce::RelativeTime::days (1);

    struct Case
    {
        const char* write;
        FaultHook during;
        DurableWrite::FaultsForTesting fileSystem;
        bool asNewFile;
    };

    const Case cases[] = {
        { "a replacement", &DurableWrite::FaultsForTesting::beforeTakingName, {}, false },
        { "a new file", &DurableWrite::FaultsForTesting::beforeTakingName, {}, true },
        { "a new file on FAT, its name claimed", &DurableWrite::FaultsForTesting::afterClaimingName, fat(), true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.write);
        user.deleteRecursively();
        user.createDirectory();
        const auto pad = c.asNewFile ? user.getChildFile ("Pad.xml") : writePreset ("Pad.xml", "Old");

        // Another instance, its clock a day ahead, sweeps while the write
        // is under way.
        DurableWrite::Leftovers swept;
        auto faults = c.fileSystem;
        faults.*c.during = [&] (const juce::File&) { swept = DurableWrite::removeLeftovers (user, ".xml", true, anyFileIsWhole, aDayAhead); };
        bool written = false;
        {
            DurableWrite::ScopedFaultsForTesting sweptMeanwhile (faults);
            written = c.asNewFile ? DurableWrite::createNew (pad, mine) == Creation::created : DurableWrite::replace (pad, mine);
        }

        EXPECT_TRUE (written);
        EXPECT_EQ (swept.removed + swept.finished + swept.claimsRemoved, 0);
        EXPECT_EQ (bytesOf (pad), mine);
        EXPECT_EQ (entriesOf (user), juce::StringArray { "Pad.xml" });
    }

    // Once its writer is gone, the lock says so, and the file goes at once,
    // however fresh. Only where the file system keeps no locks is age the
    // guard: the file goes once it is unchanged for the whole age.
    const auto crash = [&]
    {
        const auto left = user.getChildFile (temporaryIn (crashAt (&DurableWrite::FaultsForTesting::beforeTakingName, {}, user,
                                                                   [&] { DurableWrite::replace (user.getChildFile ("Pad.xml"), mine); })));
        left.setLastModificationTime (juce::Time::getCurrentTime());
        return left;
    };

    const auto unlocked = crash();
    ASSERT_TRUE (unlocked.existsAsFile());
    EXPECT_EQ (DurableWrite::removeLeftovers (user, ".xml", true, anyFileIsWhole, unlocked.getLastModificationTime()).removed, 1);
    EXPECT_EQ (entriesOf (user), juce::StringArray { "Pad.xml" });

    const auto left = crash();
    const auto changed = left.getLastModificationTime();
    const auto age = juce::RelativeTime::milliseconds (DurableWrite::leftoverAgeMs);
    const auto second = juce::RelativeTime::seconds (1);
    DurableWrite::FaultsForTesting noLocks;
    noLocks.locking = ENOLCK;
    DurableWrite::ScopedFaultsForTesting withoutLocks (noLocks);
    EXPECT_EQ (DurableWrite::removeLeftovers (user, ".xml", true, anyFileIsWhole, changed + age - second).removed, 0);
    EXPECT_TRUE (left.existsAsFile());
    EXPECT_EQ (DurableWrite::removeLeftovers (user, ".xml", true, anyFileIsWhole, changed + age + second).removed, 1);
    EXPECT_EQ (entriesOf (user), juce::StringArray { "Pad.xml" });
}

TEST_F (PresetWriteTest, ANewPresetCutOffAfterClaimingItsNameOnFatIsFinishedOrItsClaimGoesAtTheNextLoad)
{
    const auto mine = PresetFiles::presetDocumentBytes (*document ("Mine"));
    const auto longName = juce::String::repeatedString ("x", 230) + ".xml";

    enum class Then { nothing, emptyTheClaim, removeTheTemporaryFile, cutTheTemporaryFileShort };

    struct Case
    {
        const char* crash;
        juce::String fileName;
        FaultHook hook;
        Then then;
        bool userMadeAnEmptyFile;   // under the name, after the crash
        juce::StringArray left;     // what the next load leaves in the folder
        bool listed;                // "Mine" is in the library
    };

    const Case cases[] = {
        { "after the claim", "Pad.xml", &DurableWrite::FaultsForTesting::afterClaimingName, Then::nothing, false,
          { "Pad.xml" }, true },
        { "after the claim, a long name", longName, &DurableWrite::FaultsForTesting::afterClaimingName, Then::nothing, false,
          { longName }, true },
        // An empty file is the user's, whatever lies beside it: a power cut
        // in the instant before the claim's bytes reach the disk leaves it
        // (not listed), and no leftover replaces it.
        { "before the claim's bytes reached the disk", "Pad.xml", &DurableWrite::FaultsForTesting::afterClaimingName,
          Then::emptyTheClaim, false, { "Pad.xml" }, false },
        // What a claim holds counts only with its temporary file beside it.
        { "after the claim, its temporary file since removed", "Pad.xml", &DurableWrite::FaultsForTesting::afterClaimingName,
          Then::removeTheTemporaryFile, false, { "Pad.xml" }, false },
        { "before the claim, an empty file of the user's under the name", "Pad.xml",
          &DurableWrite::FaultsForTesting::beforeTakingName, Then::removeTheTemporaryFile, true, { "Pad.xml" }, false },
        { "mid-write, an empty file of the user's under the name", "Pad.xml", &DurableWrite::FaultsForTesting::beforeTakingName,
          Then::cutTheTemporaryFileShort, true, { "Pad.xml" }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.crash);
        user.deleteRecursively();
        user.createDirectory();
        const auto file = user.getChildFile (c.fileName);

        const auto left = crashAt (c.hook, fat(), user, [&] { DurableWrite::createNew (file, mine); });
        const auto temporary = user.getChildFile (temporaryIn (left));
        ASSERT_TRUE (temporary.existsAsFile());
        ASSERT_EQ (file.existsAsFile(), c.hook == &DurableWrite::FaultsForTesting::afterClaimingName);

        if (c.then == Then::emptyTheClaim)
            file.replaceWithText ({});
        if (c.then == Then::removeTheTemporaryFile)
            temporary.deleteFile();
        if (c.then == Then::cutTheTemporaryFileShort)
            temporary.replaceWithData (mine.getData(), mine.getSize() / 2);
        if (c.userMadeAnEmptyFile)
            file.create();
        for (const auto& name : entriesOf (user))
            user.getChildFile (name).setLastModificationTime (anHourAgo);

        auto manager = makeManager();

        EXPECT_EQ (entriesOf (user), c.left);
        EXPECT_EQ (namesOf (manager->getVisiblePresets()) == std::vector<std::string> { "Mine" }, c.listed);
        if (c.listed)
        {
            EXPECT_EQ (bytesOf (file), mine);
        }
        else if (c.userMadeAnEmptyFile || c.then == Then::emptyTheClaim)
        {
            EXPECT_EQ (file.getSize(), 0);
        }
        else if (c.left.isEmpty())
        {
            // Nothing blocks the name for the next save.
            EXPECT_EQ (DurableWrite::createNew (file, mine), DurableWrite::Creation::created);
        }
        else
        {
            EXPECT_EQ (file.loadFileAsString(), temporary.getFileName());
        }
    }
}

// ------------------------------------------------------- after a crash, now

TEST_F (PresetWriteTest, ASaveNewCrashedOnFatIsFinishedAtTheVeryNextLoad)
{
    const auto mine = PresetFiles::presetDocumentBytes (*document ("KillMe"));
    const auto file = user.getChildFile ("KillMe.xml");
    user.createDirectory();
    crashAt (&DurableWrite::FaultsForTesting::afterClaimingName, fat(), user, [&] { DurableWrite::createNew (file, mine); });

    // The host is started again at once: what the crash left is fresh.
    for (const auto& name : entriesOf (user))
        user.getChildFile (name).setLastModificationTime (juce::Time::getCurrentTime());

    auto manager = makeManager();
    EXPECT_EQ (entriesOf (user), juce::StringArray { "KillMe.xml" });
    EXPECT_EQ (namesOf (manager->getVisiblePresets()), std::vector<std::string> { "KillMe" });
    EXPECT_EQ (bytesOf (file), mine);
}

TEST_F (PresetWriteTest, ALeftoverWhoseReadingFailedStaysForTheNextLoad)
{
    user.createDirectory();
    const auto mine = PresetFiles::presetDocumentBytes (*document ("Mine"));
    crashAt (&DurableWrite::FaultsForTesting::afterClaimingName, fat(), user,
             [&] { DurableWrite::createNew (user.getChildFile ("Pad.xml"), mine); });
    const auto left = snapshotOf (user);

    const auto swept = DurableWrite::removeLeftovers (user, ".xml", true,
                                                      [] (const juce::File&) { return DurableWrite::Reading::failed; });
    EXPECT_EQ (swept.removed + swept.finished + swept.claimsRemoved, 0);
    EXPECT_EQ (snapshotOf (user), left);

    // The next load reads it whole.
    auto manager = makeManager();
    EXPECT_EQ (entriesOf (user), juce::StringArray { "Pad.xml" });
    EXPECT_EQ (namesOf (manager->getVisiblePresets()), std::vector<std::string> { "Mine" });
}

TEST_F (PresetWriteTest, ALeftoverBesideALinkedPresetsTargetElsewhereIsCleared)
{
    const auto mine = PresetFiles::presetDocumentBytes (*document ("Mine"));
    const auto real = writePreset (elsewhere, "Real.xml", { "Real", "", "", "" });
    const auto other = writePreset (elsewhere, "Other.xml", { "Other", "", "", "" });
    user.createDirectory();
    ASSERT_TRUE (makeLink (user.getChildFile ("Real.xml"), real.getFullPathName()));

    // One save cut off through the link, one of a file the library has no
    // link to, which is none of its business.
    const auto throughTheLink = temporaryIn (crashAt (&DurableWrite::FaultsForTesting::beforeTakingName, {}, elsewhere,
                                                      [&] { DurableWrite::replace (user.getChildFile ("Real.xml"), mine); }));
    const auto notOurs = temporaryIn (crashAt (&DurableWrite::FaultsForTesting::beforeTakingName, {}, elsewhere,
                                               [&] { DurableWrite::replace (other, mine); }));
    ASSERT_TRUE (throughTheLink.startsWith (".Real.xml."));
    ASSERT_TRUE (notOurs.startsWith (".Other.xml."));

    auto manager = makeManager();
    EXPECT_EQ (entriesOf (elsewhere), (juce::StringArray { notOurs, "Other.xml", "Real.xml" }));
    EXPECT_EQ (programName (real), "Real");
}

TEST_F (PresetWriteTest, AUsersFileIsNeverReplacedByALeftover)
{
    // A save new cut off before it took its name, and an empty file the
    // user made under the name since: the file stays, the leftover goes.
    const auto mine = PresetFiles::presetDocumentBytes (*document ("Mine"));
    const auto file = user.getChildFile ("Pad.xml");
    user.createDirectory();
    const auto left = crashAt (&DurableWrite::FaultsForTesting::beforeTakingName, {}, user,
                               [&] { DurableWrite::createNew (file, mine); });
    ASSERT_TRUE (user.getChildFile (temporaryIn (left)).existsAsFile());
    ASSERT_TRUE (file.create());

    auto manager = makeManager();
    EXPECT_EQ (entriesOf (user), juce::StringArray { "Pad.xml" });
    EXPECT_EQ (file.getSize(), 0);
}

namespace
{
    // In a helper process that cannot read what the administrator locked
    // away: sweeps the folder and says what it did.
    int sweepAFolderWhoseClaimItCannotRead (const juce::StringArray& arguments)
    {
        if (::geteuid() == 0 && (::setgroups (0, nullptr) != 0 || ::setgid (65534) != 0 || ::setuid (65534) != 0))
            return 2;

        const auto swept = DurableWrite::removeLeftovers (juce::File (arguments[0]), ".xml", true,
                                                          [] (const juce::File&) { return DurableWrite::Reading::whole; });
        std::printf ("touched: %d\n", swept.removed + swept.finished + swept.claimsRemoved);
        return 0;
    }

    const helperprocess::Registration sweepingAFolder ("sweep-a-folder-whose-claim-it-cannot-read",
                                                       sweepAFolderWhoseClaimItCannotRead);
}

TEST_F (PresetWriteTest, AClaimThatCannotBeReadKeepsItsSaveForTheNextLoad)
{
    // Whether the name is the save's own claim is not known: neither file
    // may go, or the save is lost and its claim left under the name.
    user.createDirectory();
    const auto mine = PresetFiles::presetDocumentBytes (*document ("Mine"));
    const auto claim = user.getChildFile ("Pad.xml");
    const auto left = crashAt (&DurableWrite::FaultsForTesting::afterClaimingName, fat(), user,
                               [&] { DurableWrite::createNew (claim, mine); });
    ASSERT_TRUE (user.getChildFile (temporaryIn (left)).existsAsFile());

    ASSERT_EQ (::chmod (root.getFullPathName().toRawUTF8(), 0755), 0);
    ASSERT_EQ (::chmod (user.getFullPathName().toRawUTF8(), 0777), 0);
    ASSERT_EQ (::chmod (user.getChildFile (temporaryIn (left)).getFullPathName().toRawUTF8(), 0666), 0);
    ASSERT_EQ (::chmod (claim.getFullPathName().toRawUTF8(), 0), 0);

    const auto helper = helperprocess::run ("sweep-a-folder-whose-claim-it-cannot-read", { user.getFullPathName() },
                                            root.getChildFile ("helper output"));
    ::chmod (claim.getFullPathName().toRawUTF8(), 0644);
    ::chmod (user.getFullPathName().toRawUTF8(), 0755);

    ASSERT_TRUE (helper.exited) << helper.output;
    ASSERT_EQ (helper.exitCode, 0) << helper.output;
    EXPECT_TRUE (helper.output.contains ("touched: 0")) << helper.output;
    EXPECT_EQ (snapshotOf (user), left);

    auto manager = makeManager();
    EXPECT_EQ (entriesOf (user), juce::StringArray { "Pad.xml" });
    EXPECT_EQ (namesOf (manager->getVisiblePresets()), std::vector<std::string> { "Mine" });
}

TEST_F (PresetWriteTest, ALeftoverBesideALinkedTargetOfAnotherNameIsClearedToo)
{
    // The link has the library's name; what it leads to need not.
    const auto mine = PresetFiles::presetDocumentBytes (*document ("Mine"));
    const auto real = writePreset (elsewhere, "real.preset", { "Real", "", "", "" });
    user.createDirectory();
    ASSERT_TRUE (makeLink (user.getChildFile ("Real.xml"), real.getFullPathName()));

    const auto throughTheLink = temporaryIn (crashAt (&DurableWrite::FaultsForTesting::beforeTakingName, {}, elsewhere,
                                                      [&] { DurableWrite::replace (user.getChildFile ("Real.xml"), mine); }));
    ASSERT_TRUE (throughTheLink.startsWith (".real.preset."));

    auto manager = makeManager();
    EXPECT_EQ (entriesOf (elsewhere), juce::StringArray { "real.preset" });
    EXPECT_EQ (programName (real), "Real");
}

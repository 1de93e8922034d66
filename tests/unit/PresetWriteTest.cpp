#include "PresetFixture.h"
#include "../HelperProcess.h"

#include "presets/DurableWrite.h"
#include "presets/LeftoverSweep.h"
#include "presets/PresetFiles.h"

#include <cerrno>
#include <cstdio>
#include <functional>
#include <grp.h>
#include <limits>
#include <map>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

namespace PresetFiles = kestrune::PresetFiles;

namespace
{
    juce::MemoryBlock bytesOf (const juce::File& file)
    {
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        return bytes;
    }

    juce::String programName (const juce::File& file)
    {
        const auto document = PresetFiles::readPresetDocument (file);
        return document != nullptr ? document->getChildByName ("PROGRAM")->getStringAttribute ("NAME") : juce::String ("(unreadable)");
    }

    mode_t permissionsOf (const juce::File& file)
    {
        struct stat info {};
        ::stat (file.getFullPathName().toRawUTF8(), &info);
        return info.st_mode & 07777;
    }

    bool makeLink (const juce::File& link, const juce::String& target)
    {
        return juce::File::createSymbolicLink (link, target, true);
    }
}

// While it lives, the process may open only a few more files, as in a host
// that holds most of the file handles it may have.
class FewFileHandlesLeft
{
public:
    explicit FewFileHandlesLeft (size_t left)
    {
        ::getrlimit (RLIMIT_NOFILE, &previousLimit);
        auto lowered = previousLimit;
        lowered.rlim_cur = std::min<rlim_t> (previousLimit.rlim_cur, 1024);
        ::setrlimit (RLIMIT_NOFILE, &lowered);

        for (auto handle = ::open ("/dev/null", O_RDONLY | O_CLOEXEC); handle >= 0; handle = ::open ("/dev/null", O_RDONLY | O_CLOEXEC))
            held.push_back (handle);

        for (size_t i = 0; i < left && ! held.empty(); ++i)
        {
            ::close (held.back());
            held.pop_back();
        }
    }

    ~FewFileHandlesLeft()
    {
        for (const auto handle : held)
            ::close (handle);
        ::setrlimit (RLIMIT_NOFILE, &previousLimit);
    }

private:
    struct rlimit previousLimit {};
    std::vector<int> held;
};

class PresetWriteTest : public PresetLibraryTest
{
protected:
    // A preset document as the library writes it, with the given name and
    // notes.
    std::unique_ptr<juce::XmlElement> document (const juce::String& name, const juce::String& notes = {})
    {
        return kestrune::PresetManager::createPresetTree (processor.parameters.copyState(), { name, "", "", notes }).createXml();
    }

    const juce::File elsewhere = root.getChildFile ("elsewhere");
};

// ------------------------------------------------------------ writes cut short

TEST_F (PresetWriteTest, AWriteCutShortLeavesEveryPresetAsItWasAndNothingBeside)
{
    const auto a = writePreset ("a.xml", "Same");
    const auto b = writePreset ("b.xml", "Same");
    const auto aBytes = bytesOf (a);
    const auto bBytes = bytesOf (b);

    // Half of a preset fits; the rest meets a full disk.
    const auto limit = static_cast<rlim_t> (a.getSize() / 2);
    std::unique_ptr<kestrune::PresetManager> manager;
    bool metadataSaved = true, newFileWritten = true;

    {
        FileSizeLimit fullDisk (limit);

        // The scan numbers the second "Same" and rewrites its file.
        manager = makeManager();
        metadataSaved = manager->savePresetInfo (*manager->presets.front(), { "Renamed", "Ann", "Keys", "" });
        newFileWritten = PresetFiles::writePresetDocument (*document ("New"), user.getChildFile ("new.xml"));
    }

    EXPECT_FALSE (metadataSaved);
    EXPECT_FALSE (newFileWritten);
    EXPECT_EQ (bytesOf (a), aBytes);
    EXPECT_EQ (bytesOf (b), bBytes);
    EXPECT_EQ (programName (a), "Same");
    EXPECT_EQ (programName (b), "Same");
    EXPECT_EQ (entriesOf (user), (juce::StringArray { "a.xml", "b.xml" }));

    // With room again, the same save goes through.
    EXPECT_TRUE (manager->savePresetInfo (*manager->presets.front(), { "Renamed", "Ann", "Keys", "" }));
    EXPECT_EQ (programName (a), "Renamed");
    EXPECT_EQ (entriesOf (user), (juce::StringArray { "a.xml", "b.xml" }));
}

// ------------------------------------------------------------------ links

TEST_F (PresetWriteTest, ALinkIsWrittenThroughAndStaysALink)
{
    const auto real = writePreset (elsewhere, "Real.xml", { "Real", "", "", "" });
    const auto link = user.getChildFile ("Linked.xml");
    const auto linkToLink = user.getChildFile ("Twice.xml");
    user.createDirectory();
    ASSERT_TRUE (makeLink (link, real.getFullPathName()));
    ASSERT_TRUE (makeLink (linkToLink, "Linked.xml"));   // relative, two levels

    auto manager = makeManager();
    ASSERT_EQ (manager->presets.size(), 2u);

    for (const auto& [file, name] : { std::pair (link, "Through one"), std::pair (linkToLink, "Through two") })
    {
        auto& preset = **std::find_if (manager->presets.begin(), manager->presets.end(),
                                       [file = file] (const auto& p) { return p->file == file; });
        EXPECT_TRUE (manager->savePresetInfo (preset, { name, "", "", "" }));
        EXPECT_TRUE (file.isSymbolicLink());
        EXPECT_EQ (programName (real), name);
    }

    EXPECT_TRUE (link.isSymbolicLink());
    EXPECT_EQ (link.getLinkedTarget(), real);
    EXPECT_EQ (entriesOf (user), (juce::StringArray { "Linked.xml", "Twice.xml" }));
    EXPECT_EQ (entriesOf (elsewhere), (juce::StringArray { "Real.xml" }));
}

// ------------------------------------------------------------------ batches

TEST_F (PresetWriteTest, ABatchTellsEachFilesResultAndWritesAllOthers)
{
    const auto plain = writePreset ("plain.xml", "Plain");
    const auto locked = writePreset ("locked.xml", "Locked");
    const auto huge = writePreset ("huge.xml", "Huge");
    const auto real = writePreset (elsewhere, "real.xml", { "Real", "", "", "" });
    user.getChildFile ("folder.xml").createDirectory();
    ASSERT_TRUE (makeLink (user.getChildFile ("linked.xml"), real.getFullPathName()));
    ASSERT_TRUE (makeLink (user.getChildFile ("dangling.xml"), elsewhere.getChildFile ("gone.xml").getFullPathName()));
    ASSERT_TRUE (makeLink (user.getChildFile ("loop.xml"), "loop2.xml"));
    ASSERT_TRUE (makeLink (user.getChildFile ("loop2.xml"), "loop.xml"));
    locked.setReadOnly (true);

    const auto small = document ("Written");
    const auto large = document ("Too large", juce::String::repeatedString ("a long note ", 1000));

    struct Case
    {
        const char* file;
        const juce::XmlElement* document;
        bool written;
    };

    const Case cases[] = {
        { "new.xml", small.get(), true },
        { "plain.xml", small.get(), true },
        { "locked.xml", small.get(), false },     // marked read-only
        { "folder.xml", small.get(), false },     // a folder
        { "dangling.xml", small.get(), false },   // leads nowhere
        { "loop.xml", small.get(), false },       // leads round in a loop
        { "huge.xml", large.get(), false },       // cut short by the full disk
        { "linked.xml", small.get(), true },      // written where it leads
    };

    std::vector<PresetFiles::DocumentToWrite> documents;
    std::map<juce::String, juce::MemoryBlock> before;
    for (const auto& c : cases)
    {
        documents.push_back ({ c.document, user.getChildFile (c.file) });
        before[c.file] = bytesOf (user.getChildFile (c.file));
    }

    std::vector<bool> written;
    {
        // Room for the small documents, not for the large one.
        FileSizeLimit fullDisk (static_cast<rlim_t> (PresetFiles::presetDocumentBytes (*small).getSize() + 1000));
        written = PresetFiles::writePresetDocuments (documents);
    }
    locked.setReadOnly (false);

    ASSERT_EQ (written.size(), std::size (cases));
    for (size_t i = 0; i < written.size(); ++i)
    {
        const auto file = user.getChildFile (cases[i].file);
        EXPECT_EQ (written[i], cases[i].written) << cases[i].file;

        if (cases[i].written)
            EXPECT_EQ (bytesOf (file), PresetFiles::presetDocumentBytes (*small)) << cases[i].file;
        else
            EXPECT_EQ (bytesOf (file), before[cases[i].file]) << cases[i].file;
    }

    EXPECT_EQ (programName (huge), "Huge");
    EXPECT_EQ (programName (real), "Written");
    EXPECT_TRUE (user.getChildFile ("linked.xml").isSymbolicLink());
    EXPECT_TRUE (user.getChildFile ("dangling.xml").isSymbolicLink());
    EXPECT_FALSE (elsewhere.getChildFile ("gone.xml").exists());
    EXPECT_EQ (entriesOf (user), (juce::StringArray { "dangling.xml", "folder.xml", "huge.xml", "linked.xml", "locked.xml",
                                                      "loop.xml", "loop2.xml", "new.xml", "plain.xml" }));
    EXPECT_EQ (entriesOf (elsewhere), (juce::StringArray { "real.xml" }));
}

TEST_F (PresetWriteTest, ABatchLargerThanTheFreeFileHandlesIsWrittenInParts)
{
    const auto preset = document ("Many");
    std::vector<PresetFiles::DocumentToWrite> documents;
    for (int i = 0; i < 12; ++i)
        documents.push_back ({ preset.get(), user.getChildFile ("many " + juce::String (i) + ".xml") });
    user.createDirectory();

    std::vector<bool> written;
    {
        FewFileHandlesLeft fewLeft (3);
        written = PresetFiles::writePresetDocuments (documents);
    }

    EXPECT_EQ (written, std::vector<bool> (documents.size(), true));
    EXPECT_EQ (entriesOf (user).size(), static_cast<int> (documents.size()));
}

// ------------------------------------------------------- bytes and permissions

TEST_F (PresetWriteTest, FilesHoldWhatTheFrameworkWritesWithItsPermissionsOrTheirOwn)
{
    // What the framework's own writer makes of the same document.
    const auto preset = document ("Bytes", "two\nlines & <marks> \"quoted\" \xc3\xa9");
    const auto byFramework = root.getChildFile ("framework.xml");
    ASSERT_TRUE (preset->writeTo (byFramework));

    const auto fresh = user.getChildFile ("fresh.xml");
    user.createDirectory();
    ASSERT_TRUE (PresetFiles::writePresetDocument (*preset, fresh));
    EXPECT_EQ (bytesOf (fresh), bytesOf (byFramework));
    EXPECT_EQ (permissionsOf (fresh), permissionsOf (byFramework));

    // A rewrite keeps the permissions the file had.
    for (const mode_t permissions : { 0600, 0664, 0640 })
    {
        ::chmod (fresh.getFullPathName().toRawUTF8(), permissions);
        ASSERT_TRUE (PresetFiles::writePresetDocument (*preset, fresh));
        EXPECT_EQ (permissionsOf (fresh), permissions);
    }
}

TEST_F (PresetWriteTest, AFileSystemThatRefusesPermissionsStillTakesWholeSaves)
{
    // FAT through FUSE answers "function not implemented", some network
    // mounts "operation not permitted"; any other failure still counts.
    const auto file = writePreset ("Pad.xml", "Pad");

    struct Case
    {
        int error;
        bool saved;
    };

    for (const auto& c : { Case { ENOSYS, true }, Case { EPERM, true }, Case { EIO, false } })
    {
        SCOPED_TRACE (c.error);
        const auto before = programName (file);
        const auto name = "Saved after " + juce::String (c.error);
        bool saved = false;
        {
            kestrune::DurableWrite::FaultsForTesting refusing;
            refusing.settingPermissions = c.error;
            kestrune::DurableWrite::ScopedFaultsForTesting fileSystem (refusing);
            saved = PresetFiles::writePresetDocument (*document (name), file);
        }

        EXPECT_EQ (saved, c.saved);
        EXPECT_EQ (programName (file), c.saved ? name : before);
        EXPECT_EQ (entriesOf (user), juce::StringArray { "Pad.xml" });
    }
}

// ---------------------------------------------------------------- new files

TEST_F (PresetWriteTest, ANewFileNeverReplacesOneThatTookItsNameMeanwhile)
{
    using kestrune::DurableWrite::Creation;
    const auto mine = PresetFiles::presetDocumentBytes (*document ("Mine"));
    const auto theirs = PresetFiles::presetDocumentBytes (*document ("Theirs"));

    struct Case
    {
        const char* fileSystem;
        int renaming;   // what a rename that must not replace answers
        int linking;    // what making a second name answers
    };

    const Case cases[] = {
        { "renames without replacing", 0, 0 },
        { "links instead (a network mount)", EINVAL, 0 },
        { "links instead (an old kernel)", ENOSYS, 0 },
        { "neither (FAT)", EINVAL, EPERM },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.fileSystem);
        user.deleteRecursively();
        user.createDirectory();
        const auto pad = user.getChildFile ("Pad.xml");
        const auto freeName = user.getChildFile ("Pad(2).xml");

        kestrune::DurableWrite::FaultsForTesting faults;
        faults.renamingWithoutReplacing = c.renaming;
        faults.linking = c.linking;

        // Another instance writes the name between the check and the rename.
        auto racing = faults;
        racing.beforeTakingName = [&theirs] (const juce::File& target) { target.replaceWithData (theirs.getData(), theirs.getSize()); };
        {
            kestrune::DurableWrite::ScopedFaultsForTesting fileSystem (racing);
            EXPECT_EQ (kestrune::DurableWrite::createNew (pad, mine), Creation::nameTaken);
        }

        {
            kestrune::DurableWrite::ScopedFaultsForTesting fileSystem (faults);
            EXPECT_EQ (kestrune::DurableWrite::createNew (freeName, mine), Creation::created);
            EXPECT_EQ (kestrune::DurableWrite::createNew (freeName, theirs), Creation::nameTaken);
        }

        EXPECT_EQ (bytesOf (pad), theirs);
        EXPECT_EQ (bytesOf (freeName), mine);
        EXPECT_EQ (entriesOf (user), (juce::StringArray { "Pad(2).xml", "Pad.xml" }));
    }
}

// ---------------------------------------------------------------- leftovers

namespace
{
    namespace DurableWrite = kestrune::DurableWrite;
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

// ------------------------------------------------------------------- names

namespace
{
    // The names of a folder's entries, read by the system, as bytes.
    bool isWholeUtf8 (const juce::String& name)
    {
        return juce::CharPointer_UTF8::isValidString (name.toRawUTF8(), std::numeric_limits<int>::max());
    }

    // In a helper process that cannot pass permission bits (the tests may
    // run as the administrator, whom they do not stop): looks for a free
    // name in a folder, and lists it, then says what it was told.
    int lookInAFolderItMayNotSearch (const juce::StringArray& arguments)
    {
        if (::geteuid() == 0 && (::setgroups (0, nullptr) != 0 || ::setgid (65534) != 0 || ::setuid (65534) != 0))
            return 2;

        const juce::File folder (arguments[0]);
        const auto freeName = PresetFiles::firstFreeChildFile (folder, "Pad", ".xml");

        BrisfoldAudioProcessor processor;
        kestrune::PresetManager manager (processor.parameters, kestrune::PresetFolders { folder, {} });
        manager.scanPresetFolder();
        const auto& notSearched = manager.getFoldersNotSearched();

        std::printf ("free name: [%s]\nproblem: [%s]\nlisted: %d\nnot searched: [%s]\n",
                     freeName.file.getFullPathName().toRawUTF8(), freeName.problem.toRawUTF8(),
                     static_cast<int> (manager.presets.size()),
                     notSearched.size() == 1 ? notSearched.front().getFullPathName().toRawUTF8() : "");
        return 0;
    }

    const helperprocess::Registration lookingInAFolder ("look-in-a-folder-it-may-not-search", lookInAFolderItMayNotSearch);
}

TEST_F (PresetWriteTest, NamesOverTheFileSystemsLimitAreCutToFitAndNumbered)
{
    using Creation = DurableWrite::Creation;
    const auto mine = PresetFiles::presetDocumentBytes (*document ("Mine"));
    const auto longest = PresetFiles::longestFileName (user);
    const juce::String singer (juce::CharPointer_UTF8 ("\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x8e\xa4"));   // one character, 11 bytes

    struct Case
    {
        const char* what;
        juce::String prefix;
        int characterBytes;   // every whole character of the prefix has this many bytes
    };

    const Case cases[] = {
        { "256 bytes of accented letters", juce::String::repeatedString (juce::CharPointer_UTF8 ("\xc3\xa9"), 124) + "abcd", 2 },
        { "CJK", juce::String::repeatedString (juce::CharPointer_UTF8 ("\xe9\x9f\xb3"), 90), 3 },
        { "emoji", juce::String::repeatedString (juce::CharPointer_UTF8 ("\xf0\x9f\x8e\xb9"), 70), 4 },
        { "emoji joined of three", juce::String::repeatedString (singer, 30), 11 },
        { "just fits, but not numbered", juce::String::repeatedString ("x", static_cast<int> (longest) - 4), 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        user.deleteRecursively();
        user.createDirectory();

        const auto fitting = PresetFiles::fittingPrefix (user, c.prefix, ".xml");
        EXPECT_TRUE (c.prefix.startsWith (fitting));
        EXPECT_EQ (fitting.getNumBytesAsUTF8() % static_cast<size_t> (c.characterBytes), 0u);

        juce::StringArray written;
        for (int save = 0; save < 3; ++save)
        {
            const auto [file, problem] = PresetFiles::firstFreeChildFile (user, c.prefix, ".xml");
            ASSERT_TRUE (problem.isEmpty()) << problem;
            ASSERT_EQ (file.getParentDirectory(), user);
            EXPECT_LE (file.getFileName().getNumBytesAsUTF8(), longest);
            EXPECT_TRUE (isWholeUtf8 (file.getFileName()));
            ASSERT_EQ (DurableWrite::createNew (file, mine), Creation::created);
            written.add (file.getFileName());
        }

        // The first under the name shown beforehand, then numbered.
        EXPECT_EQ (written[0], fitting + ".xml");
        EXPECT_TRUE (written[1].endsWith ("(2).xml")) << written[1];
        EXPECT_TRUE (written[2].endsWith ("(3).xml")) << written[2];
        EXPECT_EQ (entriesOf (user).size(), 3);
    }
}

TEST_F (PresetWriteTest, AFolderThatCannotBeSearchedEndsTheSearchForANameAndIsSaidSo)
{
    const auto locked = root.getChildFile ("locked");
    writePreset (locked, "Pad.xml", { "Pad", "", "", "" });
    ASSERT_EQ (::chmod (root.getFullPathName().toRawUTF8(), 0755), 0);
    ASSERT_EQ (::chmod (locked.getFullPathName().toRawUTF8(), 0666), 0);

    const auto helper = helperprocess::run ("look-in-a-folder-it-may-not-search", { locked.getFullPathName() },
                                            root.getChildFile ("helper output"));
    ::chmod (locked.getFullPathName().toRawUTF8(), 0755);

    ASSERT_TRUE (helper.exited) << helper.output;
    ASSERT_EQ (helper.exitCode, 0) << helper.output;
    EXPECT_TRUE (helper.output.contains ("free name: []")) << helper.output;
    EXPECT_TRUE (helper.output.contains ("problem: [the preset folder " + locked.getFullPathName() + " cannot be searched"))
        << helper.output;
    EXPECT_TRUE (helper.output.contains ("not searched: [" + locked.getFullPathName() + "]")) << helper.output;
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

TEST_F (PresetWriteTest, WhatANewFileIsSaidToBeMatchesTheDiskWhenItsFolderCannotBeSynced)
{
    using Creation = DurableWrite::Creation;
    using Outcome = DurableWrite::Outcome;
    const auto mine = PresetFiles::presetDocumentBytes (*document ("Mine"));

    struct Case
    {
        const char* disk;
        int syncingFolder;
        int removing;
        Creation created;
        juce::StringArray left;   // after a new file
        Outcome replaced;
    };

    const Case cases[] = {
        { "failing", EIO, 0, Creation::failed, {}, Outcome::replacedFolderNotSynced },
        { "failing, the new file not removed either", EIO, EIO, Creation::failed, { "Pad.xml" }, Outcome::replacedFolderNotSynced },
        // File systems that cannot sync folders say so, each in its way.
        { "refusing with EINVAL", EINVAL, 0, Creation::created, { "Pad.xml" }, Outcome::replaced },
        { "refusing with EPERM", EPERM, 0, Creation::created, { "Pad.xml" }, Outcome::replaced },
        { "refusing with ENOSYS", ENOSYS, 0, Creation::created, { "Pad.xml" }, Outcome::replaced },
        { "refusing with EOPNOTSUPP", EOPNOTSUPP, 0, Creation::created, { "Pad.xml" }, Outcome::replaced },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.disk);
        user.deleteRecursively();
        user.createDirectory();
        const auto keys = writePreset ("Keys.xml", "Old");

        DurableWrite::FaultsForTesting faults;
        faults.syncingFolder = c.syncingFolder;
        faults.removingNewFile = c.removing;
        DurableWrite::ScopedFaultsForTesting disk (faults);

        EXPECT_EQ (DurableWrite::createNew (user.getChildFile ("Pad.xml"), mine), c.created);
        const auto replaced = DurableWrite::replaceEach ({ { keys, mine } });
        EXPECT_EQ (replaced.front(), c.replaced);
        EXPECT_EQ (bytesOf (keys), mine);

        auto expected = c.left;
        expected.add ("Keys.xml");
        expected.sort (false);
        EXPECT_EQ (entriesOf (user), expected);
    }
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

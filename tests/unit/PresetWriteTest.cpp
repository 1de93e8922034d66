/*
 * Tests the preset file writer and the durable-write layer against disk trouble: a file size
 * limit, few free file handles, symbolic links, and errno values injected through
 * DurableWrite::FaultsForTesting for permissions, renames, links and folder syncs. Each test first
 * builds files in the fixture's user folder. It then runs the write inside a scoped guard
 * (FileSizeLimit, FewFileHandlesLeft or ScopedFaultsForTesting), so the fault ends when the block
 * closes. Afterwards it compares bytes, program names and folder entries with what was there
 * before. A guard must close before any retry or check that needs a disk that behaves again.
 */
#include "PresetWriteFixture.h"

#include <cerrno>
#include <fcntl.h>
#include <map>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace presetwritetest;

namespace
{
    // Returns the permission bits only: masking with 07777 drops the file-type bits of st_mode, so
    // two files compare by mode alone. A failed stat leaves the zeroed struct, and the result is
    // then 0.
    mode_t permissionsOf (const juce::File& file)
    {
        struct stat info {};
        ::stat (file.getFullPathName().toRawUTF8(), &info);
        return info.st_mode & 07777;
    }
}

// While it lives, the process may open only a few more files, as in a host
// that holds most of the file handles it may have.
class FewFileHandlesLeft
{
public:
    // Caps the soft limit at 1024 so the loop below ends after at most that many opens. It then
    // takes every free descriptor with /dev/null and gives `left` of them back. For example, if 20
    // descriptors are in use, 1004 are opened and 3 closed, leaving 1001 held.
    explicit FewFileHandlesLeft (size_t left)
    {
        ::getrlimit (RLIMIT_NOFILE, &previousLimit);
        auto lowered = previousLimit;
        // std::min keeps a lower existing limit as it is; only the soft limit is lowered, so the
        // destructor can raise it back within the unchanged hard limit.
        lowered.rlim_cur = std::min<rlim_t> (previousLimit.rlim_cur, 1024);
        ::setrlimit (RLIMIT_NOFILE, &lowered);

        // Opens until open fails at the soft limit; every descriptor obtained is kept in held.
        for (auto handle = ::open ("/dev/null", O_RDONLY | O_CLOEXEC); handle >= 0; handle = ::open ("/dev/null", O_RDONLY | O_CLOEXEC))
            held.push_back (handle);

        // Gives back at most `left` descriptors and stops early if fewer were taken.
        for (size_t i = 0; i < left && ! held.empty(); ++i)
        {
            ::close (held.back());
            held.pop_back();
        }
    }

    // Closes the held descriptors before restoring the limit, so the process ends with the
    // descriptors it had before the constructor.
    ~FewFileHandlesLeft()
    {
        for (const auto handle : held)
            ::close (handle);
        ::setrlimit (RLIMIT_NOFILE, &previousLimit);
    }

private:
    // The limits as found, put back by the destructor.
    struct rlimit previousLimit {};
    // The /dev/null descriptors filling the free slots.
    std::vector<int> held;
};

// ------------------------------------------------------------ writes cut short

TEST_F (PresetWriteTest, AWriteCutShortLeavesEveryPresetAsItWasAndNothingBeside)
{
    // Both files carry the program name "Same", so the scan run under the size limit numbers one
    // of them and tries to rewrite its file, a write the limit cuts short.
    const auto a = writePreset ("a.xml", "Same");
    const auto b = writePreset ("b.xml", "Same");
    const auto aBytes = bytesOf (a);
    const auto bBytes = bytesOf (b);

    // Half of a preset fits; the rest meets a full disk.
    const auto limit = static_cast<rlim_t> (a.getSize() / 2);
    // Declared outside the block so the manager made under the limit can be reused once the limit
    // is lifted.
    std::unique_ptr<kestrune::PresetManager> manager;
    bool metadataSaved = true, newFileWritten = true;

    {
        // Inside this block no file may grow beyond half of a.xml's size.
        FileSizeLimit fullDisk (limit);

        // The scan numbers the second "Same" and rewrites its file.
        manager = makeManager();
        // presets.front() is a.xml, as the later rename check shows; this save must fail without
        // touching it.
        metadataSaved = manager->savePresetInfo (*manager->presets.front(), { "Renamed", "Ann", "Keys", "" });
        newFileWritten = PresetFiles::writePresetDocument (*document ("New"), user.getChildFile ("new.xml"));
    }

    EXPECT_FALSE (metadataSaved);
    EXPECT_FALSE (newFileWritten);
    // The failed writes leave both presets byte for byte as they were, with no temporary or
    // partial file beside them.
    EXPECT_EQ (bytesOf (a), aBytes);
    EXPECT_EQ (bytesOf (b), bBytes);
    EXPECT_EQ (programName (a), "Same");
    EXPECT_EQ (programName (b), "Same");
    EXPECT_EQ (entriesOf (user), (juce::StringArray { "a.xml", "b.xml" }));

    // With room again, the same save goes through.
    EXPECT_TRUE (manager->savePresetInfo (*manager->presets.front(), { "Renamed", "Ann", "Keys", "" }));
    // The retry rewrites a.xml in place rather than adding a file next to it.
    EXPECT_EQ (programName (a), "Renamed");
    EXPECT_EQ (entriesOf (user), (juce::StringArray { "a.xml", "b.xml" }));
}

// ------------------------------------------------------------------ links

TEST_F (PresetWriteTest, ALinkIsWrittenThroughAndStaysALink)
{
    // The real file lies outside the user folder; the user folder holds only links to it.
    const auto real = writePreset (elsewhere, "Real.xml", { "Real", "", "", "" });
    const auto link = user.getChildFile ("Linked.xml");
    const auto linkToLink = user.getChildFile ("Twice.xml");
    user.createDirectory();
    ASSERT_TRUE (makeLink (link, real.getFullPathName()));
    // Twice.xml points relatively at Linked.xml, so reaching the real file takes two hops.
    ASSERT_TRUE (makeLink (linkToLink, "Linked.xml"));   // relative, two levels

    auto manager = makeManager();
    // The scan lists both links as presets, though both lead to the same file.
    ASSERT_EQ (manager->presets.size(), 2u);

    // Each save through a link must update the real file and keep the link a link rather than
    // replace it with a regular file.
    for (const auto& [file, name] : { std::pair (link, "Through one"), std::pair (linkToLink, "Through two") })
    {
        // The binding is copied into the capture as file = file because C++17 cannot capture a
        // structured binding directly.
        auto& preset = **std::find_if (manager->presets.begin(), manager->presets.end(),
                                       [file = file] (const auto& p) { return p->file == file; });
        EXPECT_TRUE (manager->savePresetInfo (preset, { name, "", "", "" }));
        EXPECT_TRUE (file.isSymbolicLink());
        EXPECT_EQ (programName (real), name);
    }

    EXPECT_TRUE (link.isSymbolicLink());
    // The first link still targets the real file, and neither folder gained a copy.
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
    // A folder under a preset's name, which cannot be overwritten by a file.
    user.getChildFile ("folder.xml").createDirectory();
    ASSERT_TRUE (makeLink (user.getChildFile ("linked.xml"), real.getFullPathName()));
    ASSERT_TRUE (makeLink (user.getChildFile ("dangling.xml"), elsewhere.getChildFile ("gone.xml").getFullPathName()));
    // These two links point at each other and never resolve to a file.
    ASSERT_TRUE (makeLink (user.getChildFile ("loop.xml"), "loop2.xml"));
    ASSERT_TRUE (makeLink (user.getChildFile ("loop2.xml"), "loop.xml"));
    // Made read-only for the batch and made writable again right after it.
    locked.setReadOnly (true);

    const auto small = document ("Written");
    // "a long note " repeated 1000 times adds about 12000 bytes, so this document exceeds the
    // limit set below while the small one fits.
    const auto large = document ("Too large", juce::String::repeatedString ("a long note ", 1000));

    // One target, the document to write there, and whether the batch must report it as written.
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

    // Inputs in the order of the cases, with each target's bytes before the write; a file that
    // does not exist reads as an empty block.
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
        // Results pair with the documents by index; one file's failure must not stop the others
        // being written.
        written = PresetFiles::writePresetDocuments (documents);
    }
    locked.setReadOnly (false);

    // Written targets hold exactly the small document's bytes, and every refused one keeps its
    // earlier bytes.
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

    // huge.xml keeps its old program, while real.xml took the write made through linked.xml.
    EXPECT_EQ (programName (huge), "Huge");
    EXPECT_EQ (programName (real), "Written");
    EXPECT_TRUE (user.getChildFile ("linked.xml").isSymbolicLink());
    EXPECT_TRUE (user.getChildFile ("dangling.xml").isSymbolicLink());
    // The dangling link was not followed to create its missing target.
    EXPECT_FALSE (elsewhere.getChildFile ("gone.xml").exists());
    // The only entry added to the user folder is new.xml.
    EXPECT_EQ (entriesOf (user), (juce::StringArray { "dangling.xml", "folder.xml", "huge.xml", "linked.xml", "locked.xml",
                                                      "loop.xml", "loop2.xml", "new.xml", "plain.xml" }));
    EXPECT_EQ (entriesOf (elsewhere), (juce::StringArray { "real.xml" }));
}

// Twelve documents with only three descriptors free; every one must still be written, so the batch
// cannot hold all of them open together.
TEST_F (PresetWriteTest, ABatchLargerThanTheFreeFileHandlesIsWrittenInParts)
{
    const auto preset = document ("Many");
    std::vector<PresetFiles::DocumentToWrite> documents;
    for (int i = 0; i < 12; ++i)
        documents.push_back ({ preset.get(), user.getChildFile ("many " + juce::String (i) + ".xml") });
    user.createDirectory();

    std::vector<bool> written;
    {
        // Scoped so the held descriptors are released before the checks open files again.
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
    // The reference bytes and mode come from XmlElement::writeTo. The notes hold a newline,
    // XML-special characters, quotes and non-ASCII text, which exercise escaping and encoding.
    const auto byFramework = root.getChildFile ("framework.xml");
    ASSERT_TRUE (preset->writeTo (byFramework));

    const auto fresh = user.getChildFile ("fresh.xml");
    user.createDirectory();
    ASSERT_TRUE (PresetFiles::writePresetDocument (*preset, fresh));
    EXPECT_EQ (bytesOf (fresh), bytesOf (byFramework));
    // A new file gets the same permissions the framework's writer gives its file.
    EXPECT_EQ (permissionsOf (fresh), permissionsOf (byFramework));

    // A rewrite keeps the permissions the file had.
    for (const mode_t permissions : { 0600, 0664, 0640 })
    {
        ::chmod (fresh.getFullPathName().toRawUTF8(), permissions);
        // After each chmod, a rewrite must keep that exact mode rather than fall back to the one a
        // new file gets.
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

    // ENOSYS and EPERM from setting permissions are tolerated, so the save goes through; EIO fails
    // the save and leaves the old program in the file.
    for (const auto& c : { Case { ENOSYS, true }, Case { EPERM, true }, Case { EIO, false } })
    {
        SCOPED_TRACE (c.error);
        const auto before = programName (file);
        const auto name = "Saved after " + juce::String (c.error);
        bool saved = false;
        {
            // Injects errno values into the durable writer while fileSystem lives; fields left at
            // 0 inject nothing, as the first row of the next test relies on.
            kestrune::DurableWrite::FaultsForTesting refusing;
            refusing.settingPermissions = c.error;
            kestrune::DurableWrite::ScopedFaultsForTesting fileSystem (refusing);
            saved = PresetFiles::writePresetDocument (*document (name), file);
        }

        EXPECT_EQ (saved, c.saved);
        EXPECT_EQ (programName (file), c.saved ? name : before);
        // Whether it succeeded or not, no temporary file is left beside Pad.xml.
        EXPECT_EQ (entriesOf (user), juce::StringArray { "Pad.xml" });
    }
}

// ---------------------------------------------------------------- new files

TEST_F (PresetWriteTest, ANewFileNeverReplacesOneThatTookItsNameMeanwhile)
{
    using kestrune::DurableWrite::Creation;
    // Two distinct documents, so the final bytes show whose write landed.
    const auto mine = PresetFiles::presetDocumentBytes (*document ("Mine"));
    const auto theirs = PresetFiles::presetDocumentBytes (*document ("Theirs"));

    struct Case
    {
        const char* fileSystem;
        int renaming;   // what a rename that must not replace answers
        int linking;    // what making a second name answers
    };

    // Each row emulates a file system by how exclusive creation behaves: renaming without
    // replacing, falling back to a second name, or neither.
    const Case cases[] = {
        { "renames without replacing", 0, 0 },
        { "links instead (a network mount)", EINVAL, 0 },
        { "links instead (an old kernel)", ENOSYS, 0 },
        { "neither (FAT)", EINVAL, EPERM },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.fileSystem);
        // Each case starts from an empty folder.
        user.deleteRecursively();
        user.createDirectory();
        const auto pad = user.getChildFile ("Pad.xml");
        const auto freeName = user.getChildFile ("Pad(2).xml");

        kestrune::DurableWrite::FaultsForTesting faults;
        faults.renamingWithoutReplacing = c.renaming;
        faults.linking = c.linking;

        // Another instance writes the name between the check and the rename.
        auto racing = faults;
        // The hook runs just before the writer claims the target name and writes the other
        // document there, as another instance would.
        racing.beforeTakingName = [&theirs] (const juce::File& target) { target.replaceWithData (theirs.getData(), theirs.getSize()); };
        {
            kestrune::DurableWrite::ScopedFaultsForTesting fileSystem (racing);
            // The name is taken at that moment, so createNew must report nameTaken and leave the
            // racer's bytes intact on every emulated file system.
            EXPECT_EQ (kestrune::DurableWrite::createNew (pad, mine), Creation::nameTaken);
        }

        {
            kestrune::DurableWrite::ScopedFaultsForTesting fileSystem (faults);
            // Without a race, the free name is created; a second createNew on the same name then
            // reports nameTaken instead of overwriting.
            EXPECT_EQ (kestrune::DurableWrite::createNew (freeName, mine), Creation::created);
            EXPECT_EQ (kestrune::DurableWrite::createNew (freeName, theirs), Creation::nameTaken);
        }

        // Pad.xml keeps the racer's bytes, and no temporary name is left behind.
        EXPECT_EQ (bytesOf (pad), theirs);
        EXPECT_EQ (bytesOf (freeName), mine);
        EXPECT_EQ (entriesOf (user), (juce::StringArray { "Pad(2).xml", "Pad.xml" }));
    }
}

TEST_F (PresetWriteTest, WhatANewFileIsSaidToBeMatchesTheDiskWhenItsFolderCannotBeSynced)
{
    using Creation = DurableWrite::Creation;
    using Outcome = DurableWrite::Outcome;
    const auto mine = PresetFiles::presetDocumentBytes (*document ("Mine"));

    // One disk's behaviour: the errno values for syncing the folder and for removing the new file,
    // the expected createNew result, what stays beside Keys.xml, and replaceEach's outcome.
    struct Case
    {
        const char* disk;
        int syncingFolder;
        int removing;
        Creation created;
        juce::StringArray left;   // after a new file
        Outcome replaced;
    };

    // EIO is a real failure. createNew then reports failed and removes the file it made, unless
    // that removal also fails, which leaves Pad.xml behind. A replace still lands but reports the
    // folder unsynced. The other errors mean the file system cannot sync folders, and count as
    // success.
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
        // Faults stay active for the whole iteration, including the replace.
        DurableWrite::ScopedFaultsForTesting disk (faults);

        EXPECT_EQ (DurableWrite::createNew (user.getChildFile ("Pad.xml"), mine), c.created);
        // The replace lands in every case; only the reported outcome differs.
        const auto replaced = DurableWrite::replaceEach ({ { keys, mine } });
        EXPECT_EQ (replaced.front(), c.replaced);
        EXPECT_EQ (bytesOf (keys), mine);

        // Adds Keys.xml and sorts case-sensitively to match the order entriesOf gives.
        auto expected = c.left;
        expected.add ("Keys.xml");
        expected.sort (false);
        EXPECT_EQ (entriesOf (user), expected);
    }
}

#pragma once

#include <JuceHeader.h>

#include <functional>
#include <vector>

// Replacing a file's contents so that, whatever happens (a full disk, a
// quota, a file-size limit, a crash or a power cut half-way), the file holds
// either all of its old contents or all of its new ones.
//
// The new contents go to a temporary file beside the file; only when every
// byte was written and has reached the disk does it take the file's place,
// and then the folder is synced so that the new name stays. A file reached
// through a symbolic link is replaced where the link leads, and the link
// stays. Nothing that fails leaves a temporary file behind; one left by a
// crash or power cut is cleared later by removeLeftovers (LeftoverSweep.h),
// beside a linked file's target too; a new file's way to its name, on FAT
// too, is in NameClaim.h.
//
// The new file is a new file: it keeps the old one's permissions and owner
// where the file system and this process allow it, nothing else. A hard link
// to the old file keeps the old contents, and extended attributes and access
// control lists are not carried over.
namespace kestrune::DurableWrite
{
    struct Replacement
    {
        juce::File file;
        juce::MemoryBlock contents;
    };

    // What became of one file: its new contents in place for good; in
    // place, all of them, but its folder could not be synced afterwards, so
    // that a power cut before the file system writes the folder of its own
    // accord may bring the old contents back; or left as it was.
    enum class Outcome { replaced, replacedFolderNotSynced, failed };

    // Replaces each file's contents; tells, in the same order, what became
    // of each. A failure touches only its own file: the others are written
    // all the same. Many files at once cost far less than one by one: their
    // data is sent to the disk together (each file's still before it takes
    // its place) and each folder is synced once.
    //
    // Refused, and left as they are: an empty file, a path that is or leads
    // to a folder or anything else but a regular file, a link that leads
    // nowhere or round in a loop, and a file or folder without any write
    // permission (marked read-only on purpose; the administrator, whom the
    // system would let write, is refused too). A new file gets the
    // permissions the framework gives new files; a replaced one keeps its
    // own where the file system lets them be set (some, such as FAT through
    // FUSE or some network mounts, refuse; the contents are written all the
    // same).
    std::vector<Outcome> replaceEach (const std::vector<Replacement>& replacements);

    // The same, telling only which files were replaced for good.
    std::vector<bool> replaceAll (const std::vector<Replacement>& replacements);

    // The same for one file.
    bool replace (const juce::File& file, const juce::MemoryBlock& contents);

    // Writes a file that must not exist yet, as replace does, but never in
    // place of one: when another program (a second instance of the plug-in)
    // puts a file under the name first, that file stays and the answer is
    // nameTaken. A link leading nowhere holds its name too. A file that took
    // its name but whose folder could not be synced is removed again (its
    // name might not outlast a power cut, and a second try would otherwise
    // leave a second copy): the answer is then failed, and stays failed when
    // even the removal fails, since the file is then not known to last.
    // A file system that cannot sync folders at all, as it says when asked,
    // keeps names as it keeps them; refusals of that kind (and of setting
    // permissions, renaming without replacing or making a second name) are
    // judged alike everywhere in this writer.
    enum class Creation { created, nameTaken, failed };
    Creation createNew (const juce::File& file, const juce::MemoryBlock& contents);

    // Whether anything holds the name, as createNew judges it: a file, a
    // folder, a link (one leading nowhere too). error is 0, or why the name
    // could not be looked at (a folder that cannot be searched, a name too
    // long for the file system): an answer that tells nothing of the name.
    struct NameLookup
    {
        bool held = false;
        int error = 0;
    };

    NameLookup lookUpName (const juce::File& file);

    // The same as one answer: true also when the name cannot be looked at.
    bool holdsName (const juce::File& file);

    // Whether a file or folder (or where a link leads) has no write
    // permission for anyone, which is how its owner marks it read-only;
    // true also when it cannot be looked at.
    bool lacksEveryWritePermission (const juce::File& fileOrFolder);

    // Failures that a test cannot cause on the file system it runs on. While
    // one of these lives, writes on the thread that made it meet them.
    struct FaultsForTesting
    {
        int settingPermissions = 0;       // the error setting a file's permissions gives
        int renamingWithoutReplacing = 0; // the error of a rename that must not replace
        int linking = 0;                  // the error of making a second name for a file
        int syncingFolder = 0;            // the error of syncing a folder
        int removingNewFile = 0;          // the error of removing a new file whose name may not last
        int locking = 0;                  // the error of taking a file's lock (a file system without locks)

        // Called just before a written file takes its name.
        std::function<void (const juce::File&)> beforeTakingName;
        // Called where a new file has claimed its name with a file of its
        // own (FAT), just before it takes the claim's place.
        std::function<void (const juce::File&)> afterClaimingName;
    };

    class ScopedFaultsForTesting
    {
    public:
        explicit ScopedFaultsForTesting (FaultsForTesting faults);
        ~ScopedFaultsForTesting();

    private:
        FaultsForTesting faults;
        const FaultsForTesting* previous;

        JUCE_DECLARE_NON_COPYABLE (ScopedFaultsForTesting)
    };
}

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
// crash or power cut is removed later by removeLeftovers.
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

    // Replaces each file's contents; tells, in the same order, which were
    // replaced. A failure touches only its own file: the others are written
    // all the same. Many files at once cost far less than one by one: their
    // data is sent to the disk together (each file's still before it takes
    // its place) and each folder is synced once. A file whose folder could
    // not be synced after it took its place counts as not replaced, since
    // its new contents may not last.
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
    std::vector<bool> replaceAll (const std::vector<Replacement>& replacements);

    // The same for one file.
    bool replace (const juce::File& file, const juce::MemoryBlock& contents);

    // Writes a file that must not exist yet, as replace does, but never in
    // place of one: when another program (a second instance of the plug-in)
    // puts a file under the name first, that file stays and the answer is
    // nameTaken. A link leading nowhere holds its name too.
    enum class Creation { created, nameTaken, failed };
    Creation createNew (const juce::File& file, const juce::MemoryBlock& contents);

    // Whether a file or folder (or where a link leads) has no write
    // permission for anyone, which is how its owner marks it read-only;
    // true also when it cannot be looked at.
    bool lacksEveryWritePermission (const juce::File& fileOrFolder);

    // How long after its last change a temporary file can no longer belong
    // to a write that is still going on (a write keeps changing it until it
    // takes its place, and a large batch waits for the disk a few seconds).
    constexpr juce::int64 leftoverAgeMs = 10 * 60 * 1000;

    // Removes the temporary files this writer left, in a crash or a power
    // cut, beside files whose names end in fileSuffix, in folder and (when
    // asked) its subfolders: regular files named as the writer names them
    // and unchanged for leftoverAgeMs before now. Nothing else is touched.
    // Returns how many were removed.
    int removeLeftovers (const juce::File& folder, const juce::String& fileSuffix, bool withSubfolders,
                         juce::Time now = juce::Time::getCurrentTime());

    // Failures that a test cannot cause on the file system it runs on. While
    // one of these lives, writes on the thread that made it meet them.
    struct FaultsForTesting
    {
        int settingPermissions = 0;       // the error setting a file's permissions gives
        int renamingWithoutReplacing = 0; // the error of a rename that must not replace
        int linking = 0;                  // the error of making a second name for a file

        // Called just before a written file takes its name.
        std::function<void (const juce::File&)> beforeTakingName;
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

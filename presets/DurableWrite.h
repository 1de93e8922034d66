#pragma once

#include <JuceHeader.h>

#include <vector>

// Replacing a file's contents so that, whatever happens (a full disk, a
// quota, a file-size limit, a crash or a power cut half-way), the file holds
// either all of its old contents or all of its new ones.
//
// The new contents go to a temporary file beside the file; only when every
// byte was written and has reached the disk does it take the file's place,
// and then the folder is synced so that the new name stays. A file reached
// through a symbolic link is replaced where the link leads, and the link
// stays. Nothing that fails leaves a temporary file behind.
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
    // own.
    std::vector<bool> replaceAll (const std::vector<Replacement>& replacements);

    // The same for one file.
    bool replace (const juce::File& file, const juce::MemoryBlock& contents);

    // Whether a file or folder (or where a link leads) has no write
    // permission for anyone, which is how its owner marks it read-only;
    // true also when it cannot be looked at.
    bool lacksEveryWritePermission (const juce::File& fileOrFolder);
}

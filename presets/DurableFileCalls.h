#pragma once

#include "DurableWrite.h"

#include <string>

#if JUCE_LINUX || JUCE_MAC || JUCE_BSD
 #include <sys/stat.h>
 #include <sys/types.h>
#endif

// The system calls the durable writer and its sweep of leftovers make, as
// they make them: a call a signal interrupts is tried again, a bounded
// number of times; what a file system answers when it cannot do a thing at
// all is told apart from a failure, by one list for every call; and a call
// fails where a test asks it to (FaultsForTesting, on the test's thread).
namespace kestrune::DurableWrite
{
    // What the framework's file stream gives a new file; the umask applies
    // as it does there.
    constexpr int newFilePermissions = 0644;

    // The folder part of a path ("." for a bare name) and its last part.
    std::string folderOf (const std::string& path);
    std::string fileNameOf (const std::string& path);

   #if JUCE_LINUX || JUCE_MAC || JUCE_BSD
    // Whether a test wants the call that which names to fail; errno then
    // tells how.
    bool faultInjected (int FaultsForTesting::* which);

    // Tell a test's hook that a written file is about to take its name, or
    // that a new file claimed its name (see NameClaim.h).
    void tellBeforeTakingName (const std::string& target);
    void tellAfterClaimingName (const std::string& target);

    // An open file handle that closes when it goes.
    struct OwnedHandle
    {
        explicit OwnedHandle (int h) : handle (h) {}
        ~OwnedHandle();
        int handle;

        JUCE_DECLARE_NON_COPYABLE (OwnedHandle)
    };

    // Whether the handle now holds its file's lock alone. A write holds
    // the lock on its temporary file for as long as the file exists; the
    // lock goes with the process, so a file whose lock can be taken belongs
    // to no write still going on. When not, errno tells why: EWOULDBLOCK
    // when another holds it, anything else when the file system keeps no
    // locks.
    bool takeLock (int handle);

    bool isSameFile (const struct stat& a, const struct stat& b);

    // fsync; 0 or the error.
    int syncHandle (int handle);

    // Every byte, or failure: a write that stops short (a full disk, a
    // quota, a file-size limit) is taken up where it stopped, and its next
    // attempt then tells why it cannot go on.
    bool writeAll (int handle, const void* data, size_t size);

    // What a file system that cannot do something at all answers (set
    // permissions, rename without replacing, make a second name, sync a
    // folder): one list for every such call, so that none of them takes a
    // refusal for a failure that another takes in its stride.
    bool isRefusal (int error);

    // The new names in a folder last only once the folder itself is on the
    // disk. Some file systems cannot sync a folder and say so; there the
    // names last as the file system keeps them, and the folder counts as
    // synced.
    bool syncFolder (const std::string& folder);

    // A rename that fails rather than replace a file under the new name,
    // and a second name for a file; 0, or -1 with errno.
    int renameWithoutReplacing (const char* from, const char* to);
    int linkFile (const char* from, const char* to);
   #endif
}

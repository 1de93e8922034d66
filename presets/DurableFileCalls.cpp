/*
 * Wraps the POSIX calls the durable writer makes so each retries an interruption a bounded number
 * of times and can be made to fail from a test. A ScopedFaultsForTesting installs its faults for
 * the current thread and restores the previous set when it goes, so scopes nest. Each call
 * consults that thread-local pointer before touching the system. On other platforms only the path
 * helpers are built.
 */
#include "DurableFileCalls.h"

#if JUCE_LINUX || JUCE_MAC || JUCE_BSD
 #include <cerrno>
 #include <cstdio>
 #include <fcntl.h>
 #include <sys/file.h>
 #include <unistd.h>
#endif

namespace kestrune::DurableWrite
{
    namespace
    {
        // Null outside any test scope; thread_local keeps one thread's injected faults from
        // reaching another thread's writes.
        thread_local const FaultsForTesting* activeFaults = nullptr;

       #if JUCE_LINUX || JUCE_MAC || JUCE_BSD
        // A call a signal interrupts is tried again, but not for ever: a
        // process that a timer signals without pause must still get an
        // answer.
        constexpr int interruptionsTolerated = 1000;
       #endif
    }

    ScopedFaultsForTesting::ScopedFaultsForTesting (FaultsForTesting faultsToMeet)
        : faults (std::move (faultsToMeet)), previous (activeFaults)
    {
        activeFaults = &faults;
    }

    ScopedFaultsForTesting::~ScopedFaultsForTesting()
    {
        activeFaults = previous;
    }

    std::string folderOf (const std::string& path)
    {
        // "a/b/c" gives "a/b", "/c" gives "/", and "c" gives ".".
        const auto slash = path.rfind ('/');
        if (slash == std::string::npos)
            return ".";
        return slash == 0 ? std::string ("/") : path.substr (0, slash);
    }

    std::string fileNameOf (const std::string& path)
    {
        // With no slash rfind gives npos, and npos + 1 wraps to 0, so the whole path comes back.
        return path.substr (path.rfind ('/') + 1);
    }

   #if JUCE_LINUX || JUCE_MAC || JUCE_BSD
    bool faultInjected (int FaultsForTesting::* which)
    {
        // A zero field means no fault for that call; any other value becomes errno, as if the
        // system had failed with it.
        if (activeFaults == nullptr || activeFaults->*which == 0)
            return false;

        errno = activeFaults->*which;
        return true;
    }

    void tellBeforeTakingName (const std::string& target)
    {
        if (activeFaults != nullptr && activeFaults->beforeTakingName)
            activeFaults->beforeTakingName (juce::File (target));
    }

    void tellAfterClaimingName (const std::string& target)
    {
        if (activeFaults != nullptr && activeFaults->afterClaimingName)
            activeFaults->afterClaimingName (juce::File (target));
    }

    OwnedHandle::~OwnedHandle()
    {
        if (handle >= 0)
            ::close (handle);
    }

    bool takeLock (int handle)
    {
        if (faultInjected (&FaultsForTesting::locking))
            return false;

        // LOCK_NB makes a held lock fail at once with EWOULDBLOCK instead of waiting; only EINTR
        // is retried, at most 1000 times.
        for (int interruptions = 0; ::flock (handle, LOCK_EX | LOCK_NB) != 0; ++interruptions)
            if (errno != EINTR || interruptions == interruptionsTolerated)
                return false;

        return true;
    }

    bool isSameFile (const struct stat& a, const struct stat& b)
    {
        return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
    }

    int syncHandle (int handle)
    {
        // Returns the error itself, so the caller has it even after later calls change errno.
        for (int interruptions = 0; ::fsync (handle) != 0; ++interruptions)
            if (errno != EINTR || interruptions == interruptionsTolerated)
                return errno;

        return 0;
    }

    bool writeAll (int handle, const void* data, size_t size)
    {
        auto* bytes = static_cast<const char*> (data);
        auto remaining = size;

        for (int interruptions = 0; remaining > 0;)
        {
            const auto written = ::write (handle, bytes, remaining);

            // An interrupted write is retried without counting as progress; a write of zero bytes
            // counts as failure, so the loop cannot spin.
            if (written < 0 && errno == EINTR && ++interruptions <= interruptionsTolerated)
                continue;

            if (written <= 0)
                return false;

            bytes += written;
            remaining -= static_cast<size_t> (written);
        }

        return true;
    }

    bool isRefusal (int error)
    {
       #if ENOTSUP != EOPNOTSUPP
        // Where ENOTSUP and EOPNOTSUPP share a value, the final test covers both.
        if (error == ENOTSUP)
            return true;
       #endif
        return error == EINVAL || error == EPERM || error == ENOSYS || error == EOPNOTSUPP;
    }

    bool syncFolder (const std::string& folder)
    {
        const auto opened = ::open (folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (opened < 0)
            return false;

        const auto error = faultInjected (&FaultsForTesting::syncingFolder) ? errno : syncHandle (opened);
        const bool synced = error == 0 || isRefusal (error);

        // The folder is closed even when syncing failed, and a failed close fails the sync as
        // well.
        return (::close (opened) == 0) && synced;
    }

    int renameWithoutReplacing (const char* from, const char* to)
    {
        if (faultInjected (&FaultsForTesting::renamingWithoutReplacing))
            return -1;

       #if JUCE_LINUX
        // Fails with EEXIST when to exists; a Linux file system that lacks the flag answers
        // EINVAL, which isRefusal accepts.
        return ::renameat2 (AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
       #elif JUCE_MAC
        return ::renamex_np (from, to, RENAME_EXCL);
       #else
        // ENOSYS is on isRefusal's list.
        errno = ENOSYS;
        return -1;
       #endif
    }

    int linkFile (const char* from, const char* to)
    {
        // link fails when to already exists, so it too never replaces a file.
        return faultInjected (&FaultsForTesting::linking) ? -1 : ::link (from, to);
    }
   #endif
}

/*
 * Replaces the C library's open, and open64 through an alias, so that while a FailingOpens object
 * lives, every open of a path under its folder fails with EMFILE. Any other open goes straight to
 * the openat system call, relative to the current directory. The constructor sets the shared
 * prefix and flag, and the destructor clears the flag.
 */
#include "FailingOpens.h"

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{
    std::string failingPrefix;
    std::atomic<bool> failing { false };

    bool shouldFail (const char* path)
    {
        return failing.load() && path != nullptr && std::strncmp (path, failingPrefix.c_str(), failingPrefix.size()) == 0;
    }

    int openPassingThrough (const char* path, int flags, va_list arguments)
    {
        mode_t mode = 0;
        // A mode argument is passed only with O_CREAT or O_TMPFILE. O_TMPFILE is tested as its
        // whole mask because it shares a bit with O_DIRECTORY.
        if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE)
            mode = static_cast<mode_t> (va_arg (arguments, int));

        if (shouldFail (path))
        {
            errno = EMFILE;
            return -1;
        }

        return static_cast<int> (::syscall (SYS_openat, AT_FDCWD, path, flags, mode));
    }
}

// The framework opens files with the C library's open; these definitions in
// the test program take its place, and pass every other open on to the
// kernel unchanged.
extern "C" int open (const char* path, int flags, ...)
{
    va_list arguments;
    va_start (arguments, flags);
    const auto result = openPassingThrough (path, flags, arguments);
    va_end (arguments);
    return result;
}

extern "C" int open64 (const char* path, int flags, ...) noexcept __attribute__ ((alias ("open")));

FailingOpens::FailingOpens (const juce::File& folder)
{
    // The trailing separator keeps a sibling such as "lib2" next to "lib" from matching the
    // prefix.
    failingPrefix = (folder.getFullPathName() + juce::File::getSeparatorString()).toStdString();
    failing = true;
}

FailingOpens::~FailingOpens()
{
    failing = false;
}

#include "BoundedFileRead.h"

#include <algorithm>
#include <new>

#if JUCE_WINDOWS
bool readRegularFile (const juce::File& file, juce::int64 largestBytes, juce::MemoryBlock& contents,
                      const std::atomic<bool>*)
{
    contents.reset();

    if (! file.existsAsFile() || file.getSize() > largestBytes)
        return false;

    juce::FileInputStream in (file);
    if (! in.openedOk())
        return false;

    // Read one byte past the limit: a file that grew meanwhile is refused.
    try
    {
        in.readIntoMemoryBlock (contents, (ssize_t) largestBytes + 1);
    }
    catch (const std::bad_alloc&)
    {
        contents.reset();
        return false;
    }

    if ((juce::int64) contents.getSize() > largestBytes)
    {
        contents.reset();
        return false;
    }
    return true;
}
#else
 #include <cerrno>
 #include <fcntl.h>
 #include <sys/stat.h>
 #include <unistd.h>

namespace
{
    // Reads what is left of the file, up to one byte past the limit whatever
    // its size said: a file that grew meanwhile is refused rather than cut.
    bool readAll (int fd, juce::int64 largestBytes, size_t sizeNow, juce::MemoryBlock& contents,
                  const std::atomic<bool>* cancelled)
    {
        constexpr size_t cancellableStep = 1 << 20;
        contents.setSize (sizeNow + 1);
        size_t total = 0;

        for (;;)
        {
            if ((juce::int64) total > largestBytes)
                return false;

            if (cancelled != nullptr && cancelled->load())
                return false;

            if (total == contents.getSize())
                contents.ensureSize (std::min (contents.getSize() * 2, (size_t) largestBytes + 1));

            auto wanted = contents.getSize() - total;
            if (cancelled != nullptr)
                wanted = std::min (wanted, cancellableStep);

            const auto got = ::read (fd, static_cast<char*> (contents.getData()) + total, wanted);

            if (got == 0)
                break;

            if (got < 0)
            {
                if (errno == EINTR)
                    continue;
                return false;
            }

            total += (size_t) got;
        }

        contents.setSize (total);
        return true;
    }
}

bool readRegularFile (const juce::File& file, juce::int64 largestBytes, juce::MemoryBlock& contents,
                      const std::atomic<bool>* cancelled)
{
    contents.reset();

    // Non-blocking, so that opening a named pipe returns at once; the kind of
    // file is then asked of what was opened, which is what the link leads to.
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;

    struct stat info {};
    bool ok = ::fstat (fd, &info) == 0 && S_ISREG (info.st_mode) && (juce::int64) info.st_size <= largestBytes;

    // The buffer may not be had (a host short of memory or address space):
    // that is no file, never an exception thrown into the host.
    if (ok)
    {
        try
        {
            ok = readAll (fd, largestBytes, (size_t) std::max<juce::int64> (info.st_size, 0), contents, cancelled);
        }
        catch (const std::bad_alloc&)
        {
            ok = false;
        }

        if (! ok)
            contents.reset();
    }

    ::close (fd);
    return ok;
}
#endif

juce::String readRegularTextFile (const juce::File& file, juce::int64 largestBytes)
{
    juce::MemoryBlock contents;

    if (! readRegularFile (file, largestBytes, contents))
        return {};

    // As juce::File::loadFileAsString reads it: UTF-8, a byte-order mark
    // left out, other encodings guessed from their mark.
    juce::MemoryInputStream in (contents, false);
    return in.readEntireStreamAsString();
}

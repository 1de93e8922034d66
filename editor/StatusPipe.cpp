/*
 * Opens the status pipe close-on-exec, moves both ends above the child's descriptor and makes the
 * read end non-blocking; an end that fails stays -1, which isOpen reports.
 */
#include "StatusPipe.h"

#if JUCE_LINUX || JUCE_BSD
 #include <fcntl.h>
 #include <unistd.h>

namespace
{
    int movedAbove (int descriptor, int lowest)
    {
        // The original is closed even when the copy fails, which leaves -1.
        const auto moved = ::fcntl (descriptor, F_DUPFD_CLOEXEC, lowest + 1);
        ::close (descriptor);
        return moved;
    }
}

StatusPipe::StatusPipe (int farEnd)
{
    int ends[2];
    if (::pipe2 (ends, O_CLOEXEC) != 0)
        return;

    readEnd = movedAbove (ends[0], farEnd);
    writeEnd = movedAbove (ends[1], farEnd);

    if (readEnd >= 0 && ::fcntl (readEnd, F_SETFL, O_NONBLOCK) != 0)
    {
        ::close (readEnd);
        readEnd = -1;
    }
}

StatusPipe::~StatusPipe()
{
    closeWriteEnd();
    if (readEnd >= 0)
        ::close (readEnd);
}

void StatusPipe::closeWriteEnd()
{
    if (writeEnd >= 0)
        ::close (writeEnd);
    writeEnd = -1;
}
#endif

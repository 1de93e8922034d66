#pragma once

#include <JuceHeader.h>

#if JUCE_LINUX || JUCE_BSD
 #include <memory>
 #include <vector>
 #include <sys/types.h>
 #include <sys/wait.h>

// A child process of ours, signalled and collected only while it is
// known to be ours. A host may collect every child that ends (a SIGCHLD
// handler waiting for any process), after which the process id can be
// given to an unrelated process; so the child is held by a process
// handle where the system has them, which names this one process for
// good, and otherwise signalled only while it is seen running as a
// child of ours.
class ChildProcessHandle
{
public:
    explicit ChildProcessHandle (pid_t processId);
    ~ChildProcessHandle();

    // True once collected, or once it is no child of ours any more.
    bool collectIfEnded();

    void stop();

    const pid_t pid;

private:
    int waitForHandle (siginfo_t& info, int options) const;
    int waitForId (siginfo_t& info, int options) const;

    int handle = -1;
    bool ended = false;

    JUCE_DECLARE_NON_COPYABLE (ChildProcessHandle)
};

// The children left to end on their own, collected on the message thread
// once they have, so that none stays behind as a zombie. Those still
// running when the plug-in shuts down stay children of the host.
namespace ChildReaper
{
    // Collects the child at once if it has ended, otherwise once it has.
    void collectNowOrLater (std::unique_ptr<ChildProcessHandle> child);

    // The process ids of the children waiting to be collected.
    std::vector<int> waitingIds();

    // Collects those of them that have ended.
    void collectEnded();
}
#endif

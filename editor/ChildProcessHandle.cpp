#include "ChildProcessHandle.h"

#if JUCE_LINUX || JUCE_BSD
 #include <algorithm>
 #include <cerrno>
 #include <csignal>
 #include <sys/syscall.h>
 #include <unistd.h>

namespace
{
    // The identifier type of a process handle for waitid.
    constexpr int processHandleIdType = 3;

    // How often the children left running are looked at.
    constexpr int collectingMs = 500;

    template <typename Call>
    int retried (Call call)
    {
        for (;;)
            if (const auto result = call(); result == 0 || errno != EINTR)
                return result;
    }
}

ChildProcessHandle::ChildProcessHandle (pid_t processId) : pid (processId)
{
   #if defined (SYS_pidfd_open)
    handle = (int) ::syscall (SYS_pidfd_open, pid, 0);

    if (handle < 0)
    {
        // Ended already and collected by the host.
        ended = errno == ESRCH;
        return;
    }

    // The handle names whatever process has the id now: ours unless
    // the host collected our child before the handle was made. (A
    // system that cannot wait by handle goes by the id alone.)
    siginfo_t info {};
    if (waitForHandle (info, WEXITED | WNOHANG | WNOWAIT) != 0)
    {
        ended = errno == ECHILD;
        ::close (handle);
        handle = -1;
    }
   #endif
}

ChildProcessHandle::~ChildProcessHandle()
{
    if (handle >= 0)
        ::close (handle);
}

bool ChildProcessHandle::collectIfEnded()
{
    if (ended)
        return true;

    siginfo_t info {};
    const auto result = handle >= 0 ? waitForHandle (info, WEXITED | WNOHANG)
                                    : waitForId (info, WEXITED | WNOHANG);

    // Still running when nothing was there to collect; ECHILD when
    // the host collected it first.
    ended = result != 0 || info.si_pid != 0;
    return ended;
}

void ChildProcessHandle::stop()
{
    if (ended)
        return;

   #if defined (SYS_pidfd_send_signal)
    if (handle >= 0)
    {
        // Reaches this very process, or nothing once it is gone.
        ::syscall (SYS_pidfd_send_signal, handle, SIGKILL, nullptr, 0);
        return;
    }
   #endif

    // Still running and ours: nobody else can collect it before it
    // ends, so its id is not free for another process.
    siginfo_t info {};
    if (waitForId (info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0)
        ::kill (pid, SIGKILL);
}

int ChildProcessHandle::waitForHandle (siginfo_t& info, int options) const
{
    return retried ([&] { return ::waitid ((idtype_t) processHandleIdType, (id_t) handle, &info, options); });
}

int ChildProcessHandle::waitForId (siginfo_t& info, int options) const
{
    return retried ([&] { return ::waitid (P_PID, (id_t) pid, &info, options); });
}

namespace
{
    class ChildrenLeftRunning : public juce::DeletedAtShutdown, private juce::Timer
    {
    public:
        ~ChildrenLeftRunning() override { clearSingletonInstance(); }

        void add (std::unique_ptr<ChildProcessHandle> child)
        {
            children.push_back (std::move (child));
            startTimer (collectingMs);
        }

        void collectEnded()
        {
            children.erase (std::remove_if (children.begin(), children.end(), [] (auto& child) { return child->collectIfEnded(); }),
                            children.end());
            if (children.empty())
                stopTimer();
        }

        std::vector<std::unique_ptr<ChildProcessHandle>> children;

        JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (ChildrenLeftRunning)

    private:
        void timerCallback() override { collectEnded(); }
    };

    JUCE_IMPLEMENT_SINGLETON (ChildrenLeftRunning)
}

void ChildReaper::collectNowOrLater (std::unique_ptr<ChildProcessHandle> child)
{
    if (! child->collectIfEnded())
        ChildrenLeftRunning::getInstance()->add (std::move (child));
}

std::vector<int> ChildReaper::waitingIds()
{
    std::vector<int> pids;
    if (auto* left = ChildrenLeftRunning::getInstanceWithoutCreating())
        for (const auto& child : left->children)
            pids.push_back (child->pid);
    return pids;
}

void ChildReaper::collectEnded()
{
    if (auto* left = ChildrenLeftRunning::getInstanceWithoutCreating())
        left->collectEnded();
}
#endif

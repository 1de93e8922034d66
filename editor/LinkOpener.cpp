#include "LinkOpener.h"

#if JUCE_LINUX || JUCE_BSD
 #include <algorithm>
 #include <cerrno>
 #include <csignal>
 #include <memory>
 #include <string>
 #include <fcntl.h>
 #include <spawn.h>
 #include <sys/syscall.h>
 #include <sys/wait.h>
 #include <unistd.h>
 #if JUCE_LINUX
  #include <sys/prctl.h>
 #endif

extern char** environ;

namespace
{
    // An opener may stay in the foreground for as long as the browser runs,
    // and a child of ours that ends becomes a zombie until we collect it.
    // Waiting for it on a thread of ours is no option: the host may unload
    // the plug-in while that thread still runs its code. So each opener is
    // run by a small waiting shell of ours, which passes its exit status
    // back through a pipe. The link is one of the shell's arguments, handed
    // on by "$@" as it stands: the shell never reads it as a command.
    constexpr auto waitingShell = "/bin/sh";
    constexpr auto waitingScript = "\"$@\" 3>&-; echo \"$?\" >&3";

    // The shell writes the status into its descriptor 3.
    constexpr int statusDescriptor = 3;

    // How often the message thread looks for an answer and reads the clock.
    constexpr int clockReadingMs = 20;

    // How often the shells left running are looked at.
    constexpr int collectingMs = 500;

    // The two ends of the status pipe, both above the shell's status
    // descriptor. A host running with its standard descriptors closed would
    // otherwise get them for the pipe, and the shell's own descriptors,
    // set up before it starts, would replace the pipe.
    struct StatusPipe
    {
        StatusPipe()
        {
            int ends[2];
            if (::pipe2 (ends, O_CLOEXEC) != 0)
                return;

            readEnd = aboveStatusDescriptor (ends[0]);
            writeEnd = aboveStatusDescriptor (ends[1]);

            // The message thread only ever looks whether the answer is there.
            if (readEnd >= 0 && ::fcntl (readEnd, F_SETFL, O_NONBLOCK) != 0)
            {
                ::close (readEnd);
                readEnd = -1;
            }
        }

        ~StatusPipe()
        {
            closeWriteEnd();
            if (readEnd >= 0)
                ::close (readEnd);
        }

        bool isOpen() const { return readEnd >= 0 && writeEnd >= 0; }

        void closeWriteEnd()
        {
            if (writeEnd >= 0)
                ::close (writeEnd);
            writeEnd = -1;
        }

        static int aboveStatusDescriptor (int descriptor)
        {
            const auto moved = ::fcntl (descriptor, F_DUPFD_CLOEXEC, statusDescriptor + 1);
            ::close (descriptor);
            return moved;
        }

        int readEnd = -1;
        int writeEnd = -1;

        JUCE_DECLARE_NON_COPYABLE (StatusPipe)
    };

    pid_t spawnWaitingShell (const juce::File& program, const juce::String& argument, int statusPipe)
    {
        posix_spawn_file_actions_t actions;
        posix_spawnattr_t attributes;

        if (posix_spawn_file_actions_init (&actions) != 0)
            return -1;

        if (posix_spawnattr_init (&attributes) != 0)
        {
            posix_spawn_file_actions_destroy (&actions);
            return -1;
        }

        posix_spawn_file_actions_adddup2 (&actions, statusPipe, statusDescriptor);
        // Neither the shell nor the opener reads anything from the host or
        // writes anywhere it could disturb it.
        posix_spawn_file_actions_addopen (&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
       #if defined (__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
        // Nor do they inherit the host's other open files.
        posix_spawn_file_actions_addclosefrom_np (&actions, statusDescriptor + 1);
       #endif

        // Their own session, so that the browser outlives the host; default
        // signal handling, whatever the host set for itself (a host that
        // ignores SIGCHLD would leave the shell no status to report).
        short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
       #ifdef POSIX_SPAWN_SETSID
        flags |= POSIX_SPAWN_SETSID;
       #endif
        sigset_t none, all;
        sigemptyset (&none);
        sigfillset (&all);
        posix_spawnattr_setsigmask (&attributes, &none);
        posix_spawnattr_setsigdefault (&attributes, &all);
        posix_spawnattr_setflags (&attributes, flags);

        const auto path = program.getFullPathName();
        char* const arguments[] = { const_cast<char*> (waitingShell),
                                    const_cast<char*> ("-c"),
                                    const_cast<char*> (waitingScript),
                                    const_cast<char*> ("velmora-link-opener"),
                                    const_cast<char*> (path.toRawUTF8()),
                                    const_cast<char*> (argument.toRawUTF8()),
                                    nullptr };

        pid_t pid = -1;
        if (posix_spawn (&pid, waitingShell, &actions, &attributes, arguments, environ) != 0)
            pid = -1;

        posix_spawnattr_destroy (&attributes);
        posix_spawn_file_actions_destroy (&actions);
        return pid;
    }

    // A child process of ours, signalled and collected only while it is
    // known to be ours. A host may collect every child that ends (a SIGCHLD
    // handler waiting for any process), after which the process id can be
    // given to an unrelated process; so the child is held by a process
    // handle where the system has them, which names this one process for
    // good, and otherwise signalled only while it is seen running as a
    // child of ours.
    class Child
    {
    public:
        explicit Child (pid_t processId) : pid (processId)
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

        ~Child()
        {
            if (handle >= 0)
                ::close (handle);
        }

        // True once collected, or once it is no child of ours any more.
        bool collectIfEnded()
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

        void stop()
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

        const pid_t pid;

    private:
        // The identifier type of a process handle for waitid.
        static constexpr int processHandleIdType = 3;

        int waitForHandle (siginfo_t& info, int options) const
        {
            return retried ([&] { return ::waitid ((idtype_t) processHandleIdType, (id_t) handle, &info, options); });
        }

        int waitForId (siginfo_t& info, int options) const
        {
            return retried ([&] { return ::waitid (P_PID, (id_t) pid, &info, options); });
        }

        template <typename Call>
        static int retried (Call call)
        {
            for (;;)
                if (const auto result = call(); result == 0 || errno != EINTR)
                    return result;
        }

        int handle = -1;
        bool ended = false;

        JUCE_DECLARE_NON_COPYABLE (Child)
    };

    // The waiting shells left to end on their own, collected on the message
    // thread once they have. Those still running when the plug-in shuts
    // down stay children of the host.
    class ShellsLeftRunning : public juce::DeletedAtShutdown, private juce::Timer
    {
    public:
        ~ShellsLeftRunning() override { clearSingletonInstance(); }

        void add (std::unique_ptr<Child> shell)
        {
            shells.push_back (std::move (shell));
            startTimer (collectingMs);
        }

        void collectEnded()
        {
            shells.erase (std::remove_if (shells.begin(), shells.end(), [] (auto& shell) { return shell->collectIfEnded(); }),
                          shells.end());
            if (shells.empty())
                stopTimer();
        }

        std::vector<std::unique_ptr<Child>> shells;

        JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (ShellsLeftRunning)

    private:
        void timerCallback() override { collectEnded(); }
    };

    JUCE_IMPLEMENT_SINGLETON (ShellsLeftRunning)

    void collectNowOrLater (std::unique_ptr<Child> shell)
    {
        if (! shell->collectIfEnded())
            ShellsLeftRunning::getInstance()->add (std::move (shell));
    }

    // Whether orphans of the host's children are handed back to the host
    // instead of to the system.
    bool hostTakesInOrphans()
    {
       #if defined (PR_GET_CHILD_SUBREAPER)
        int takesThemIn = 0;
        return ::prctl (PR_GET_CHILD_SUBREAPER, &takesThemIn) == 0 && takesThemIn != 0;
       #else
        return false;
       #endif
    }

    // A shell whose opener has not answered: killing the shell would orphan
    // the opener, and a host that takes orphans in would keep it as a
    // zombie once it ends, so there the shell stays to collect it and is
    // itself collected later. Elsewhere the system collects the orphaned
    // opener.
    void leaveRunning (std::unique_ptr<Child> shell)
    {
        if (! hostTakesInOrphans())
            shell->stop();

        collectNowOrLater (std::move (shell));
    }

    enum class Answer { none, opened, failed };

    bool isExecutableFile (const juce::File& file)
    {
        return file.existsAsFile() && ::access (file.getFullPathName().toRawUTF8(), X_OK) == 0;
    }
}

// One click's wait: its openers tried in turn, one at a time.
struct LinkOpener::Wait
{
    ~Wait()
    {
        if (shell != nullptr)
            leaveRunning (std::move (shell));
    }

    bool start (const juce::File& program)
    {
        pipe = std::make_unique<StatusPipe>();
        if (! pipe->isOpen())
            return false;

        const auto pid = spawnWaitingShell (program, address, pipe->writeEnd);
        pipe->closeWriteEnd();
        if (pid <= 0)
            return false;

        shell = std::make_unique<Child> (pid);
        line.clear();
        return true;
    }

    // The opener's exit status as the shell reports it, once the whole
    // line is there; none while it is not.
    Answer readAnswer()
    {
        for (;;)
        {
            char buffer[16];
            const auto got = ::read (pipe->readEnd, buffer, sizeof (buffer));

            if (got < 0 && errno == EINTR)
                continue;

            if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return Answer::none;

            // The shell ended without a word: it did not run the opener.
            if (got <= 0)
                return Answer::failed;

            line.append (buffer, (size_t) got);

            if (line.find ('\n') != std::string::npos)
                return line.compare (0, 2, "0\n") == 0 ? Answer::opened : Answer::failed;
        }
    }

    // The shell has answered and is about to end.
    void finishShell()
    {
        collectNowOrLater (std::move (shell));
        pipe.reset();
    }

    juce::String address;
    double deadline = 0.0;
    int nextProgram = 0;
    std::function<void (bool)> whenAnswered;
    std::unique_ptr<StatusPipe> pipe;
    std::unique_ptr<Child> shell;
    std::string line;
};

LinkOpener::LinkOpener() = default;

LinkOpener::~LinkOpener()
{
    stopTimer();
}

bool LinkOpener::open (const juce::URL& link, std::function<void (bool)> whenAnswered)
{
    if (isWaiting())
        return false;

    const auto address = link.toString (true);

    // An address that an opener could read as one of its options is no link.
    if (address.isEmpty() || address.startsWithChar ('-'))
    {
        whenAnswered (false);
        return true;
    }

    wait = std::make_unique<Wait>();
    wait->address = address;
    wait->whenAnswered = std::move (whenAnswered);

    // One wait for the whole click, however many openers fail in it.
    wait->deadline = clock() + juce::jmax (0, waitBudgetMs);

    if (startNextOpener())
        startTimer (clockReadingMs);
    else
        answer (false);

    return true;
}

bool LinkOpener::startNextOpener()
{
    while (wait->nextProgram < programs.size())
    {
        const auto program = find (programs[wait->nextProgram++]);
        if (program == juce::File())
            continue;

        if (wait->deadline - clock() < juce::jmax (1, minimumRunMs))
            return false;

        if (wait->start (program))
            return true;
    }

    return false;
}

void LinkOpener::timerCallback()
{
    switch (wait->readAnswer())
    {
        case Answer::none:
            // Still running at the end of the wait: taken for a browser.
            if (clock() >= wait->deadline)
                answer (true);
            return;

        case Answer::opened:
            wait->finishShell();
            answer (true);
            return;

        case Answer::failed:
            wait->finishShell();
            if (! startNextOpener())
                answer (false);
            return;
    }
}

std::vector<int> LinkOpener::shellsLeftRunning()
{
    std::vector<int> pids;
    if (auto* left = ShellsLeftRunning::getInstanceWithoutCreating())
        for (const auto& shell : left->shells)
            pids.push_back (shell->pid);
    return pids;
}

void LinkOpener::collectEndedShells()
{
    if (auto* left = ShellsLeftRunning::getInstanceWithoutCreating())
        left->collectEnded();
}
#else
namespace
{
    bool isExecutableFile (const juce::File& file) { return file.existsAsFile(); }
}

struct LinkOpener::Wait
{
    std::function<void (bool)> whenAnswered;
};

LinkOpener::LinkOpener() = default;
LinkOpener::~LinkOpener() = default;

bool LinkOpener::open (const juce::URL& link, std::function<void (bool)> whenAnswered)
{
    whenAnswered (link.launchInDefaultBrowser());
    return true;
}

bool LinkOpener::startNextOpener() { return false; }

void LinkOpener::timerCallback() {}

std::vector<int> LinkOpener::shellsLeftRunning() { return {}; }

void LinkOpener::collectEndedShells() {}
#endif

juce::File LinkOpener::find (const juce::String& name) const
{
    if (name.isEmpty())
        return {};

    if (name.containsChar (juce::File::getSeparatorChar()))
        return juce::File::isAbsolutePath (name) && isExecutableFile (juce::File (name)) ? juce::File (name) : juce::File();

    const auto folders = searchPath.isNotEmpty() ? searchPath
                                                 : juce::SystemStats::getEnvironmentVariable ("PATH", {});

    for (const auto& folder : juce::StringArray::fromTokens (folders, ":", {}))
    {
        if (! juce::File::isAbsolutePath (folder))
            continue;

        const auto candidate = juce::File (folder).getChildFile (name);
        if (isExecutableFile (candidate))
            return candidate;
    }

    return {};
}

bool LinkOpener::isWaiting() const
{
    return wait != nullptr;
}

void LinkOpener::answer (bool opened)
{
    stopTimer();
    const auto whenAnswered = std::move (wait->whenAnswered);
    wait.reset();
    whenAnswered (opened);
}

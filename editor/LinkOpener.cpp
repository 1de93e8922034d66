#include "LinkOpener.h"

#if JUCE_LINUX || JUCE_BSD
 #include <algorithm>
 #include <cerrno>
 #include <cmath>
 #include <csignal>
 #include <string>
 #include <fcntl.h>
 #include <poll.h>
 #include <spawn.h>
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

    // The longest the wait goes without reading the clock again.
    constexpr int clockReadingMs = 20;

    // Tries, a millisecond apart, to collect a shell that has answered or
    // been killed and so is about to end; one still running after them is
    // left to the collector.
    constexpr int triesToCollect = 100;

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

    enum class Answer { opened, failed, stillRunning };

    // The opener's exit status as the shell reports it, read until the end
    // of its line; stillRunning when the deadline comes first.
    Answer readAnswer (int statusPipe, double deadline, const std::function<double()>& clock)
    {
        std::string line;

        for (;;)
        {
            const auto left = juce::jmax (0.0, deadline - clock());
            pollfd ready { statusPipe, POLLIN, 0 };
            const auto polled = ::poll (&ready, 1, (int) std::ceil (juce::jmin ((double) clockReadingMs, left)));

            if (polled < 0 && errno != EINTR)
                return Answer::failed;

            if (polled <= 0)
            {
                if (left <= 0.0)
                    return Answer::stillRunning;
                continue;
            }

            char buffer[16];
            const auto got = ::read (statusPipe, buffer, sizeof (buffer));

            if (got < 0 && (errno == EINTR || errno == EAGAIN))
                continue;

            // The shell ended without a word: it did not run the opener.
            if (got <= 0)
                return Answer::failed;

            line.append (buffer, (size_t) got);

            if (line.find ('\n') != std::string::npos)
                return line.compare (0, 2, "0\n") == 0 ? Answer::opened : Answer::failed;
        }
    }

    // True once the process is collected, or is no child of ours to collect
    // (a host that collects every child may have done it already).
    bool collectIfEnded (pid_t pid)
    {
        for (;;)
        {
            int status = 0;
            const auto collected = ::waitpid (pid, &status, WNOHANG);
            if (collected < 0 && errno == EINTR)
                continue;
            return collected != 0;
        }
    }

    // The waiting shells left running after their click, collected on the
    // message thread once they end. Those still running when the plug-in
    // shuts down stay children of the host.
    class ShellsLeftRunning : public juce::DeletedAtShutdown, private juce::Timer
    {
    public:
        ~ShellsLeftRunning() override { clearSingletonInstance(); }

        void add (pid_t shell)
        {
            shells.push_back (shell);
            startTimer (1000);
        }

        void collectEnded()
        {
            shells.erase (std::remove_if (shells.begin(), shells.end(), collectIfEnded), shells.end());
            if (shells.empty())
                stopTimer();
        }

        std::vector<pid_t> shells;

        JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (ShellsLeftRunning)

    private:
        void timerCallback() override { collectEnded(); }
    };

    JUCE_IMPLEMENT_SINGLETON (ShellsLeftRunning)

    void collectNowOrLater (pid_t shell)
    {
        for (int tries = 0; tries < triesToCollect; ++tries)
        {
            if (collectIfEnded (shell))
                return;
            ::usleep (1000);
        }

        ShellsLeftRunning::getInstance()->add (shell);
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

    // Runs one opener, waiting for its answer until the deadline at most.
    Answer runOpener (const juce::File& program, const juce::String& argument,
                      double deadline, const std::function<double()>& clock)
    {
        StatusPipe statusPipe;
        if (! statusPipe.isOpen())
            return Answer::failed;

        const auto shell = spawnWaitingShell (program, argument, statusPipe.writeEnd);
        statusPipe.closeWriteEnd();

        if (shell <= 0)
            return Answer::failed;

        const auto answer = readAnswer (statusPipe.readEnd, deadline, clock);

        if (answer == Answer::stillRunning)
        {
            // Killing the shell would orphan the opener, and a host that
            // takes orphans in would keep it as a zombie once it ends: there
            // the shell stays to collect it, and is itself collected later.
            if (hostTakesInOrphans())
            {
                ShellsLeftRunning::getInstance()->add (shell);
                return answer;
            }

            // Elsewhere the system collects the orphaned opener. The shell
            // has not written its answer, so it has not ended and its
            // process id is still ours to signal.
            ::kill (shell, SIGKILL);
        }

        collectNowOrLater (shell);
        return answer;
    }

    bool isExecutableFile (const juce::File& file)
    {
        return file.existsAsFile() && ::access (file.getFullPathName().toRawUTF8(), X_OK) == 0;
    }
}

bool LinkOpener::open (const juce::URL& link) const
{
    const auto address = link.toString (true);

    // An address that an opener could read as one of its options is no link.
    if (address.isEmpty() || address.startsWithChar ('-'))
        return false;

    // One wait for the whole click, however many openers fail in it.
    const auto deadline = clock() + juce::jmax (0, waitBudgetMs);

    for (const auto& name : programs)
    {
        const auto program = find (name);
        if (program == juce::File())
            continue;

        if (deadline - clock() < juce::jmax (1, minimumRunMs))
            return false;

        switch (runOpener (program, address, deadline, clock))
        {
            case Answer::opened:
            case Answer::stillRunning: return true;
            case Answer::failed:       break;
        }
    }

    return false;
}

std::vector<int> LinkOpener::shellsLeftRunning()
{
    if (auto* left = ShellsLeftRunning::getInstanceWithoutCreating())
        return { left->shells.begin(), left->shells.end() };
    return {};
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

bool LinkOpener::open (const juce::URL& link) const
{
    return link.launchInDefaultBrowser();
}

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

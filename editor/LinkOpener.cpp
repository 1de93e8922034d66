#include "LinkOpener.h"

#if JUCE_LINUX || JUCE_BSD
 #include <cerrno>
 #include <csignal>
 #include <string>
 #include <fcntl.h>
 #include <poll.h>
 #include <spawn.h>
 #include <sys/wait.h>
 #include <unistd.h>

extern char** environ;

namespace
{
    // An opener may stay in the foreground for as long as the browser runs,
    // and a child of ours that ends becomes a zombie until we collect it.
    // Waiting for it on a thread of ours is no option: the host may unload
    // the plug-in while that thread still runs its code. So each opener is
    // run by a small waiting shell of ours, which passes its exit status
    // back through a pipe. When the click's time is up the shell is killed
    // and collected at once; the opener, orphaned, is collected by the
    // system when it ends. The link is one of the shell's arguments, handed
    // on by "$@" as it stands: the shell never reads it as a command.
    constexpr auto waitingShell = "/bin/sh";
    constexpr auto waitingScript = "\"$@\" 3>&-; echo \"$?\" >&3";

    // The shell writes the status into its descriptor 3.
    constexpr int statusDescriptor = 3;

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

        // Neither the shell nor the opener reads anything from the host or
        // writes anywhere it could disturb it.
        posix_spawn_file_actions_addopen (&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2 (&actions, statusPipe, statusDescriptor);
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

    int millisecondsUntil (juce::uint32 deadline)
    {
        const auto now = juce::Time::getMillisecondCounter();
        return deadline > now ? (int) (deadline - now) : 0;
    }

    // The opener's exit status as the shell reports it, read until the end
    // of its line; stillRunning when the deadline comes first.
    Answer readAnswer (int statusPipe, juce::uint32 deadline)
    {
        std::string line;

        for (;;)
        {
            pollfd ready { statusPipe, POLLIN, 0 };
            const auto polled = ::poll (&ready, 1, millisecondsUntil (deadline));

            if (polled < 0 && errno != EINTR)
                return Answer::failed;

            if (polled <= 0)
            {
                if (millisecondsUntil (deadline) == 0)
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

    void collect (pid_t pid)
    {
        int status = 0;
        // ECHILD: a host that collects every child has done it for us.
        while (::waitpid (pid, &status, 0) < 0 && errno == EINTR)
        {
        }
    }

    // Runs one opener, waiting for its answer until the deadline at most.
    Answer runOpener (const juce::File& program, const juce::String& argument, juce::uint32 deadline)
    {
        int statusPipe[2];
        if (::pipe2 (statusPipe, O_CLOEXEC) != 0)
            return Answer::failed;

        const auto shell = spawnWaitingShell (program, argument, statusPipe[1]);
        ::close (statusPipe[1]);

        if (shell <= 0)
        {
            ::close (statusPipe[0]);
            return Answer::failed;
        }

        const auto answer = readAnswer (statusPipe[0], deadline);
        ::close (statusPipe[0]);

        // The shell has not written its answer, so it has not ended and its
        // process id is still ours to signal.
        if (answer == Answer::stillRunning)
            ::kill (shell, SIGKILL);

        collect (shell);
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
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, waitBudgetMs);

    for (const auto& name : programs)
    {
        const auto program = find (name);
        if (program == juce::File())
            continue;

        if (millisecondsUntil (deadline) == 0)
            return false;

        switch (runOpener (program, address, deadline))
        {
            case Answer::opened:
            case Answer::stillRunning: return true;
            case Answer::failed:       break;
        }
    }

    return false;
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

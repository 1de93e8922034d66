#include "WaitingShell.h"

#if JUCE_LINUX || JUCE_BSD
 #include <cerrno>
 #include <csignal>
 #include <fcntl.h>
 #include <spawn.h>
 #include <unistd.h>
 #if JUCE_LINUX
  #include <sys/prctl.h>
 #endif

extern char** environ;

namespace
{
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
}

std::unique_ptr<WaitingShell> WaitingShell::start (const juce::File& program, const juce::String& argument)
{
    std::unique_ptr<WaitingShell> started (new WaitingShell());

    started->pipe = std::make_unique<StatusPipe> (statusDescriptor);
    if (! started->pipe->isOpen())
        return {};

    const auto pid = spawnWaitingShell (program, argument, started->pipe->writeEnd);
    started->pipe->closeWriteEnd();
    if (pid <= 0)
        return {};

    started->shell = std::make_unique<ChildProcessHandle> (pid);
    return started;
}

WaitingShell::~WaitingShell()
{
    if (shell == nullptr)
        return;

    if (! answered && ! hostTakesInOrphans())
        shell->stop();

    ChildReaper::collectNowOrLater (std::move (shell));
}

WaitingShell::Answer WaitingShell::readAnswer()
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
            return answer (Answer::failed);

        line.append (buffer, (size_t) got);

        if (line.find ('\n') != std::string::npos)
            return answer (line.compare (0, 2, "0\n") == 0 ? Answer::opened : Answer::failed);
    }
}

WaitingShell::Answer WaitingShell::answer (Answer given)
{
    answered = true;
    return given;
}
#endif

#include "LinkOpener.h"

#if JUCE_LINUX || JUCE_BSD
 #include <cerrno>
 #include <csignal>
 #include <fcntl.h>
 #include <spawn.h>
 #include <sys/wait.h>
 #include <unistd.h>

extern char** environ;

namespace
{
    // Openers still running when their wait ended; collected at the next
    // launch so that they do not stay behind as zombies.
    std::vector<pid_t>& unfinishedOpeners()
    {
        static std::vector<pid_t> pids;
        return pids;
    }

    void collectFinishedOpeners()
    {
        auto& pids = unfinishedOpeners();
        pids.erase (std::remove_if (pids.begin(), pids.end(), [] (pid_t pid) {
                        int status = 0;
                        return ::waitpid (pid, &status, WNOHANG) != 0;
                    }),
                    pids.end());
    }

    pid_t spawn (const juce::File& program, const juce::String& argument)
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

        // The opener reads nothing from the host and writes nowhere it
        // could disturb it.
        posix_spawn_file_actions_addopen (&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
       #if defined (__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
        // Nor does it inherit the host's other open files.
        posix_spawn_file_actions_addclosefrom_np (&actions, STDERR_FILENO + 1);
       #endif

        // Its own session, so that the browser outlives the host; default
        // signal handling, whatever the host set for itself.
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
        char* const arguments[] = { const_cast<char*> (path.toRawUTF8()), const_cast<char*> (argument.toRawUTF8()), nullptr };

        pid_t pid = -1;
        if (posix_spawn (&pid, path.toRawUTF8(), &actions, &attributes, arguments, environ) != 0)
            pid = -1;

        posix_spawnattr_destroy (&attributes);
        posix_spawn_file_actions_destroy (&actions);
        return pid;
    }

    enum class Answer { opened, failed, stillRunning };

    bool isExecutableFile (const juce::File& file)
    {
        return file.existsAsFile() && ::access (file.getFullPathName().toRawUTF8(), X_OK) == 0;
    }

    Answer awaitAnswer (pid_t pid, int waitMs)
    {
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, waitMs);

        for (;;)
        {
            int status = 0;
            const auto done = ::waitpid (pid, &status, WNOHANG);

            if (done == pid)
                return WIFEXITED (status) && WEXITSTATUS (status) == 0 ? Answer::opened : Answer::failed;

            // Someone else collected it (a host that reaps every child): its
            // answer is lost, and it did start.
            if (done < 0 && errno != EINTR)
                return Answer::opened;

            if (juce::Time::getMillisecondCounter() >= deadline)
                return Answer::stillRunning;

            juce::Thread::sleep (5);
        }
    }
}

bool LinkOpener::open (const juce::URL& link) const
{
    collectFinishedOpeners();

    const auto address = link.toString (true);

    // An address that an opener could read as one of its options is no link.
    if (address.isEmpty() || address.startsWithChar ('-'))
        return false;

    for (const auto& name : programs)
    {
        const auto program = find (name);
        if (program == juce::File())
            continue;

        const auto pid = spawn (program, address);
        if (pid <= 0)
            continue;

        switch (awaitAnswer (pid, answerWaitMs))
        {
            case Answer::opened:       return true;
            case Answer::stillRunning: unfinishedOpeners().push_back (pid); return true;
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

#pragma once

// Work that a test must not do in the test process itself (it closes the
// process's standard descriptors, say) runs in a helper process: the test
// binary started again with an argument that names the work. The helper
// starts afresh, never as a fork of the test process, whose other threads
// may hold locks that a fork would keep locked for good.

#include <juce_core/juce_core.h>

#include <map>
#include <string>
#include <vector>

#if JUCE_LINUX
 #include <cerrno>
 #include <fcntl.h>
 #include <spawn.h>
 #include <sys/wait.h>
 #include <unistd.h>

extern char** environ;
#endif

namespace helperprocess
{
    // The work gets the arguments after its name and returns the exit code.
    using Work = int (*) (const juce::StringArray& arguments);

    inline constexpr auto option = "--velmora-helper";

    inline std::map<juce::String, Work>& works()
    {
        static std::map<juce::String, Work> named;
        return named;
    }

    // A static object of this type in a test file names work for helpers.
    struct Registration
    {
        Registration (const char* name, Work work) { works()[name] = work; }
    };

    // For main: whether this process was started as a helper.
    inline bool isHelper (int argc, char** argv)
    {
        return argc >= 3 && juce::String (argv[1]) == option;
    }

    // For main, in a helper: runs the named work.
    inline int runWork (int argc, char** argv)
    {
        const auto work = works().find (argv[2]);
        if (work == works().end())
            return 127;

        juce::StringArray arguments;
        for (int i = 3; i < argc; ++i)
            arguments.add (argv[i]);
        return work->second (arguments);
    }

    struct Result
    {
        bool exited = false;   // false when it was stopped by a signal or never ran
        int exitCode = -1;
        juce::String output;   // what it wrote to its standard output and error
    };

   #if JUCE_LINUX
    // Runs the named work in a helper process and waits for it to end.
    inline Result run (const juce::String& name, const juce::StringArray& arguments, const juce::File& outputFile)
    {
        std::vector<std::string> words { "velmora-test-helper", option, name.toStdString() };
        for (const auto& argument : arguments)
            words.push_back (argument.toStdString());
        std::vector<char*> argv;
        for (auto& word : words)
            argv.push_back (word.data());
        argv.push_back (nullptr);

        const auto output = outputFile.getFullPathName();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_addopen (&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, output.toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2 (&actions, STDOUT_FILENO, STDERR_FILENO);

        Result result;
        pid_t pid = -1;
        const auto spawned = posix_spawn (&pid, "/proc/self/exe", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy (&actions);
        if (spawned != 0)
            return result;

        int status = 0;
        while (::waitpid (pid, &status, 0) < 0 && errno == EINTR)
        {
        }

        result.exited = WIFEXITED (status);
        result.exitCode = result.exited ? WEXITSTATUS (status) : -1;
        result.output = outputFile.loadFileAsString();
        if (WIFSIGNALED (status))
            result.output << "\n(stopped by signal " << WTERMSIG (status) << ")";
        return result;
    }
   #endif
}

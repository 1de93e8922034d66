#pragma once

#include <juce_core/juce_core.h>

#include <csignal>

#include <sys/resource.h>

// While it lives, no file of this process may grow past a given size: a
// write beyond it stops short, as it does on a full disk or over a quota,
// and the signal that would end the process for it is ignored. The limit
// and the signal's handling are put back as they were at its end, so keep
// checks that print outside its scope.
class FileSizeLimit
{
public:
    using Bytes = rlim_t;

    explicit FileSizeLimit (Bytes bytes)
    {
        ::getrlimit (RLIMIT_FSIZE, &previousLimit);

        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset (&ignore.sa_mask);
        ::sigaction (SIGXFSZ, &ignore, &previousAction);

        auto lowered = previousLimit;
        lowered.rlim_cur = bytes;
        ::setrlimit (RLIMIT_FSIZE, &lowered);
    }

    ~FileSizeLimit()
    {
        ::setrlimit (RLIMIT_FSIZE, &previousLimit);
        ::sigaction (SIGXFSZ, &previousAction, nullptr);
    }

private:
    struct rlimit previousLimit {};
    struct sigaction previousAction {};

    JUCE_DECLARE_NON_COPYABLE (FileSizeLimit)
};

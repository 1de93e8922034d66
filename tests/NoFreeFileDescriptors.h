#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

// While it lives, this process can open no further file: every open fails
// for want of a descriptor (EMFILE), as in a host whose other plug-ins and
// threads took them all. The limit is put back at its end, so keep checks
// that open files outside its scope.
class NoFreeFileDescriptors
{
public:
    NoFreeFileDescriptors()
    {
        ::getrlimit (RLIMIT_NOFILE, &previousLimit);

        // Descriptors are handed out lowest first: with the limit at the
        // lowest free one, none is left.
        const auto lowestFree = ::open ("/dev/null", O_RDONLY | O_CLOEXEC);
        if (lowestFree >= 0)
            ::close (lowestFree);

        auto lowered = previousLimit;
        lowered.rlim_cur = static_cast<rlim_t> (std::max (0, lowestFree));
        ::setrlimit (RLIMIT_NOFILE, &lowered);
    }

    ~NoFreeFileDescriptors() { ::setrlimit (RLIMIT_NOFILE, &previousLimit); }

private:
    struct rlimit previousLimit {};

    JUCE_DECLARE_NON_COPYABLE (NoFreeFileDescriptors)
};

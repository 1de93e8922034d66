#pragma once

#include <juce_core/juce_core.h>

// While one lives, every open of a file below the given folder fails as it
// does when the process has run out of file descriptors (EMFILE); every
// other open goes through. Folders are still listed: the failure hits
// reading a file, not walking the library, as it does when other threads
// of a host take the last descriptors in between.
class FailingOpens
{
public:
    explicit FailingOpens (const juce::File& folder);
    ~FailingOpens();

    FailingOpens (const FailingOpens&) = delete;
    FailingOpens& operator= (const FailingOpens&) = delete;
};

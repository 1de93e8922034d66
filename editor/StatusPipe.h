#pragma once

#include <JuceHeader.h>

#if JUCE_LINUX || JUCE_BSD
// A pipe through which a child of ours reports its exit status. The child
// gets the write end as its descriptor farEnd; the read end does not block,
// since the message thread only ever looks whether the answer is there.
//
// Both ends lie above farEnd. A host running with its standard descriptors
// closed would otherwise get them for the pipe, and the child's own
// descriptors, set up before it starts, would replace the pipe.
struct StatusPipe
{
    explicit StatusPipe (int farEnd);
    ~StatusPipe();

    bool isOpen() const { return readEnd >= 0 && writeEnd >= 0; }

    // Once the child has its copy: the pipe then ends when the child does.
    void closeWriteEnd();

    int readEnd = -1;
    int writeEnd = -1;

    JUCE_DECLARE_NON_COPYABLE (StatusPipe)
};
#endif

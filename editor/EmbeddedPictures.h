#pragma once

#include <JuceHeader.h>

#include <initializer_list>

// The pictures compiled into the plug-in, decoded once per process and kept
// until the framework shuts down (when the host lets go of the last
// instance). Decoding the large ones is most of the cost of opening a
// window, so only the first window of a process pays it. Message thread only.
namespace EmbeddedPictures
{
    struct Resource
    {
        const char* data;
        int size;
    };

    // Decodes those of the pictures not decoded yet, side by side.
    void prepare (std::initializer_list<Resource> resources);

    // The decoded picture, shared: callers that change it take a copy.
    juce::Image get (Resource resource);
}

#pragma once

// The bundle's Turtle files. Built into the LV2 bundle only.

#include <JuceHeader.h>

namespace lv2client
{
    // Writes the bundle's Turtle files beside its binary; true when all
    // were written. The build runs this once, without a host.
    bool writeTurtleFiles (const juce::File& binary);
}

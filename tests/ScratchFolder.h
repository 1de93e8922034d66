#pragma once

#include <juce_core/juce_core.h>

// A new, empty folder in the temporary directory. ctest runs test processes
// side by side, so the name must be unique across processes, not merely
// unused at the moment of asking.
inline juce::File makeScratchFolder (const juce::String& prefix)
{
    auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getChildFile (prefix + "-" + juce::Uuid().toString());
    folder.createDirectory();
    return folder;
}

#pragma once

// The ports and URIs that the plug-in's Turtle files, its instance and its
// editor share. Built into the LV2 bundle only.

#include "engine/ParamInfo.h"

#include <JuceHeader.h>

#include <cstdint>

namespace lv2client
{
    // The parameters come first, in table order, so that a parameter's row
    // is its port's number.
    enum Port : uint32_t
    {
        firstParameterPort = 0,
        leftOutputPort = numParams,
        rightOutputPort,
        eventInputPort,       // MIDI and the host's transport
        freeWheelingPort,
        enabledPort,
        numPorts
    };

    juce::String pluginUri();
    juce::String editorUri();
    juce::String stateKeyUri();
    juce::String portsWhenSavedKeyUri();

    // The file name of the bundle's binary, as its Turtle files name it.
    juce::String binaryFileName (const juce::File& binary);
}

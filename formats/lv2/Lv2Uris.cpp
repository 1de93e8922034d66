/*
 * Derives every URI from the one plug-in URI by adding a suffix, and gives the binary's file name
 * URL-escaped, as the Turtle files refer to it.
 */
#include "Lv2Uris.h"

namespace lv2client
{
    juce::String pluginUri() { return JucePlugin_LV2URI; }
    juce::String editorUri() { return pluginUri() + ":UI"; }
    juce::String stateKeyUri() { return pluginUri() + ":StateString"; }
    juce::String portsWhenSavedKeyUri() { return pluginUri() + ":PortsWhenSaved"; }

    juce::String binaryFileName (const juce::File& binary)
    {
        return juce::URL::addEscapeChars (binary.getFileName(), false);
    }
}

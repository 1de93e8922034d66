#pragma once

#include <JuceHeader.h>

// The texts the parameters show for a value. Each rule takes the
// denormalised value; hosts' maximum text lengths are ignored.
namespace ParamText
{
    juce::String fourDecimals (float v);
    juce::String multiplier (float v);
    juce::String milliseconds (float v);
    juce::String delayTime (float v, bool syncOn);
    juce::String twoDecimalsOrOff (float v);
    juce::String reverb (float v);
    juce::String ratio (float v);

    // Tempo-sync row that a "time" value in milliseconds selects while synced.
    int syncIndexForTime (float timeMs) noexcept;
}

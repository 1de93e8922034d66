#pragma once

#include <JuceHeader.h>

// The synthesiser's one sound: every note on every channel.
class SynthSound : public juce::SynthesiserSound
{
public:
    ~SynthSound() override = default;
    bool appliesToNote (int) override { return true; }
    bool appliesToChannel (int) override { return true; }
};

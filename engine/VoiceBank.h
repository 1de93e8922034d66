#pragma once

#include <JuceHeader.h>

// The synthesiser with the voices rendered side by side (SynthVoice::
// renderTogether) instead of one after the other; the output is the same.
class VoiceBank : public juce::Synthesiser
{
protected:
    void renderVoices (juce::AudioBuffer<float>& output, int startSample, int numSamples) override;
    using juce::Synthesiser::renderVoices;
};

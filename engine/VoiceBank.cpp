#include "VoiceBank.h"

#include "SynthVoice.h"

void VoiceBank::renderVoices (juce::AudioBuffer<float>& output, int startSample, int numSamples)
{
    constexpr int maxTogether = 32;
    SynthVoice* sounding[maxTogether];
    int count = 0;

    // Only a bank of this product's voices, with room in the list, goes the
    // side-by-side way.
    for (auto* voice : voices)
        if (dynamic_cast<SynthVoice*> (voice) == nullptr || voices.size() > maxTogether)
            return juce::Synthesiser::renderVoices (output, startSample, numSamples);

    for (auto* voice : voices)
    {
        auto* v = static_cast<SynthVoice*> (voice);
        if (v->getEnvelope().isIdle())
            v->renderNextBlock (output, startSample, numSamples); // gives up its note, adds nothing
        else
            sounding[count++] = v;
    }

    SynthVoice::renderTogether (sounding, count, output, startSample, numSamples);
}

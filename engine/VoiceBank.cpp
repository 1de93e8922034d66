#include "VoiceBank.h"

#include "SynthVoice.h"

void VoiceBank::renderVoices (juce::AudioBuffer<float>& output, int startSample, int numSamples)
{
    constexpr int maxTogether = 32;
    SynthVoice* bank[maxTogether];
    const int numVoices = voices.size();

    // Only a bank of this product's voices, with room in the list, goes the
    // side-by-side way.
    if (numVoices > maxTogether)
        return juce::Synthesiser::renderVoices (output, startSample, numSamples);
    for (int i = 0; i < numVoices; ++i)
        if ((bank[i] = dynamic_cast<SynthVoice*> (voices.getUnchecked (i))) == nullptr)
            return juce::Synthesiser::renderVoices (output, startSample, numSamples);

    int count = 0;
    for (int i = 0; i < numVoices; ++i)
    {
        if (bank[i]->getEnvelope().isIdle())
            bank[i]->renderNextBlock (output, startSample, numSamples); // gives up its note, adds nothing
        else
            bank[count++] = bank[i];
    }

    SynthVoice::renderTogether (bank, count, output, startSample, numSamples);
}

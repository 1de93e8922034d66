#pragma once

#include <JuceHeader.h>

#include "OnePoleLowpass.h"
#include "PmOscillator.h"
#include "VibratoLfo.h"
#include "VoiceEnvelope.h"
#include "VoiceHighPass.h"

// Eight voices at a time in AVX2 registers, chosen when the plug-in loads
// where the processor has them; GCC on x86-64 builds that code beside the
// SSE2 baseline.
#if defined(__GNUC__) && ! defined(__clang__) && defined(__x86_64__)
 #define VELMORA_WIDE_VOICES 1
#else
 #define VELMORA_WIDE_VOICES 0
#endif

// One voice of the two-operator FM synthesiser: a modulator phase-modulates
// the carrier, with noise, vibrato, an optional wave folder and a random
// stereo placement per note. It adds its output into channels 0 and 1.
class SynthVoice : public juce::SynthesiserVoice
{
public:
    ~SynthVoice() override = default;

    bool canPlaySound (juce::SynthesiserSound* sound) override;
    void startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound*, int currentPitchWheelPosition) override;
    void stopNote (float velocity, bool allowTailOff) override;

    // Ends the note at once, release and all, for a processor that starts
    // playing anew; the voice gives the note up at its next block.
    void silence() noexcept;
    void pitchWheelMoved (int newPitchWheelValue) override;
    void controllerMoved (int, int) override {}
    void renderNextBlock (juce::AudioBuffer<float>& output, int startSample, int numSamples) override;
    using juce::SynthesiserVoice::renderNextBlock;

    // Set-up for a sample rate; called while no block is rendered.
    void prepare (double newSampleRate);

    // Per-block settings from the parameters.
    void setEnvelope (float attack, float decay, float sustain, float release) noexcept;
    void setTimbre (float timbre, float envelopeModulationAmount) noexcept;
    void setNoise (float noiseValue) noexcept;
    void setVibrato (float vibrato) noexcept;
    void setModulatorPitch (float semitones) noexcept;
    void setWaveShaping (bool on) noexcept;

    // The noise and the stereo placement come from randomly seeded
    // generators; a fixed seed and a generator of one's own make a voice's
    // output repeatable (tests, renders to compare).
    void seedNoise (juce::int64 seed) noexcept { noise.setSeed (seed); }
    void usePlacementRandom (juce::Random& source) noexcept { placementRandom = &source; }

    // Renders the given voices (none of them idle at the start) into the
    // output, side by side where the processor allows: the same samples,
    // added in the same order, as their renderNextBlock calls one after
    // the other would give.
    static void renderTogether (SynthVoice* const* voices, int count, juce::AudioBuffer<float>& output,
                                int startSample, int numSamples);

    // Whether renderTogether takes eight voices at a time where the
    // processor can (the default) or stays with the SSE2 baseline's four,
    // for comparing the two. Either gives the same samples.
    static void allowEightTogether (bool allowed) noexcept;

    float getFrequency() const noexcept { return frequency; }
    float getBendFactor() const noexcept { return bendFactor; }
    float getModulatorRatio() const noexcept { return modulatorRatio; }
    int getTranspose() const noexcept { return transpose; }
    float getGainLeft() const noexcept { return gainLeft; }
    float getGainRight() const noexcept { return gainRight; }
    const VoiceEnvelope& getEnvelope() const noexcept { return envelope; }
    const juce::SmoothedValue<float>& getFoldMix() const noexcept { return foldMix; }

private:
    class Group;
    class WideGroup;

    static bool canRenderEightTogether() noexcept;
    static void renderEightTogether (SynthVoice* const* voices, int count, float* left, float* right, int numSamples);

    void placeInStereo() noexcept;

    float sampleRate = 48000.0f;
    float frequency = 440.0f;
    float timbreSquared = 0.0f;
    float envelopeModulation = 0.0f;
    float noiseAmount = 0.0f;
    float vibratoDepth = 0.0f;
    float modulatorRatio = 0.5f;
    int transpose = 0;
    bool waveShaperOn = false;
    OnePoleLowpass foldPreFilter;
    juce::SmoothedValue<float> foldMix { 0.0f };
    double bendBase = 1.0594630943592953;
    float bendFactor = 1.0f;
    int lastWheel = 8192;
    juce::Random noise;
    VoiceHighPass outputHighPass1;
    VoiceHighPass outputHighPass2;
    VoiceHighPass folderHighPass;
    OnePoleLowpass noiseFilter;
    float gainLeft = 1.0f;
    float gainRight = 1.0f;
    // A generator of the voice's own: the process-wide one would be shared
    // by the audio threads of every instance, unguarded.
    juce::Random ownPlacementRandom { juce::Random::getSystemRandom().nextInt64() };
    juce::Random* placementRandom = &ownPlacementRandom;
    float modulatorPitch = 0.0f; // the "pitch" the ratio and transpose were last set from
    bool hasModulatorPitch = false;
    PmOscillator carrier;
    PmOscillator modulator;
    VoiceEnvelope envelope;
    VibratoLfo lfo;

    JUCE_LEAK_DETECTOR (SynthVoice)
};

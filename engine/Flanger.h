#pragma once

#include <JuceHeader.h>

#include <vector>

// The flanger module: the framework's chorus (juce::dsp::Chorus<float>)
// rebuilt sample for sample, so that it gives the same output bit for bit,
// with two differences in cost only. Its delay-line positions wrap without
// integer division, and a run of silence into a flanger that holds nothing
// but zeros is not computed: its output is +0 anyway, so such a run only
// moves the oscillator, the smoothers and the delay line on exactly as
// processing it would, without the oscillator's sines.
//
// Stereo only. Allocates in prepare, nowhere else.
class Flanger
{
public:
    static constexpr int numChannels = 2;

    void prepare (double newSampleRate, int maximumBlockSize);

    void setRate (float newRateHz) noexcept;
    void setDepth (float newDepth) noexcept;
    void setCentreDelay (float newDelayMs) noexcept;
    void setFeedback (float newFeedback) noexcept;
    void setMix (float newMix) noexcept;

    // In place, at most the prepared block size.
    void process (float* left, float* right, int numSamples) noexcept;

private:
    // The chorus's bounds: a centre delay of up to 100 ms, swept by up to
    // 20 ms x depth x 0.5.
    static constexpr float maxDepth = 1.0f;
    static constexpr float maxCentreDelayMs = 100.0f;
    static constexpr float oscVolumeMultiplier = 0.5f;
    static constexpr float maximumDelayModulation = 20.0f;

    void update() noexcept;
    void reset() noexcept;

    float nextOscillatorPhase (float baseIncrement) noexcept;
    void fillDelayTimes (int numSamples) noexcept;
    float readDelay (int channel) const noexcept;
    void moveDelayOn() noexcept;

    bool holdsOnlyZeros() const noexcept;
    void skipSilence (int numSamples) noexcept;
    void mixDrySignal (float* left, float* right, int numSamples) noexcept;

    // Settings, as the chorus starts with them.
    float rate = 1.0f;
    float depth = 0.25f;
    float feedback = 0.0f;
    float mix = 0.5f;
    float centreDelay = 7.0f;
    double sampleRate = 44100.0;

    // The sine oscillator of the delay sweep.
    juce::SmoothedValue<float> oscillatorFrequency { 440.0f };
    float oscillatorSampleRate = 48000.0f;
    float oscillatorPhase = 0.0f;

    juce::SmoothedValue<float> oscVolume;
    juce::SmoothedValue<float> feedbackVolume[numChannels];
    juce::SmoothedValue<float> dryVolume { 0.0f };
    juce::SmoothedValue<float> wetVolume { 1.0f };
    float lastOutput[numChannels] {};

    // The interpolating delay line. Writes and reads move down through the
    // memory together, so one position serves both, and both channels.
    std::vector<float> delayMemory[numChannels];
    int delaySize = 4;
    int delayPosition = 0;
    int delayInt = 0;
    float delayFrac = 0.0f;
    // Samples in a row that wrote +0 into both channels' memories: from the
    // delay size on, the memories hold nothing but +0.
    int zeroWrites = 0;

    std::vector<float> delayTimes;
    std::vector<float> dry[numChannels];
};

#pragma once

#include "OnePoleLowpass.h"

// The delay module: records the stereo signal in blocks of a set length and,
// once a block is complete, plays a windowed copy of it during the next block,
// forwards or reversed, with optional frequency and amplitude modulation and a
// short fade at both ends of every block. Feedback subtracts the played signal
// from what is recorded. All memory lives inside the object.
class BlockDelay
{
public:
    static constexpr int bufferSize = 262144;
    static constexpr int indexMask = bufferSize - 1;
    static constexpr int maxLength = bufferSize - 1;
    static constexpr int minLength = 4;

    struct Frame
    {
        float left;
        float right;
    };

    // Silences the delay; a rate above 0 also retunes the modulation smoother.
    void reset (float newSampleRate) noexcept;

    // Rounds a length in samples and clamps it to minLength..maxLength; a new
    // length silences the delay and starts a new block.
    void setLength (float samples) noexcept;

    void setReverse (bool shouldReverse) noexcept { reverse = shouldReverse; }
    void setFeedback (float newFeedback) noexcept { feedback = newFeedback; }
    void setRampSamples (float samples) noexcept;
    void setAmplitudeModulation (int amount) noexcept { amAmount = amount; }
    void setFrequencyModulation (float amount, double deviation) noexcept
    {
        fmAmount = amount;
        fmDeviation = deviation;
    }

    Frame processSample (float inLeft, float inRight) noexcept;

    int getLength() const noexcept { return length; }
    int getRampLength() const noexcept { return rampLength; }
    float getSampleRate() const noexcept { return sampleRate; }

private:
    float fadeGain (int written, int n) noexcept;
    void completeBlock (int n) noexcept;
    float amplitudeModulationGain (int n) noexcept;
    Frame read (int n) noexcept;
    void clearWritten() noexcept;

    float recordLeft[bufferSize] {};
    float recordRight[bufferSize] {};
    float playLeft[bufferSize] {};
    float playRight[bufferSize] {};
    int writeCount = 0;
    int playPosition = 0;
    int length = 1;
    int appliedLength = 0;
    float feedback = 0.0f;
    float fmAmount = 0.0f;
    OnePoleLowpass fmSmoother;
    double fmDeviation = 1e-4;
    float sampleRate = 48000.0f;
    int amAmount = 0;
    double amState = 0.0;
    bool reverse = true;
    double pi = 3.141592653589793;
    float envelopeValue = 0.0f;
    float rampSamples = 400.0f;
    float envelopeMax = 1.0f;
    float rampStep = 0.02f;
    int rampLength = 800;

    // One past the highest buffer index written since the buffers were last
    // cleared: everything above it is still zero, so a clear stops there.
    int writtenEnd = 0;
};

#pragma once

#include "OnePoleLowpass.h"

#include <algorithm>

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

    // Runs on every sample of the chain, so it is kept inline; the
    // modulations, block ends and clears are out of line.
    Frame processSample (float inLeft, float inRight) noexcept;

    int getLength() const noexcept { return length; }
    int getRampLength() const noexcept { return rampLength; }
    float getSampleRate() const noexcept { return sampleRate; }

private:
    float fadeGain (int written, int n) noexcept;
    void completeBlock (int n) noexcept;
    float amplitudeModulationGain (int n) noexcept; // for amAmount != 0
    Frame read (int n) noexcept;
    Frame readModulated (int n) noexcept; // for fmAmount > 0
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

    // Both playback buffers hold nothing but +0 (cleared, or the last block
    // was silent): a modulated read then needs no sine.
    bool playbackSilent = true;
};

inline float BlockDelay::fadeGain (int written, int n) noexcept
{
    const int a = rampLength;

    // Where the fade-in and fade-out ranges overlap, the two steps cancel.
    if (written < a)
    {
        envelopeValue += rampStep;
        if (written > n - a)
            envelopeValue -= rampStep;
    }
    else if (written > n - a)
    {
        envelopeValue -= rampStep;
    }
    else
    {
        envelopeValue = envelopeMax;
    }

    envelopeValue = std::clamp (envelopeValue, 0.0f, envelopeMax);
    return envelopeValue;
}

inline BlockDelay::Frame BlockDelay::read (int n) noexcept
{
    if (fmAmount > 0.0f)
        return readModulated (n);

    const int p = playPosition & indexMask;
    return { envelopeValue * playLeft[p], envelopeValue * playRight[p] };
}

inline BlockDelay::Frame BlockDelay::processSample (float inLeft, float inRight) noexcept
{
    const int n = length;
    const int b = writeCount;

    fadeGain (b, n);

    // The forward read index trails the write index by one: b - 1, or n at 0
    // ((b + n) mod (n + 1) for the write positions 0..n - 1 that occur).
    const int forward = b > 0 ? b - 1 : n;
    if (! reverse)
        playPosition = forward;

    // Feedback always reads at the forward index, also in reverse mode.
    const int w = b & indexMask;
    recordLeft[w] = inLeft - playLeft[forward & indexMask] * feedback;
    recordRight[w] = inRight - playRight[forward & indexMask] * feedback;
    writtenEnd = std::max (writtenEnd, w + 1);

    writeCount = b + 1;
    if (writeCount >= n)
    {
        completeBlock (n);
        writeCount = 0;
        if (reverse)
            playPosition = n;
    }

    if (reverse)
        --playPosition;

    const float gain = amAmount != 0 ? amplitudeModulationGain (n) : 1.0f;
    const Frame r = read (n);
    return { r.left * gain * 1.1f, r.right * gain * 1.1f };
}

/*
 * Runs a stereo sine-swept delay with feedback and a dry/wet mix, in place on two buffers. prepare
 * must run before process: it sizes the delay memories and scratch buffers, then update sets every
 * smoother's target and reset clears the state and snaps the smoothers to those targets. Each
 * process call turns the oscillator into one delay time per sample, keeps a copy of the input, and
 * runs both channels through the same delay position with their own feedback. Then it mixes the
 * dry copy back in. When the memories hold only +0 and the block is +0, skipSilence only moves the
 * state on.
 */
#include "Flanger.h"

#include "Silence.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace
{
    // Ramp time for every smoother, set in reset.
    constexpr double smoothingSeconds = 0.05;

    // Compares the bit pattern, so -0 counts as non-zero here; only a write of all clear bits
    // keeps the silence count going.
    bool isPositiveZeroBits (float x) noexcept
    {
        std::uint32_t bits;
        std::memcpy (&bits, &x, sizeof (bits));
        return bits == 0;
    }
}

void Flanger::prepare (double newSampleRate, int maximumBlockSize)
{
    sampleRate = newSampleRate;

    // As the chorus sizes its delay line: the longest sweep at full depth.
    const auto maxPossibleDelay = std::ceil ((maximumDelayModulation * maxDepth * oscVolumeMultiplier + maxCentreDelayMs)
                                             * sampleRate / 1000.0);
    // At 48000 Hz: ceil ((20 x 1 x 0.5 + 100) x 48) = 5280, so 5281 slots, enough for any clamped
    // delay plus the interpolation's second tap.
    delaySize = std::max (4, static_cast<int> (maxPossibleDelay) + 1);
    for (auto& memory : delayMemory)
        memory.assign (static_cast<size_t> (delaySize), 0.0f);

    // At least one slot, so the scratch buffers are never empty.
    const auto blockSize = static_cast<size_t> (std::max (maximumBlockSize, 1));
    delayTimes.assign (blockSize, 0.0f);
    for (auto& channel : dry)
        channel.assign (blockSize, 0.0f);

    // The phase increment in fillDelayTimes and skipSilence divides by this, so it must be
    // non-zero once processing starts.
    oscillatorSampleRate = static_cast<float> (sampleRate);

    // update must come first: reset snaps each smoother's current value to its target, so the
    // first block starts at the settings without a ramp.
    update();
    reset();
}

void Flanger::setRate (float newRateHz) noexcept
{
    rate = newRateHz;
    update();
}

void Flanger::setDepth (float newDepth) noexcept
{
    depth = newDepth;
    update();
}

void Flanger::setCentreDelay (float newDelayMs) noexcept
{
    // Read directly per sample in fillDelayTimes, so it is not smoothed and needs no update call.
    centreDelay = juce::jlimit (1.0f, maxCentreDelayMs, newDelayMs);
}

void Flanger::setFeedback (float newFeedback) noexcept
{
    feedback = newFeedback;
    update();
}

void Flanger::setMix (float newMix) noexcept
{
    mix = newMix;
    update();
}

void Flanger::update() noexcept
{
    oscillatorFrequency.setTargetValue (rate);
    // Depth 0.25 gives an amplitude of 0.125, which the 20 ms modulation turns into a sweep of 2.5
    // ms either side of the centre delay.
    oscVolume.setTargetValue (depth * oscVolumeMultiplier);

    // The dry/wet mixer's linear rule.
    const float wet = juce::jlimit (0.0f, 1.0f, mix);
    // Mix 0.3 gives dry 0.7 and wet 0.3; values outside 0..1 are clamped first.
    dryVolume.setTargetValue (1.0f - wet);
    wetVolume.setTargetValue (wet);

    // One target for both channels, but each channel's smoother is stepped separately inside its
    // own sample loop.
    for (auto& volume : feedbackVolume)
        volume.setTargetValue (feedback);
}

void Flanger::reset() noexcept
{
    std::fill (std::begin (lastOutput), std::end (lastOutput), 0.0f);

    for (auto& memory : delayMemory)
        std::fill (memory.begin(), memory.end(), 0.0f);
    delayPosition = 0;
    // Marks the whole memory as +0 so that holdsOnlyZeros can hold right after a reset.
    zeroWrites = delaySize;

    oscillatorPhase = 0.0f;
    if (oscillatorSampleRate > 0.0f)
        oscillatorFrequency.reset (static_cast<double> (oscillatorSampleRate), smoothingSeconds);

    dryVolume.reset (sampleRate, smoothingSeconds);
    wetVolume.reset (sampleRate, smoothingSeconds);
    oscVolume.reset (sampleRate, smoothingSeconds);
    for (auto& volume : feedbackVolume)
        volume.reset (sampleRate, smoothingSeconds);
}

// Returns the phase before the step, so the first sample after a reset uses phase 0; the loop
// wraps increments of any size below 2 pi.
float Flanger::nextOscillatorPhase (float increment) noexcept
{
    const float last = oscillatorPhase;
    float next = last + increment;
    while (next >= juce::MathConstants<float>::twoPi)
        next -= juce::MathConstants<float>::twoPi;
    oscillatorPhase = next;
    return last;
}

void Flanger::fillDelayTimes (int numSamples) noexcept
{
    float* times = delayTimes.data();
    // At 48000 Hz and 1 Hz: 2 pi / 48000, about 1.31e-4 radians per sample.
    const float baseIncrement = juce::MathConstants<float>::twoPi / oscillatorSampleRate;
    constexpr float pi = juce::MathConstants<float>::pi;

    // The oscillator adds its sine to a cleared buffer.
    if (oscillatorFrequency.isSmoothing())
    {
        // While the rate ramps, each sample takes its own smoothed frequency; the sines follow in
        // a second pass.
        for (int i = 0; i < numSamples; ++i)
            times[i] = nextOscillatorPhase (baseIncrement * oscillatorFrequency.getNextValue()) - pi;
        for (int i = 0; i < numSamples; ++i)
            times[i] = 0.0f + std::sin (times[i]);
    }
    else
    {
        const float increment = baseIncrement * oscillatorFrequency.getNextValue();
        for (int i = 0; i < numSamples; ++i)
            times[i] = 0.0f + std::sin (nextOscillatorPhase (increment) - pi);
    }

    if (oscVolume.isSmoothing())
        for (int i = 0; i < numSamples; ++i)
            times[i] *= oscVolume.getNextValue();
    else
        juce::FloatVectorOperations::multiply (times, oscVolume.getTargetValue(), numSamples);

    for (int i = 0; i < numSamples; ++i)
    {
        // Floored at 1 ms. Centre 7 ms and a scaled sine of 0.1 give 9 ms, which becomes 432
        // samples at 48000 Hz.
        const float sweep = juce::jmax (1.0f, maximumDelayModulation * times[i] + centreDelay);
        times[i] = static_cast<float> (sweep * sampleRate / 1000.0);
    }
}

void Flanger::process (float* left, float* right, int numSamples) noexcept
{
    // An empty or negative count changes nothing, not even the smoothers.
    if (numSamples <= 0)
        return;

    if (holdsOnlyZeros() && isPositiveZero (left, numSamples) && isPositiveZero (right, numSamples))
    {
        skipSilence (numSamples);
        return;
    }

    fillDelayTimes (numSamples);
    // The dry copy is taken before the buffers are overwritten with the delayed signal.
    std::copy (left, left + numSamples, dry[0].begin());
    std::copy (right, right + numSamples, dry[1].begin());

    // Clamping to delaySize - 1 keeps both taps within one wrap of the position.
    const float upperLimit = static_cast<float> (delaySize - 1);
    // Highest sample index, over both channels, that wrote something other than +0.
    int lastNonZeroWrite = -1;
    int position = delayPosition;

    float* channels[] = { left, right };
    for (int channel = 0; channel < numChannels; ++channel)
    {
        float* samples = channels[channel];
        float* memory = delayMemory[channel].data();
        auto& volume = feedbackVolume[channel];
        float last = lastOutput[channel];
        // Each channel starts from the same position, so both end on the same one.
        position = delayPosition;

        for (int i = 0; i < numSamples; ++i)
        {
            // The fed-back output is subtracted from the input before it is stored.
            const float written = samples[i] - last;
            memory[position] = written;
            if (! isPositiveZeroBits (written))
                lastNonZeroWrite = std::max (lastNonZeroWrite, i);

            // The read position trails the write position by the delay;
            // both move down through the memory.
            const float delay = juce::jlimit (0.0f, upperLimit, delayTimes[static_cast<size_t> (i)]);
            delayInt = static_cast<int> (std::floor (delay));
            delayFrac = delay - static_cast<float> (delayInt);

            // position < delaySize and delayInt <= delaySize - 1, so one subtraction wraps: with
            // 5281 slots, position 5000 and delayInt 300 give 5300 - 5281 = 19 and 20.
            int index1 = position + delayInt;
            int index2 = index1 + 1;
            if (index2 >= delaySize)
            {
                index1 -= index1 >= delaySize ? delaySize : 0;
                index2 -= delaySize;
            }
            const float value1 = memory[index1];
            const float value2 = memory[index2];
            const float output = value1 + delayFrac * (value2 - value1);

            // Moves down one slot and wraps from 0 to delaySize - 1.
            position = position > 0 ? position - 1 : delaySize - 1;
            samples[i] = output;
            // Next sample's feedback, scaled by this channel's smoothed feedback.
            last = output * volume.getNextValue();
        }
        lastOutput[channel] = last;
    }
    delayPosition = position;

    // With 64 samples and the last non-+0 write at index 60, three +0 writes trail it; a block of
    // only +0 writes adds 64, capped at delaySize.
    if (lastNonZeroWrite < 0)
        zeroWrites = std::min (zeroWrites + numSamples, delaySize);
    else
        zeroWrites = numSamples - 1 - lastNonZeroWrite;

    mixDrySignal (left, right, numSamples);
}

void Flanger::mixDrySignal (float* left, float* right, int numSamples) noexcept
{
    // One smoother step scales both buffers, so the channels share each ramp value.
    auto applyVolume = [numSamples] (juce::SmoothedValue<float>& volume, float* a, float* b)
    {
        if (! volume.isSmoothing())
        {
            juce::FloatVectorOperations::multiply (a, volume.getTargetValue(), numSamples);
            juce::FloatVectorOperations::multiply (b, volume.getTargetValue(), numSamples);
            return;
        }
        for (int i = 0; i < numSamples; ++i)
        {
            const float scaler = volume.getNextValue();
            a[i] *= scaler;
            b[i] *= scaler;
        }
    };

    // Gives output = wet x delayed + dry x input.
    applyVolume (wetVolume, left, right);
    applyVolume (dryVolume, dry[0].data(), dry[1].data());
    juce::FloatVectorOperations::add (left, dry[0].data(), numSamples);
    juce::FloatVectorOperations::add (right, dry[1].data(), numSamples);
}

bool Flanger::holdsOnlyZeros() const noexcept
{
    // The memories are all +0 and neither channel has anything left to feed back.
    return zeroWrites >= delaySize && lastOutput[0] == 0.0f && lastOutput[1] == 0.0f;
}

// With +0 throughout the memories and a zero fed back, +0 in gives +0
// written and +0 read (+0 plus a fraction of +0), and +0 out after the
// mixer's non-negative volumes; what is fed back is +0 times the feedback
// volume's last value. Everything else moves on as it would.
void Flanger::skipSilence (int numSamples) noexcept
{
    // Steps the phase exactly as fillDelayTimes would, without the sines.
    const float baseIncrement = juce::MathConstants<float>::twoPi / oscillatorSampleRate;
    if (oscillatorFrequency.isSmoothing())
    {
        for (int i = 0; i < numSamples; ++i)
            nextOscillatorPhase (baseIncrement * oscillatorFrequency.getNextValue());
    }
    else
    {
        const float increment = baseIncrement * oscillatorFrequency.getNextValue();
        for (int i = 0; i < numSamples; ++i)
            nextOscillatorPhase (increment);
    }

    // A smoother that is not moving keeps its current value at its target.
    auto follow = [numSamples] (juce::SmoothedValue<float>& volume)
    {
        // Takes at most numSamples steps and stops once the target is reached.
        for (int i = 0; i < numSamples && volume.isSmoothing(); ++i)
            volume.getNextValue();
    };
    follow (oscVolume);
    follow (wetVolume);
    follow (dryVolume);
    for (int channel = 0; channel < numChannels; ++channel)
    {
        follow (feedbackVolume[channel]);
        // A negative feedback value gives -0 here, which still compares equal to 0 in
        // holdsOnlyZeros.
        lastOutput[channel] = 0.0f * feedbackVolume[channel].getCurrentValue();
    }

    // The position moves down by numSamples: 5281 slots, position 10 and 64 samples give 5227.
    delayPosition = (delayPosition + delaySize - numSamples % delaySize) % delaySize;
    zeroWrites = std::min (zeroWrites + numSamples, delaySize);
}

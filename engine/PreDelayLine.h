#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

// One channel of whole-sample delay with the framework delay line's exact
// behaviour (juce::dsp::DelayLine without interpolation, driven with one
// pop and one push per sample): the same memory size (the maximum delay
// plus one, at least 4), the same positions, the same samples out. It
// steps its position without a division, and the reverb's pre-delay runs
// it every sample, also while the instance is idle.
class PreDelayLine
{
public:
    PreDelayLine() { setMaximumDelayInSamples (0); }

    // Sizes the memory (message thread) and clears it; the delay setting
    // is kept, as the framework's line keeps it.
    void setMaximumDelayInSamples (int maxDelayInSamples)
    {
        memory.assign (static_cast<size_t> (std::max (4, maxDelayInSamples + 1)), 0.0f);
        reset();
    }

    int getMaximumDelayInSamples() const noexcept { return static_cast<int> (memory.size()) - 1; }

    // Clamped to [0, maximum]; only the whole samples count.
    void setDelay (float delayInSamples) noexcept
    {
        const float delay = std::clamp (delayInSamples, 0.0f, static_cast<float> (getMaximumDelayInSamples()));
        wholeDelay = static_cast<int> (std::floor (delay));
    }

    int getDelayInSamples() const noexcept { return wholeDelay; }

    void reset() noexcept
    {
        std::fill (memory.begin(), memory.end(), 0.0f);
        position = 0;
        zerosInARow = memory.size();
    }

    // Every sample in the memory is +0.
    bool holdsOnlyZeros() const noexcept { return zerosInARow >= memory.size(); }

    // What popping and pushing +0 for that many samples does to a line that
    // holds only zeros: the position moves on.
    void skipSilence (int numSamples) noexcept
    {
        const int size = static_cast<int> (memory.size());
        position = ((position - numSamples) % size + size) % size;
    }

    // The sample written the delay ago (the memory's size ago for no delay),
    // read before this sample's push.
    float popSample() const noexcept
    {
        const int size = static_cast<int> (memory.size());
        int index = position + wholeDelay;
        if (index >= size)
            index -= size;
        return memory[static_cast<size_t> (index)];
    }

    // Writes the sample and moves on to the next one (the position runs
    // backwards through the memory).
    void pushSample (float sample) noexcept
    {
        if (sample == 0.0f && ! std::signbit (sample))
            ++zerosInARow;
        else
            zerosInARow = 0;
        memory[static_cast<size_t> (position)] = sample;
        position = position == 0 ? static_cast<int> (memory.size()) - 1 : position - 1;
    }

private:
    std::vector<float> memory;
    int position = 0;
    int wholeDelay = 0;
    size_t zerosInARow = 0; // +0 samples pushed in a row since the last other one
};

#pragma once

// Timing of the whole processor as a host drives it, shared by the sections
// of the benchmark.
#include "engine/BrisfoldAudioProcessor.h"

#include <JuceHeader.h>

#include <algorithm>
#include <chrono>
#include <malloc.h>
#include <memory>

namespace
{
using Clock = std::chrono::steady_clock;

inline double millisecondsSince (Clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (Clock::now() - start).count();
}

inline size_t heapInUse()
{
    const auto info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

struct Instance
{
    std::unique_ptr<BrisfoldAudioProcessor> processor = std::make_unique<BrisfoldAudioProcessor>();

    void set (const char* id, float value)
    {
        auto* p = processor->parameters.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }

    void allModulesOff()
    {
        for (auto* id : { "bp1", "bp2", "bp3", "ws" })
            set (id, 0.0f);
        for (auto* id : { "timbre", "noise", "vibrato", "fmit", "squeezeit", "reverb" })
            set (id, 0.0f);
    }

    void everythingOn()
    {
        set ("bp1", 1.0f);   // octaver
        set ("bp2", 1.0f);   // delay
        set ("fmit", 700.0f);
        set ("squeezeit", 400.0f);
        set ("bp3", 1.0f);   // flanger
        set ("flangerit", 0.5f);
        set ("ws", 1.0f);    // wave folder
        set ("timbre", 0.6f);
        set ("noise", 0.4f);
        set ("vibrato", 0.7f);
        set ("sustain", 1.0f);
        set ("time", 700.0f);
        set ("reverb", 0.3f);
    }
};

struct BlockTimes
{
    double totalMs = 0.0;
    double worstMs = 0.0;
};

// Times processBlock over the given number of blocks; beforeBlock runs
// untimed before each one (parameter changes, as a host makes them).
template <typename BeforeBlock>
BlockTimes timeBlocks (BrisfoldAudioProcessor& p, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int blocks, BeforeBlock&& beforeBlock)
{
    BlockTimes t;
    for (int b = 0; b < blocks; ++b)
    {
        beforeBlock (b);
        buffer.clear();
        const auto start = Clock::now();
        p.processBlock (buffer, midi);
        const double ms = millisecondsSince (start);
        t.totalMs += ms;
        t.worstMs = std::max (t.worstMs, ms);
    }
    return t;
}

struct Timing
{
    double rtf = 0.0;
    double meanMs = 0.0;
    double maxMs = 0.0;
    double deadlineMs = 0.0;
};

// Plays the given notes and times every block of some seconds of audio.
inline Timing measureOnce (Instance& instance, double rate, int blockSize, int numNotes, double seconds)
{
    auto& p = *instance.processor;
    p.prepareToPlay (rate, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    for (int i = 0; i < numNotes; ++i)
        midi.addEvent (juce::MidiMessage::noteOn (1, 40 + 5 * i, (juce::uint8) 100), 0);

    // Warm-up: the voices' attack and the first delay blocks.
    for (int b = 0; b < static_cast<int> (rate / blockSize); ++b)
    {
        buffer.clear();
        p.processBlock (buffer, midi);
    }

    const int blocks = static_cast<int> (seconds * rate / blockSize);
    const auto times = timeBlocks (p, buffer, midi, blocks, [] (int) {});

    Timing t;
    t.deadlineMs = 1000.0 * blockSize / rate;
    t.meanMs = times.totalMs / blocks;
    t.maxMs = times.worstMs;
    t.rtf = times.totalMs / (blocks * t.deadlineMs);
    return t;
}

// Other work on the machine only ever adds time, so of three runs the
// fastest is the one closest to the code's own cost.
inline Timing measure (Instance& instance, double rate, int blockSize, int numNotes, double seconds = 5.0)
{
    Timing best;
    for (int run = 0; run < 3; ++run)
    {
        const auto t = measureOnce (instance, rate, blockSize, numNotes, seconds);
        if (run == 0 || t.rtf < best.rtf)
            best = t;
    }
    return best;
}

} // namespace

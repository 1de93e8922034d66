// Speed and memory of the synthesiser and its effect chain. Prints real-time
// factors (processing time / audio time, one core) and block times for the
// whole chain, the cost of each module on its own, the memory of one instance
// and the cost of a block-delay length change.
#include "BenchRegistry.h"

#include "engine/BrisfoldAudioProcessor.h"

#include <JuceHeader.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <malloc.h>
#include <memory>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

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
        const double ms = std::chrono::duration<double, std::milli> (Clock::now() - start).count();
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

// Plays the given notes and times every block of about ten seconds of audio.
Timing measure (Instance& instance, double rate, int blockSize, int numNotes, double seconds = 10.0)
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

void printTiming (const char* label, double rate, int blockSize, const Timing& t)
{
    std::printf ("%-34s %6.0f Hz %5d  RTF %.4f  mean %.4f ms  max %.4f ms (%.1f %% of %.2f ms)\n",
                 label, rate, blockSize, t.rtf, t.meanMs, t.maxMs, 100.0 * t.maxMs / t.deadlineMs, t.deadlineMs);
}

void chain()
{
    for (double rate : { 44100.0, 48000.0 })
    {
        for (int blockSize : { 512, 64 })
        {
            {
                Instance i;
                i.everythingOn();
                printTiming ("(a) 8 voices, every module on", rate, blockSize, measure (i, rate, blockSize, 8));
            }
            {
                Instance i;
                i.everythingOn();
                printTiming ("(b) 1 voice, every module on", rate, blockSize, measure (i, rate, blockSize, 1));
            }
            {
                Instance i;
                printTiming ("(c) idle, default settings", rate, blockSize, measure (i, rate, blockSize, 0));
            }
        }
    }
}

void modules()
{
    const double rate = 44100.0;
    const int blockSize = 512;

    Instance baseline;
    baseline.allModulesOff();
    const auto base = measure (baseline, rate, blockSize, 8, 5.0);
    printTiming ("8 plain voices, every module off", rate, blockSize, base);

    struct Module { const char* name; std::vector<std::pair<const char*, float>> settings; };
    const std::vector<Module> list = {
        { "octaver", { { "bp1", 1.0f } } },
        { "flanger", { { "bp3", 1.0f }, { "flangerit", 0.5f } } },
        { "delay (plain)", { { "bp2", 1.0f } } },
        { "delay with FM and AM", { { "bp2", 1.0f }, { "fmit", 700.0f }, { "squeezeit", 400.0f } } },
        { "wave folder", { { "ws", 1.0f } } },
        { "timbre, noise and vibrato", { { "timbre", 0.6f }, { "noise", 0.4f }, { "vibrato", 0.7f } } },
        { "reverb", { { "reverb", 0.3f } } },
    };

    for (const auto& m : list)
    {
        Instance i;
        i.allModulesOff();
        for (const auto& [id, value] : m.settings)
            i.set (id, value);
        const auto t = measure (i, rate, blockSize, 8, 5.0);
        std::printf ("%-34s RTF %.4f  (+%.4f over the plain voices)\n", m.name, t.rtf, t.rtf - base.rtf);
    }
}

size_t heapInUse()
{
    const auto info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

void memory()
{
    std::printf ("object size %.2f MB\n", sizeof (BrisfoldAudioProcessor) / 1048576.0);
    for (double rate : { 44100.0, 96000.0, 192000.0 })
    {
        const auto before = heapInUse();
        {
            auto p = std::make_unique<BrisfoldAudioProcessor>();
            p->prepareToPlay (rate, 512);
            const auto after = heapInUse();
            std::printf ("one prepared instance at %6.0f Hz: %.2f MB\n", rate, (double) (after - before) / 1048576.0);
        }
    }
}

void delayClear()
{
    // A length change used to clear all four 1 MB buffers; now only what was
    // written since the last clear.
    std::vector<float> buffers (4 * 262144);
    const int repeats = 2000;
    auto start = Clock::now();
    for (int r = 0; r < repeats; ++r)
    {
        std::memset (buffers.data(), 0, buffers.size() * sizeof (float));
        asm volatile ("" : : "r" (buffers.data()) : "memory");
    }
    const double fullUs = std::chrono::duration<double, std::micro> (Clock::now() - start).count() / repeats;

    for (float ms : { 40.0f, 400.0f, 2980.0f })
    {
        auto delay = std::make_unique<BlockDelay>();
        delay->reset (48000.0f);
        double total = 0.0;
        for (int r = 0; r < 200; ++r)
        {
            delay->setLength (ms * 48.0f + static_cast<float> (r % 2));
            for (int i = 0; i < static_cast<int> (ms * 48.0f) + 2; ++i)
                delay->processSample (0.1f, 0.1f);
            const auto s = Clock::now();
            delay->setLength (ms * 48.0f + static_cast<float> ((r + 1) % 2));
            total += std::chrono::duration<double, std::micro> (Clock::now() - s).count();
        }
        std::printf ("length change at %4.0f ms, 48 kHz: %.1f us (clearing all 4 MB: %.1f us)\n", ms, total / 200, fullUs);
    }

    // The whole chain while "time" turns: a new length every block.
    Instance i;
    i.everythingOn();
    auto& p = *i.processor;
    p.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    const int blocks = 2000;
    const auto times = timeBlocks (p, buffer, midi, blocks,
                                   [&] (int b) { i.set ("time", 300.0f + static_cast<float> (b % 200)); });
    std::printf ("chain, 1 voice, \"time\" turning, 48 kHz/512: mean %.4f ms, max %.4f ms\n", times.totalMs / blocks, times.worstMs);
}

const Bench chainBench ("chain", chain);
const Bench moduleBench ("modules", modules);
const Bench memoryBench ("memory", memory);
const Bench delayClearBench ("delay-clear", delayClear);
} // namespace

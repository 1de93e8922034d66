// What changes cost while the instrument plays: a preset loaded from the
// browser, a state restored by the host (both on the message thread, and the
// audio block that follows them), and the "time" knob swept, which changes
// the block delay's length on every block.
#include "BenchRegistry.h"
#include "ChainTiming.h"

#include "presets/PresetManager.h"

#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace
{
constexpr double rate = 44100.0;

struct Spread
{
    double totalMs = 0.0, worstMs = 0.0;
    int count = 0;

    void add (double ms)
    {
        totalMs += ms;
        worstMs = std::max (worstMs, ms);
        ++count;
    }

    double meanMs() const { return count > 0 ? totalMs / count : 0.0; }
};

void printSpread (const char* what, const Spread& s, double deadlineMs = 0.0)
{
    std::printf ("%-46s mean %8.4f ms  max %8.4f ms", what, s.meanMs(), s.worstMs);
    if (deadlineMs > 0.0)
        std::printf ("  (max %.1f %% of %.2f ms)", 100.0 * s.worstMs / deadlineMs, deadlineMs);
    std::printf ("\n");
}

// Eight held voices with every module on, prepared for blocks of blockSize.
struct Playing
{
    Instance instance;
    std::unique_ptr<kestrune::PresetManager> library; // made when first needed, gone before the instance
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;

    explicit Playing (int blockSize) : buffer (2, blockSize)
    {
        instance.everythingOn();
        instance.processor->prepareToPlay (rate, blockSize);
        for (int i = 0; i < 8; ++i)
            midi.addEvent (juce::MidiMessage::noteOn (1, 40 + 5 * i, (juce::uint8) 100), 0);
    }

    double timeBlock()
    {
        buffer.clear();
        const auto start = Clock::now();
        instance.processor->processBlock (buffer, midi);
        const auto ms = millisecondsSince (start);
        midi.clear();
        return ms;
    }
};

// Eight held voices, every module on, blocks of blockSize. Every interval
// blocks, change (untimed here, on this thread as on a message thread)
// makes its change and returns its own time; the block after it is timed
// apart from the others.
void playWithChanges (const char* what, int blockSize, int interval, const std::function<double (Playing&, int)>& change)
{
    Playing playing (blockSize);
    const int blocks = static_cast<int> (20.0 * rate / blockSize);
    Spread changes, after, others;
    for (int b = 0; b < blocks; ++b)
    {
        const bool changed = b > 0 && b % interval == 0;
        if (changed)
            changes.add (change (playing, b / interval));
        (changed ? after : others).add (playing.timeBlock());
    }

    const double deadlineMs = 1000.0 * blockSize / rate;
    std::printf ("%s, 8 voices, every module on, %.0f Hz, %d:\n", what, rate, blockSize);
    printSpread ("  the change itself (message thread)", changes);
    printSpread ("  the audio block after it", after, deadlineMs);
    printSpread ("  the other audio blocks", others, deadlineMs);
}

void presetChange()
{
    const juce::File factory { juce::String (VELMORA_FACTORY_PRESETS) };
    const auto user = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getNonexistentChildFile ("velmora-bench-presets", "", false);

    for (const int blockSize : { 512, 64 })
        playWithChanges ("preset change from the browser", blockSize, blockSize == 512 ? 20 : 160, [&] (Playing& playing, int n)
        {
            if (playing.library == nullptr)
            {
                // The settings made so far reach the state first, as they
                // would have long before a user opens the browser.
                auto& parameters = playing.instance.processor->parameters;
                parameters.copyState();
                playing.library = std::make_unique<kestrune::PresetManager> (parameters, kestrune::PresetFolders { user, factory });
                playing.library->scanPresetFolder();
            }
            const auto& presets = playing.library->presets;
            const auto start = Clock::now();
            playing.library->loadPreset (presets[static_cast<size_t> (n) % presets.size()].get());
            return millisecondsSince (start);
        });
    user.deleteRecursively();
}

void stateRestore()
{
    // Two saved states that differ in every module's settings.
    std::vector<juce::MemoryBlock> states (2);
    {
        Instance a;
        a.everythingOn();
        a.processor->getStateInformation (states[0]);
        a.set ("time", 1500.0f);
        a.set ("fmit", 100.0f);
        a.set ("bp1", 0.0f);
        a.set ("reverb", 0.8f);
        a.processor->getStateInformation (states[1]);
    }

    for (const int blockSize : { 512, 64 })
        playWithChanges ("setStateInformation", blockSize, blockSize == 512 ? 20 : 160, [&] (Playing& playing, int n)
        {
            const auto& state = states[static_cast<size_t> (n) % states.size()];
            const auto start = Clock::now();
            playing.instance.processor->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
            return millisecondsSince (start);
        });
}

void timeSweep()
{
    // "time" swept from 40 to 2980 ms and back over four seconds, a new
    // value every block, as host automation or a hand on the knob gives it.
    for (const int blockSize : { 512, 64 })
    {
        Playing playing (blockSize);
        const int blocksPerSweep = static_cast<int> (4.0 * rate / blockSize);
        Spread blocks;
        for (int b = 0; b < 5 * blocksPerSweep; ++b)
        {
            const double phase = static_cast<double> (b % blocksPerSweep) / blocksPerSweep;
            playing.instance.set ("time", static_cast<float> (40.0 + 2940.0 * (1.0 - std::abs (2.0 * phase - 1.0))));
            blocks.add (playing.timeBlock());
        }
        char what[96];
        std::snprintf (what, sizeof (what), "\"time\" swept, 8 voices, every module on, %d", blockSize);
        printSpread (what, blocks, 1000.0 * blockSize / rate);
    }
}

void changes()
{
    presetChange();
    stateRestore();
    timeSweep();
}

const Bench changesBench ("changes", changes);
} // namespace

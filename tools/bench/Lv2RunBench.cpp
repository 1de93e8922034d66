// The LV2 build's run() against the processor as the VST3 build drives it,
// in the same run: the same settings, notes and mixed block lengths (1 sample
// to the announced maximum, as hosts cut cycles at loop points and
// automation), timed in turns. Prints milliseconds per second of audio for
// each and their ratio; the goal is a ratio within 5 % of 1.
#include "BenchRegistry.h"
#include "ChainTiming.h"

#include "Lv2Host.h"

#include <JuceHeader.h>

#include <cstdio>
#include <random>
#include <vector>

namespace
{
constexpr double benchRate = 48000.0;
constexpr int maximumBlock = 512;
// In turns, the best of each: other work on the machine slows single rounds.
constexpr int rounds = 15;

const std::pair<const char*, float> benchSettings[] {
    { "bp1", 1.0f }, { "bp2", 1.0f }, { "fmit", 700.0f }, { "squeezeit", 400.0f }, { "bp3", 1.0f }, { "flangerit", 0.5f },
    { "ws", 1.0f }, { "timbre", 0.6f }, { "noise", 0.4f }, { "vibrato", 0.7f }, { "sustain", 1.0f }, { "time", 700.0f },
    { "reverb", 0.3f },
};

juce::MidiBuffer eightNotes()
{
    juce::MidiBuffer notes;
    for (int i = 0; i < 8; ++i)
        notes.addEvent (juce::MidiMessage::noteOn (1, 45 + 4 * i, static_cast<juce::uint8> (100)), 0);
    return notes;
}

// Block lengths for a number of seconds: mostly full blocks, with short
// ones of any length between them.
std::vector<int> mixedBlocks (double seconds)
{
    std::mt19937 random (7);
    std::vector<int> blocks;
    for (double total = 0.0; total < seconds * benchRate;)
    {
        const int length = std::uniform_int_distribution<int> (0, 3) (random) == 0
                               ? std::uniform_int_distribution<int> (1, maximumBlock) (random)
                               : maximumBlock;
        blocks.push_back (length);
        total += length;
    }
    return blocks;
}

double secondsOf (const std::vector<int>& blocks)
{
    double samples = 0.0;
    for (const int length : blocks)
        samples += length;
    return samples / benchRate;
}

double timeLv2 (Lv2Instance& lv2, const std::vector<int>& blocks)
{
    const juce::MidiBuffer none;
    const auto start = Clock::now();
    for (const int length : blocks)
        lv2.run (length, none);
    return millisecondsSince (start);
}

double timeProcessor (Instance& vst3Side, juce::AudioBuffer<float>& buffer, const std::vector<int>& blocks)
{
    juce::MidiBuffer none;
    const auto start = Clock::now();
    for (const int length : blocks)
    {
        // A view of the host's buffer, as the VST3 wrapper hands it over.
        float* channels[] { buffer.getWritePointer (0), buffer.getWritePointer (1) };
        juce::AudioBuffer<float> block (channels, 2, length);
        block.clear();
        vst3Side.processor->processBlock (block, none);
    }
    return millisecondsSince (start);
}

void lv2Run()
{
    auto& world = builtBundleWorld (VELMORA_LV2_BUNDLE);
    const auto* plugin = world.find (VELMORA_LV2_URI);
    if (plugin == nullptr)
    {
        std::printf ("the LV2 bundle was not found in %s\n", VELMORA_LV2_BUNDLE);
        return;
    }

    Lv2Instance lv2 (world, *plugin, benchRate, maximumBlock);
    Instance vst3Side;
    vst3Side.processor->prepareToPlay (benchRate, maximumBlock);
    juce::AudioBuffer<float> buffer (2, maximumBlock);

    for (const auto& [id, value] : benchSettings)
    {
        lv2.setParameter (id, value);
        vst3Side.set (id, value);
    }
    auto notes = eightNotes();
    lv2.run (maximumBlock, notes);
    vst3Side.processor->processBlock (buffer, notes);

    const auto blocks = mixedBlocks (5.0);
    const auto seconds = secondsOf (blocks);
    double lv2Best = 1.0e30, vst3Best = 1.0e30;
    for (int round = 0; round < rounds; ++round)
    {
        lv2Best = std::min (lv2Best, timeLv2 (lv2, blocks));
        vst3Best = std::min (vst3Best, timeProcessor (vst3Side, buffer, blocks));
    }

    std::printf ("%zu blocks of 1 to %d samples at %.0f Hz, 8 notes, every module on; best of %d rounds\n",
                 blocks.size(), maximumBlock, benchRate, rounds);
    std::printf ("  LV2 run()           %8.3f ms per second of audio\n", lv2Best / seconds);
    std::printf ("  processor (VST3)    %8.3f ms per second of audio\n", vst3Best / seconds);
    std::printf ("  LV2 / VST3          %8.3f\n", lv2Best / vst3Best);
}

const Bench lv2RunBench ("lv2-run", lv2Run);
} // namespace

#include "tests/ProcessorHarness.h"

#include "engine/SynthVoice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

// The whole chain's output, bit for bit, pinned for a few demanding runs.
// Speed work on the engine must not change the sound: each run is made
// repeatable (fixed seeds for the stereo placement, the voices' noise and the
// rooms' spread) and its every output sample is folded into a checksum that
// was recorded from the engine before any of that work.
namespace
{
// FNV-1a over the bit patterns, so even the sign of a zero counts.
struct Checksum
{
    std::uint64_t value = 14695981039346656037ull;

    void add (float x)
    {
        std::uint32_t bits;
        std::memcpy (&bits, &x, sizeof (bits));
        for (int byte = 0; byte < 4; ++byte)
        {
            value ^= (bits >> (8 * byte)) & 0xffu;
            value *= 1099511628211ull;
        }
    }
};

struct Scenario
{
    const char* name;
    double rate;
    int blockSize;
    int numBlocks;
    std::function<void (ProcessorHarness&)> setUp;
    std::function<void (ProcessorHarness&, int block)> beforeBlock;
    std::uint64_t expected;
};

struct Result
{
    std::uint64_t checksum;
    std::vector<float> blockPeaks;
};

Result play (const Scenario& run)
{
    ProcessorHarness h;

    // Every source of chance the engine has, fixed.
    juce::Random placement (1234);
    std::srand (77);
    for (int i = 0; i < h.processor->synth.getNumVoices(); ++i)
    {
        auto* voice = static_cast<SynthVoice*> (h.processor->synth.getVoice (i));
        voice->seedNoise (1000 + i);
        voice->usePlacementRandom (placement);
    }

    h.prepare (run.rate, run.blockSize);
    run.setUp (h);

    Result result { {}, {} };
    Checksum sum;
    for (int b = 0; b < run.numBlocks; ++b)
    {
        run.beforeBlock (h, b);
        const auto& out = h.process (run.blockSize);
        float peak = 0.0f;
        for (int i = 0; i < out.getNumSamples(); ++i)
            for (int c = 0; c < 2; ++c)
            {
                sum.add (out.getSample (c, i));
                peak = std::max (peak, std::abs (out.getSample (c, i)));
            }
        result.blockPeaks.push_back (peak);
    }
    result.checksum = sum.value;
    return result;
}

int blocksFor (double seconds, double rate, int blockSize)
{
    return static_cast<int> (seconds * rate / blockSize);
}

// Eight voices and a ninth that steals one, every module on, and the
// controls moving on every block: tilt, flanger, octave mix and direction,
// reverse, delay time and modulation, pitch bend and mod wheel.
Scenario busy (double rate, int blockSize, std::uint64_t expected)
{
    return { "busy", rate, blockSize, blocksFor (3.0, rate, blockSize),
             [] (ProcessorHarness& h)
             {
                 h.switchEverythingOn();
                 h.set ("reverb", 0.6f);
                 h.set ("release", 0.3f);
             },
             [rate, blockSize] (ProcessorHarness& h, int b)
             {
                 const float phase = static_cast<float> (b) / 97.0f;
                 h.set ("tilt", std::sin (phase * 6.0f));
                 h.set ("flangerit", std::sin (phase * 4.0f));
                 h.set ("rate", 0.5f + 4.0f * (1.0f + std::sin (phase)));
                 h.set ("octave", 0.5f + 0.5f * std::sin (phase * 3.0f));
                 h.set ("drywet", 0.5f + 0.4f * std::sin (phase * 2.0f));
                 h.set ("up", (b / 40) % 2 == 0 ? 1.0f : 0.0f);
                 h.set ("rev", (b / 55) % 2 == 0 ? 1.0f : 0.0f);
                 h.set ("pre", (b / 70) % 2 == 0 ? 1.0f : 0.0f);
                 h.set ("squeezeit", (b / 30) % 2 == 0 ? 300.0f : -450.0f);
                 h.set ("fmit", 200.0f + 1000.0f * (0.5f + 0.5f * std::sin (phase * 5.0f)));
                 h.set ("fdbk", 0.5f);
                 if (b % 50 == 0)
                     h.set ("time", 150.0f + static_cast<float> ((b * 37) % 600));

                 const int blocksPerSecond = static_cast<int> (rate / blockSize);
                 if (b == 0)
                     for (int n = 0; n < 8; ++n)
                         h.noteOn (36 + 7 * n, n * 3 % blockSize, static_cast<juce::uint8> (40 + 10 * n));
                 if (b == blocksPerSecond)
                     h.noteOn (90, 5);
                 if (b == 2 * blocksPerSecond)
                     for (int n = 0; n < 8; ++n)
                         h.noteOff (36 + 7 * n, n % blockSize);
                 if (b % 9 == 0)
                     h.midi.addEvent (juce::MidiMessage::pitchWheel (1, (b * 611) % 16384), 1);
                 if (b % 13 == 0)
                     h.midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, (b * 5) % 128), 2);
             },
             expected };
}

// A short phrase with long silences between its notes: voices fall idle,
// the octaver, flanger and delay run on silence and wake again.
Scenario sparse (std::uint64_t expected)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;
    return { "sparse", rate, blockSize, blocksFor (12.0, rate, blockSize),
             [] (ProcessorHarness& h)
             {
                 h.set ("bp1", 1.0f);
                 h.set ("bp3", 1.0f);
                 h.set ("flangerit", -0.4f);
                 h.set ("ws", 1.0f);
                 h.set ("reverb", 0.5f);
             },
             [] (ProcessorHarness& h, int b)
             {
                 struct Note { int on, off, key; };
                 constexpr int second = static_cast<int> (rate / blockSize);
                 constexpr Note phrase[] = { { 0, second / 3, 60 }, { 5 * second, 5 * second + 20, 67 }, { 9 * second, 9 * second + 5, 72 } };
                 for (const auto& n : phrase)
                 {
                     if (b == n.on)
                         h.noteOn (n.key, 100);
                     if (b == n.off)
                         h.noteOff (n.key, 7);
                 }
             },
             expected };
}

// One short note, then more than a minute of silence, in which the reverb
// tail dies away to exact zero, and a note again.
constexpr double tailRate = 22050.0;
constexpr int tailBlockSize = 256;
const int tailSecondNote = blocksFor (75.0, tailRate, tailBlockSize);

Scenario tail (std::uint64_t expected)
{
    constexpr double rate = tailRate;
    constexpr int blockSize = tailBlockSize;
    return { "tail", rate, blockSize, tailSecondNote + blocksFor (2.0, rate, blockSize),
             [] (ProcessorHarness& h)
             {
                 h.set ("reverb", 1.0f);
                 h.set ("sustain", 1.0f);
             },
             [] (ProcessorHarness& h, int b)
             {
                 if (b == 0)
                     h.noteOn (64, 10);
                 if (b == 16)
                     h.noteOff (64, 3);
                 if (b == tailSecondNote)
                     h.noteOn (71, 100);
             },
             expected };
}

// Silence from the start, then a phrase: the effects start from rest.
Scenario lateStart (std::uint64_t expected)
{
    constexpr double rate = 44100.0;
    constexpr int blockSize = 128;
    return { "late start", rate, blockSize, blocksFor (5.0, rate, blockSize),
             [] (ProcessorHarness& h)
             {
                 h.switchEverythingOn();
                 h.set ("reverb", 0.8f);
             },
             [] (ProcessorHarness& h, int b)
             {
                 const int second = static_cast<int> (rate / blockSize);
                 if (b == 2 * second + 17)
                     h.noteOn (50, 33);
                 if (b == 3 * second)
                     h.noteOff (50, 0);
             },
             expected };
}
// The checksums were recorded where the C library's sine, exponential and
// arctangent take their fused multiply-add code paths, as they do on any
// x86-64 processor of the last decade; older processors take other paths
// whose last bits may differ, which says nothing about the engine.
bool mathsMatchTheRecording()
{
   #if defined(__x86_64__) && defined(__GNUC__)
    return __builtin_cpu_supports ("fma");
   #else
    return true;
   #endif
}
} // namespace

TEST (SoundPin, WholeChainOutputIsUnchanged)
{
    if (! mathsMatchTheRecording())
        GTEST_SKIP() << "the pinned checksums need the C library's fused multiply-add maths";

    const Scenario runs[] = {
        busy (44100.0, 333, 0x839051b99e5ef3e7ull),
        busy (96000.0, 64, 0xaf3ee1a26cf9ddddull),
        sparse (0x59448ed45c6c0d08ull),
        tail (0x099cefd093fd76caull),
        lateStart (0xd9f289a7dc5670c6ull),
    };

    for (const auto& run : runs)
    {
        const auto result = play (run);
        EXPECT_EQ (result.checksum, run.expected)
            << run.name << " at " << run.rate << " Hz, blocks of " << run.blockSize
            << ": 0x" << std::hex << result.checksum;
    }
}

TEST (SoundPin, ReverbTailComesToRestAtExactZero)
{
    const auto result = play (tail (0));
    EXPECT_EQ (result.blockPeaks[static_cast<size_t> (tailSecondNote - 1)], 0.0f);
    EXPECT_GT (result.blockPeaks.back(), 0.0f);
}

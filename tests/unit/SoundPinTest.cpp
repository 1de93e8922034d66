#include "tests/sound/SoundRuns.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

// The chain without the octaver and the room, bit for bit: voices, delay,
// flanger and filters are pinned for a few demanding runs, whose every output
// sample is folded into a checksum recorded from the engine before any speed
// work. (The octaver and the room are held to a tolerance against a reference
// build instead, where a faster but exact-enough form may change last bits.)
namespace
{
// FNV-1a over the bit patterns; a zero counts as +0, as its sign is never
// heard and a mixer's 0 x (anything) may carry either.
struct Checksum
{
    std::uint64_t value = 14695981039346656037ull;

    void add (float x)
    {
        if (x == 0.0f)
            x = 0.0f;
        std::uint32_t bits;
        std::memcpy (&bits, &x, sizeof (bits));
        for (int byte = 0; byte < 4; ++byte)
        {
            value ^= (bits >> (8 * byte)) & 0xffu;
            value *= 1099511628211ull;
        }
    }
};

struct Played
{
    std::uint64_t checksum = 0;
    std::vector<float> blockPeaks;
};

Played play (const SoundRun& run)
{
    Played result;
    Checksum sum;
    SoundRuns::play (run, [&] (const juce::AudioBuffer<float>& out)
    {
        float peak = 0.0f;
        for (int i = 0; i < out.getNumSamples(); ++i)
            for (int c = 0; c < 2; ++c)
            {
                sum.add (out.getSample (c, i));
                peak = std::max (peak, std::abs (out.getSample (c, i)));
            }
        result.blockPeaks.push_back (peak);
    });
    result.checksum = sum.value;
    return result;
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

TEST (SoundPin, ChainWithoutOctaverAndRoomIsUnchangedBitForBit)
{
    if (! mathsMatchTheRecording())
        GTEST_SKIP() << "the pinned checksums need the C library's fused multiply-add maths";

    const std::uint64_t expected[] = { 0x811f02107a77b14cull, 0x04e5f5869bd5932cull, 0x6e0e32c6f30bc3acull,
                                       0x9da5cce1b1830d57ull, 0x3f15d54a28890819ull };
    const auto runs = SoundRuns::scenariosWithoutOctaverAndRoom();
    ASSERT_EQ (runs.size(), std::size (expected));

    for (size_t i = 0; i < runs.size(); ++i)
    {
        const auto result = play (runs[i]);
        EXPECT_EQ (result.checksum, expected[i])
            << runs[i].name << " at " << runs[i].rate << " Hz, blocks of " << runs[i].blockSize
            << ": 0x" << std::hex << result.checksum;
    }
}

TEST (SoundPin, ReverbTailComesToRestAtExactZero)
{
    for (const auto& run : SoundRuns::scenarios())
    {
        if (run.name != "tail")
            continue;

        // The second note comes two seconds before the end.
        const auto result = play (run);
        const auto secondNote = static_cast<size_t> (run.numBlocks - static_cast<int> (2.0 * run.rate / run.blockSize));
        EXPECT_EQ (result.blockPeaks[secondNote - 1], 0.0f);
        EXPECT_GT (result.blockPeaks.back(), 0.0f);
        return;
    }
    FAIL() << "no tail scenario";
}

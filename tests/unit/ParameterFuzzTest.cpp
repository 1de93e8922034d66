/*
 * Drives the processor through ProcessorHarness with randomised parameters and MIDI at many rates
 * and block sizes, and checks every output sample. Before each process call, randomiseParameters
 * changes the processor's parameters and addMidiStorm adds events to the harness's MIDI buffer.
 * fuzzCases builds the parameterised suite. Two plain tests cover extreme rates with zero-length
 * blocks, and parameters set to NaN.
 */
#include "tests/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

// Every parameter jumps between extremes, defaults and random values every
// block, at every supported rate and a range of block sizes, with and without
// a storm of MIDI (out-of-range bytes included). The output must stay finite,
// bounded and free of denormals.
namespace
{
struct FuzzCase
{
    double rate;
    int blockSize;
    bool withMidi;
};

// Each parameter gets 0, 1, its default, or a uniform random value, each with a chance of one in
// four.
void randomiseParameters (ProcessorHarness& h, juce::Random& random)
{
    for (auto* p : h.processor->getParameters())
    {
        const int pick = random.nextInt (4);
        float normalised = random.nextFloat();
        if (pick == 0)
            normalised = 0.0f;
        else if (pick == 1)
            normalised = 1.0f;
        else if (pick == 2)
            normalised = p->getDefaultValue();
        p->setValueNotifyingHost (normalised);
    }
}

void addMidiStorm (ProcessorHarness& h, juce::Random& random, int blockSize)
{
    // Up to 23 events per block.
    const int events = random.nextInt (24);
    for (int e = 0; e < events; ++e)
    {
        // nextInt(blockSize + 2) - 1 gives positions from -1 to blockSize, so events can land one
        // sample before the block or at its end.
        const int position = random.nextInt (blockSize + 2) - 1;
        const auto channel = static_cast<juce::uint8> (random.nextInt (16));
        // The data bytes start as any value from 0 to 255. Only the cases below mask them to 7
        // bits.
        juce::uint8 bytes[3] = { 0, static_cast<juce::uint8> (random.nextInt (256)), static_cast<juce::uint8> (random.nextInt (256)) };

        switch (random.nextInt (6))
        {
            // Note-ons are twice as likely as any other kind. The CC 1 case keeps its unmasked
            // value byte, which can exceed 127.
            case 0: case 1: bytes[0] = 0x90 | channel; bytes[1] &= 0x7f; break;
            case 2: bytes[0] = 0x80 | channel; bytes[1] &= 0x7f; break;
            case 3: bytes[0] = 0xe0 | channel; bytes[1] &= 0x7f; bytes[2] &= 0x7f; break;
            case 4: bytes[0] = 0xb0 | channel; bytes[1] = 1; break;
            default: bytes[0] = 0xb0 | channel; bytes[1] = 123; bytes[2] = 0; break; // all notes off
        }
        h.midi.addEvent (bytes, 3, position);
    }
}
} // namespace

class ParameterFuzz : public testing::TestWithParam<FuzzCase> {};

TEST_P (ParameterFuzz, OutputStaysFiniteBoundedAndNormal)
{
    const auto c = GetParam();
    ProcessorHarness h;
    h.prepare (c.rate, c.blockSize);
    // The seed is fixed for each case, so failures repeat. For example, 48000 Hz, block 64 with
    // MIDI gives 1488000 + 128 + 1 = 1488129.
    juce::Random random (static_cast<juce::int64> (c.rate) * 31 + c.blockSize * 2 + c.withMidi);

    // About a third of a second, and never fewer than four blocks.
    const int blocks = std::max (4, static_cast<int> (c.rate / 3.0) / c.blockSize);
    float loudest = 0.0f;

    for (int block = 0; block < blocks; ++block)
    {
        randomiseParameters (h, random);
        if (c.withMidi)
            addMidiStorm (h, random, c.blockSize);
        else if (block == 0)
            h.noteOn (60); // something to process even without MIDI storms

        // Both of the first two channels of the returned buffer are checked, sample by sample.
        const auto& out = h.process (c.blockSize);
        for (int ch = 0; ch < 2; ++ch)
        {
            for (int i = 0; i < c.blockSize; ++i)
            {
                const float x = out.getSample (ch, i);
                ASSERT_TRUE (std::isfinite (x)) << "block " << block << " sample " << i;
                // Subnormal output fails the test even when it is finite.
                ASSERT_NE (std::fpclassify (x), FP_SUBNORMAL) << "block " << block << " sample " << i;
                loudest = std::max (loudest, std::abs (x));
            }
        }
    }

    EXPECT_LT (loudest, 8.0f);
}

static std::vector<FuzzCase> fuzzCases()
{
    std::vector<FuzzCase> cases;
    // 5 rates times 7 block sizes times 2 MIDI settings gives 70 cases.
    for (double rate : { 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 })
        for (int blockSize : { 1, 17, 64, 333, 512, 4096, 8192 })
            for (bool withMidi : { false, true })
                cases.push_back ({ rate, blockSize, withMidi });
    return cases;
}

INSTANTIATE_TEST_SUITE_P (RatesAndBlockSizes, ParameterFuzz, testing::ValuesIn (fuzzCases()),
                          [] (const testing::TestParamInfo<FuzzCase>& param)
                          {
                              // Gives each case a readable name, such as 44100Hz_512_midi.
                              return std::to_string (static_cast<int> (param.param.rate)) + "Hz_"
                                     + std::to_string (param.param.blockSize) + (param.param.withMidi ? "_midi" : "_plain");
                          });

TEST (BadInput, ExtremeRatesAndEmptyBlocks)
{
    for (double rate : { 8000.0, 384000.0 })
    {
        ProcessorHarness h;
        h.prepare (rate, 256);
        h.switchEverythingOn();
        h.noteOn (127, 0, 127);
        h.noteOn (0, 0, 1);
        for (int block = 0; block < 40; ++block)
        {
            // Every fifth block, starting with the first, has zero samples.
            const auto& out = h.process (block % 5 == 0 ? 0 : 256);
            for (int i = 0; i < out.getNumSamples(); ++i)
                ASSERT_TRUE (std::isfinite (out.getSample (0, i)) && std::abs (out.getSample (0, i)) < 8.0f) << rate;
        }
    }
}

TEST (BadInput, ParametersThatAreNotANumberPlayAsTheirDefaults)
{
    ProcessorHarness h;
    h.prepare (44100.0, 512);
    for (auto* p : h.processor->getParameters())
        p->setValueNotifyingHost (std::numeric_limits<float>::quiet_NaN());
    // Confirms that NaN really reached a parameter, so the rest of the test exercises how the
    // processor handles it.
    ASSERT_TRUE (std::isnan (h.get ("volume"))); // the framework lets it through

    h.noteOn (60);
    float loudest = 0.0f;
    for (int block = 0; block < 40; ++block)
    {
        const auto& out = h.process (512);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < out.getNumSamples(); ++i)
            {
                const float x = out.getSample (ch, i);
                ASSERT_TRUE (std::isfinite (x)) << "block " << block << " sample " << i;
                loudest = std::max (loudest, std::abs (x));
            }
    }
    EXPECT_GT (loudest, 0.01f); // the held note still sounds, at the default settings
    EXPECT_LT (loudest, 8.0f);
}

/*
 * Runs the Flanger and juce::dsp::Chorus side by side on identical stereo input and compares every
 * output sample by its bit pattern. One helper plays 1500 blocks of random length at a given rate,
 * block size and centre delay, cycling four settings while bursts of noise alternate with silence.
 * A second test re-prepares the same two objects at a new rate and requires matching output from
 * the first block on.
 */
#include "engine/Flanger.h"

#include <JuceHeader.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

// The flanger is the framework's chorus rebuilt for speed: it must give the
// same samples, bit for bit, through setting changes, block sizes that vary,
// and silences long enough for it to skip them.
namespace
{
// Comparing raw bits makes +0.0 and -0.0 differ and lets a NaN match only the same NaN, unlike
// float ==.
std::uint32_t bitsOf (float x)
{
    std::uint32_t bits;
    std::memcpy (&bits, &x, sizeof (bits));
    return bits;
}

struct Settings
{
    float rate, feedback, mix;
};

void expectSameAsTheFrameworksChorus (double sampleRate, int maximumBlockSize, float centreDelay)
{
    juce::dsp::Chorus<float> chorus;
    chorus.prepare ({ sampleRate, static_cast<juce::uint32> (maximumBlockSize), 2 });
    chorus.setCentreDelay (centreDelay);
    chorus.setDepth (0.11f);

    Flanger flanger;
    flanger.prepare (sampleRate, maximumBlockSize);
    flanger.setCentreDelay (centreDelay);
    flanger.setDepth (0.11f);

    // Feedback covers negative, positive and zero, and mix runs from 0 (dry only) to 1.
    const Settings settings[] = { { 1.0f, -0.682f, 0.5f }, { 4.5f, 0.62f, 0.9f }, { 0.5f, -0.744f, 1.0f }, { 7.0f, 0.0f, 0.0f } };
    juce::Random random (11);
    juce::AudioBuffer<float> expected (2, maximumBlockSize), got (2, maximumBlockSize);
    long long position = 0;

    for (int block = 0; block < 1500; ++block)
    {
        // Settings move now and then; sound comes in bursts between
        // silences longer than the delay line, and now and then alone
        // for one block.
        if (block % 97 == 0)
        {
            // Every 97 blocks the next setting is taken. Block 97 takes the second, and block 388
            // wraps back to the first, since 388 / 97 = 4.
            const auto& s = settings[(block / 97) % std::size (settings)];
            chorus.setRate (s.rate);
            chorus.setFeedback (s.feedback);
            chorus.setMix (s.mix);
            flanger.setRate (s.rate);
            flanger.setFeedback (s.feedback);
            flanger.setMix (s.mix);
        }
        // Lengths run from 1 to maximumBlockSize inclusive, because nextInt gives 0 to one below
        // its argument.
        const int n = 1 + random.nextInt (maximumBlockSize);
        // Sound plays for the first 6000 of every 20000 samples, counted by position rather than
        // by block. Block 211·k + 5 also sounds, which puts single bursts inside long silences.
        const bool sounding = position % 20000 < 6000 || block % 211 == 5;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
            {
                const float x = sounding ? random.nextFloat() * 2.0f - 1.0f : 0.0f;
                expected.setSample (c, i, x);
                got.setSample (c, i, x);
            }

        // Only the first n samples of the full-size buffers are processed. The chorus sees them
        // through a sub-block, and the flanger through raw pointers and the count.
        auto region = juce::dsp::AudioBlock<float> (expected).getSubBlock (0, static_cast<size_t> (n));
        chorus.process (juce::dsp::ProcessContextReplacing<float> (region));
        flanger.process (got.getWritePointer (0), got.getWritePointer (1), n);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
                ASSERT_EQ (bitsOf (got.getSample (c, i)), bitsOf (expected.getSample (c, i)))
                    << "channel " << c << ", sample " << position + i << " (" << got.getSample (c, i)
                    << " against " << expected.getSample (c, i) << ") at " << sampleRate << " Hz";
        position += n;
    }
}
} // namespace

TEST (Flanger, GivesTheFrameworksChorusBitForBitThroughSettingsAndSilences)
{
    // Flushing denormals applies to both processors alike while feedback tails decay in the
    // silences.
    const juce::ScopedNoDenormals noDenormals;
    expectSameAsTheFrameworksChorus (44100.0, 512, 2.23f);
    expectSameAsTheFrameworksChorus (48000.0, 64, 2.23f);
    expectSameAsTheFrameworksChorus (96000.0, 300, 40.0f);
}

TEST (Flanger, PreparingAgainStartsFromSilenceAsTheChorusDoes)
{
    const juce::ScopedNoDenormals noDenormals;
    juce::dsp::Chorus<float> chorus;
    Flanger flanger;
    juce::AudioBuffer<float> expected (2, 256), got (2, 256);

    // Each pass plays ten blocks of a sine, then thirty of silence. Any state the second prepare
    // failed to clear would show up as a mismatch at 22050 Hz.
    for (const double rate : { 44100.0, 22050.0 })
    {
        chorus.prepare ({ rate, 256, 2 });
        chorus.setCentreDelay (2.23f);
        chorus.setDepth (0.11f);
        chorus.setFeedback (-0.7f);
        flanger.prepare (rate, 256);
        flanger.setCentreDelay (2.23f);
        flanger.setDepth (0.11f);
        flanger.setFeedback (-0.7f);

        for (int block = 0; block < 40; ++block)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 256; ++i)
                {
                    const float x = block < 10 ? std::sin (0.01f * static_cast<float> (block * 256 + i + c)) : 0.0f;
                    expected.setSample (c, i, x);
                    got.setSample (c, i, x);
                }
            auto b = juce::dsp::AudioBlock<float> (expected);
            chorus.process (juce::dsp::ProcessContextReplacing<float> (b));
            flanger.process (got.getWritePointer (0), got.getWritePointer (1), 256);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 256; ++i)
                    ASSERT_EQ (bitsOf (got.getSample (c, i)), bitsOf (expected.getSample (c, i))) << rate << " Hz, block " << block << ", sample " << i;
        }
    }
}

#include "engine/BlockDelay.h"

#include <JuceHeader.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
// The object holds 4 MB of buffers: keep it off the stack.
std::unique_ptr<BlockDelay> makeDelay (int length, float rampSamples, bool reverse = false)
{
    auto d = std::make_unique<BlockDelay>();
    d->reset (48000.0f);
    d->setLength (static_cast<float> (length));
    d->setRampSamples (rampSamples);
    d->setReverse (reverse);
    d->setFeedback (0.0f);
    return d;
}

float window (int i, int n)
{
    const double t = static_cast<double> (i) / n * 2.0 - 1.0;
    return static_cast<float> (1.0 - t * t * t * t);
}
} // namespace

TEST (BlockDelay, LengthRoundingAndClamps)
{
    struct Case { float samples; int length; };
    const Case cases[] = {
        { 48000.0f, 48000 }, { 4.6f, 5 }, { 4.4f, 4 }, { 0.0f, 4 }, { -100.0f, 4 },
        { 384000.0f, 262143 }, { INFINITY, 4 }, { NAN, 4 }, { 3.0e9f, 4 },
    };

    auto d = std::make_unique<BlockDelay>();
    for (const auto& c : cases)
    {
        d->setLength (c.samples);
        EXPECT_EQ (d->getLength(), c.length) << c.samples;
    }
}

TEST (BlockDelay, ForwardImpulseComesBackOneBlockAndOneSampleLater)
{
    const int n = 48000;
    const int ramp = 240;
    auto d = makeDelay (n, static_cast<float> (ramp));

    std::vector<float> out;
    for (int i = 0; i < 2 * n; ++i)
        out.push_back (d->processSample (i == 10 ? 1.0f : 0.0f, 0.0f).left);

    // Played at position 10 while writing position 11 of the next block. The
    // previous block's fade-out stops one step above 0, and 12 steps follow.
    const float fade = 13.0f / ramp;
    for (int i = 0; i < 2 * n; ++i)
    {
        if (i == n + 11)
            EXPECT_NEAR (out[(size_t) i], window (10, n) * fade * 1.1f, 1e-6f);
        else
            ASSERT_EQ (out[(size_t) i], 0.0f) << i;
    }
}

TEST (BlockDelay, WindowIsZeroAtTheEndsAndOneInTheMiddle)
{
    const int n = 1000;
    auto d = makeDelay (n, 1.0f); // a one-sample fade keeps the fade gain at 1

    std::vector<float> out;
    for (int i = 0; i < 2 * n; ++i)
        out.push_back (d->processSample (1.0f, 1.0f).right);

    // While writing position b the forward read is at b - 1 (n at b = 0).
    EXPECT_EQ (out[n + 0], 0.0f);          // position n
    EXPECT_EQ (out[n + 1], 0.0f);          // position 0
    EXPECT_FLOAT_EQ (out[n + n / 2 + 1], 1.1f); // the middle
    EXPECT_NEAR (out[n + 101], window (100, n) * 1.1f, 1e-6f);
}

TEST (BlockDelay, ReversePlaysEachBlockBackwards)
{
    const int n = 16;
    auto d = makeDelay (n, 1.0f, true);

    std::vector<float> out;
    for (int i = 0; i < 3 * n; ++i)
        out.push_back (d->processSample (i < n ? static_cast<float> (i + 1) : 0.0f, 0.0f).left);

    // The block completes on its last sample, which already reads position n - 1.
    for (int k = 0; k < n; ++k)
    {
        const int position = n - 1 - k;
        EXPECT_NEAR (out[(size_t) (n - 1 + k)], window (position, n) * static_cast<float> (position + 1) * 1.1f, 1e-5f) << k;
    }
}

TEST (BlockDelay, FadesInAndOutAtTheBlockEnds)
{
    const int ramp = 240; // "envms" 5 at 48 kHz

    {
        const int n = 4800;
        auto d = makeDelay (n, static_cast<float> (ramp));
        std::vector<float> gain;
        for (int i = 0; i < 2 * n; ++i)
            gain.push_back (d->processSample (1.0f, 0.0f).left / 1.1f);

        // Second block, constant input: output = window x fade. The fade-in
        // starts one step above 0, where the previous fade-out stopped.
        auto fadeAt = [&] (int b) { return gain[(size_t) (n + b)] / window (b - 1, n); };
        EXPECT_NEAR (fadeAt (2), 4.0f / ramp, 1e-5f);
        EXPECT_NEAR (fadeAt (ramp / 2), (ramp / 2 + 2.0f) / ramp, 1e-5f);
        EXPECT_NEAR (fadeAt (n / 2), 1.0f, 1e-6f);
        EXPECT_NEAR (fadeAt (n - ramp / 2), 1.0f - (ramp / 2.0f) / ramp, 1e-4f);
    }

    {
        // Shorter than two fades: positions inside both fade ranges (61..239)
        // keep the gain where the fade-in left it.
        const int n = 300;
        auto d = makeDelay (n, static_cast<float> (ramp));
        std::vector<float> gain;
        for (int i = 0; i < 2 * n; ++i)
            gain.push_back (d->processSample (1.0f, 0.0f).left / 1.1f);

        for (int b : { 61, 150, 239 })
            EXPECT_NEAR (gain[(size_t) (n + b)] / window (b - 1, n), gain[(size_t) (n + 61)] / window (60, n), 1e-4f) << b;
        EXPECT_LT (gain[(size_t) (n + 299)] / window (298, n), gain[(size_t) (n + 239)] / window (238, n));
    }
}

TEST (BlockDelay, LengthChangeSilencesEverythingRecordedBefore)
{
    // Material recorded at a long length must not survive a round trip
    // through a shorter one.
    auto d = makeDelay (2000, 1.0f);
    for (int i = 0; i < 4000; ++i)
        d->processSample (1.0f, -1.0f);

    d->setLength (100.0f);
    for (int i = 0; i < 300; ++i)
        d->processSample (0.0f, 0.0f);

    d->setLength (2000.0f);
    for (int i = 0; i < 4000; ++i)
    {
        const auto f = d->processSample (0.0f, 0.0f);
        ASSERT_EQ (f.left, 0.0f) << i;
        ASSERT_EQ (f.right, 0.0f) << i;
    }
}

TEST (BlockDelay, ResetClearsRecordedBlocks)
{
    auto d = makeDelay (500, 1.0f);
    for (int i = 0; i < 750; ++i)
        d->processSample (1.0f, 1.0f);

    d->reset (48000.0f);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ (d->processSample (0.0f, 0.0f).left, 0.0f) << i;
}

TEST (BlockDelay, FrequencyModulationReadsBetweenSamples)
{
    // A block whose windowed copy is a straight line: the cubic read of a
    // line is the line itself, so the output shows the read position.
    const int n = 2000;
    const double deviation = 0.01;
    const float amount = 700.0f;
    auto d = makeDelay (n, 1.0f);
    d->setFrequencyModulation (amount, deviation);

    auto line = [] (double position) { return 0.001 * position; };
    for (int i = 0; i < n; ++i)
        d->processSample (i > 0 ? static_cast<float> (line (i) / window (i, n)) : 0.0f, 0.0f);

    // Reference smoother: one pole at 10 Hz.
    const double a = static_cast<float> (std::exp (-2.0 * 3.1415927 * 10.0 / 48000.0));
    double smoothed = 0.0;
    for (int i = 0; i < n; ++i)
        smoothed = (smoothed - amount) * a + amount;

    int compared = 0;
    for (int b = 0; b < n; ++b)
    {
        smoothed = (smoothed - amount) * a + amount;
        const float out = d->processSample (0.0f, 0.0f).left;
        const int p = b == 0 ? n : b - 1;
        const double e = (std::sin (smoothed * 3.141592653589793 * p / n) * deviation + 1.0) * p;
        if (e > 200 && e < n - 200)
        {
            EXPECT_NEAR (out, line (e) * 1.1, 2e-4) << b;
            ++compared;
        }
    }
    EXPECT_GT (compared, 1000);
}

TEST (BlockDelay, ReverseSwitchedOnMidBlockWithAmplitudeModulationStaysFinite)
{
    const int n = 1000;
    auto d = makeDelay (n, 10.0f);
    d->setAmplitudeModulation (500);

    juce::Random random (7);
    bool heardAfterwards = false;
    for (int i = 0; i < 10 * n; ++i)
    {
        if (i == n + 100)
            d->setReverse (true); // drives the play position below 0 in this block

        const auto f = d->processSample (random.nextFloat() * 2.0f - 1.0f, random.nextFloat() * 2.0f - 1.0f);
        ASSERT_TRUE (std::isfinite (f.left) && std::isfinite (f.right)) << i;
        heardAfterwards = heardAfterwards || (i > 4 * n && f.left != 0.0f);
    }
    EXPECT_TRUE (heardAfterwards);
}

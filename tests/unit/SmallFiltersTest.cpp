/*
 * Checks OnePoleFilter and DcBlocker against closed forms. It covers the low-pass and high-pass
 * step responses and a default filter passing its input through. It also covers tiny states being
 * flushed to exact zero, the DC blocker's pole following the sample rate, its geometric step
 * decay, and prepare clearing its history.
 */
#include "engine/DcBlocker.h"
#include "engine/OnePoleFilter.h"

#include <gtest/gtest.h>

#include <cmath>

TEST (OnePoleFilter, LowpassStepFollowsTheClosedForm)
{
    OnePoleFilter f;
    f.setPole (0.9);
    // With pole 0.9 the step output after n samples is 1 - 0.9^n: 0.1 after one sample, 0.19 after
    // two.
    for (int n = 1; n <= 50; ++n)
        EXPECT_NEAR (f.processLowpass (1.0), 1.0 - std::pow (0.9, n), 1e-12) << n;
}

TEST (OnePoleFilter, HighpassSubtractsTheStateFromBeforeTheSample)
{
    OnePoleFilter f;
    f.setPole (0.5);
    // Step input: the high-pass output is 1 - (1 - 0.5^(n-1)) = 0.5^(n-1).
    for (int n = 1; n <= 20; ++n)
        EXPECT_NEAR (f.processHighpass (1.0), std::pow (0.5, n - 1), 1e-12) << n;
}

// A filter whose pole was never set returns each input unchanged on the first and later samples.
TEST (OnePoleFilter, DefaultPassesTheInput)
{
    OnePoleFilter f;
    for (double x : { 0.25, -3.0, 1e-3 })
        EXPECT_EQ (f.processLowpass (x), x);
}

TEST (OnePoleFilter, TinyStatesAreFlushedToZero)
{
    OnePoleFilter f;
    f.setPole (0.5);
    f.processLowpass (1e-20);
    int steps = 0;
    // The 1000-step cap ends the loop if the state never reaches zero, so the test fails instead
    // of hanging.
    while (f.state != 0.0 && steps < 1000)
    {
        EXPECT_GT (std::abs (f.state), OnePoleFilter::flushThreshold);
        f.processLowpass (0.0);
        ++steps;
    }
    EXPECT_EQ (f.state, 0.0);
    EXPECT_LT (steps, 40); // 1e-20 halves to below 1.2e-29 in about 30 steps
}

TEST (DcBlocker, PoleFollowsTheSampleRate)
{
    DcBlocker d;
    EXPECT_FLOAT_EQ (d.R, 0.99682539f);
    d.prepare (48000.0);
    // The pole is 1 - 140 / rate. At 44100 Hz that is 0.99682539, the same value the default holds
    // before prepare.
    EXPECT_FLOAT_EQ (d.R, 1.0f - 140.0f / 48000.0f);
    d.prepare (44100.0);
    EXPECT_FLOAT_EQ (d.R, 0.99682539f);
}

TEST (DcBlocker, StepDecaysGeometricallyAndRemovesDc)
{
    DcBlocker d;
    d.prepare (44100.0);
    float expected = 1.0f;
    for (int n = 0; n < 100; ++n)
    {
        EXPECT_NEAR (d.process (1.0f), expected, 1e-5f) << n;
        // A unit step through the blocker gives R^n at sample n, so each expected value is the
        // previous one times R.
        expected *= d.R;
    }
    float y = 1.0f;
    for (int n = 0; n < 44100; ++n)
        y = d.process (1.0f);
    EXPECT_LT (std::abs (y), 1e-5f);
}

TEST (DcBlocker, TinyOutputsAreFlushedAndPrepareClears)
{
    DcBlocker d;
    // 1e-30 is under the flush threshold, so both the output and the stored y1 come out as exact
    // zero.
    EXPECT_EQ (d.process (1e-30f), 0.0f);
    EXPECT_EQ (d.y1, 0.0f);
    d.process (0.5f);
    d.prepare (48000.0);
    EXPECT_EQ (d.x1, 0.0f);
    EXPECT_EQ (d.y1, 0.0f);
}

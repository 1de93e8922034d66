#include "BlockDelay.h"

#include "SinePolynomial.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace
{
    std::uint32_t bitsOf (float x) noexcept
    {
        std::uint32_t bits;
        std::memcpy (&bits, &x, sizeof (bits));
        return bits;
    }
}

void BlockDelay::clearWritten() noexcept
{
    const auto bytes = static_cast<size_t> (writtenEnd) * sizeof (float);
    std::memset (recordLeft, 0, bytes);
    std::memset (recordRight, 0, bytes);
    std::memset (playLeft, 0, bytes);
    std::memset (playRight, 0, bytes);
    writtenEnd = 0;
    playbackSilent = true;
}

void BlockDelay::reset (float newSampleRate) noexcept
{
    clearWritten();

    if (newSampleRate > 0.0f)
    {
        fmSmoother.setCutoff (10.0, static_cast<double> (newSampleRate));
        sampleRate = newSampleRate;
    }
}

void BlockDelay::setLength (float samples) noexcept
{
    const float rounded = std::trunc (samples + 0.5f);

    // Not a finite number within the integer range (a host tempo of 0 gives
    // infinity) counts as too short.
    int v = minLength;
    if (rounded >= 5.0f && rounded < 2147483648.0f)
        v = static_cast<int> (std::min (rounded, static_cast<float> (maxLength)));

    length = v;

    if (v != appliedLength)
    {
        appliedLength = v;
        clearWritten();
        playPosition = v;
        writeCount = 0;
    }
}

void BlockDelay::setRampSamples (float samples) noexcept
{
    const auto rounded = static_cast<int> (std::trunc (samples + 0.5f));
    if (rounded == rampLength)
        return;

    rampSamples = samples;
    rampStep = 1.0f / samples;
    rampLength = rounded;
}

void BlockDelay::completeBlock (int n) noexcept
{
    // Flat-topped window 1 - t^4 over t = -1..1: zero at both block ends.
    std::uint32_t anyBits = 0;
    for (int i = 0; i <= n; ++i)
    {
        const float t = static_cast<float> (i) / static_cast<float> (n) * 2.0f - 1.0f;
        const float t2 = t * t;
        const float w = 1.0f - t2 * t2;
        playLeft[i] = w * recordLeft[i];
        playRight[i] = w * recordRight[i];
        anyBits |= bitsOf (playLeft[i]) | bitsOf (playRight[i]);
    }

    writtenEnd = std::max (writtenEnd, n + 1);

    // The length has not changed since the last clear, so every block since
    // has written this same range and the rest of the buffers is +0.
    playbackSilent = anyBits == 0;
}

float BlockDelay::amplitudeModulationGain (int n) noexcept
{
    // Switching to reverse in the middle of a block can drive the play
    // position below 0; the modulation treats that as the block start.
    const int count = std::max (amAmount < 0 ? writeCount : playPosition, 0);
    const double v = std::sqrt (static_cast<double> (count) / n);
    const double s2 = SinePolynomial::sineSquared (((std::abs (amAmount) * 0.5 + 500.0) * (1.0 - v) + 500.0 * v) * pi);

    amState = (1.0 - s2 + amState) * 0.5;
    if (std::abs (amState) <= 1.1754943508222875e-29 || ! std::isfinite (amState))
        amState = 0.0;

    return envelopeValue * static_cast<float> (amState);
}

BlockDelay::Frame BlockDelay::readModulated (int n) noexcept
{
    const int p = playPosition;
    const double c = static_cast<double> (fmSmoother.process (fmAmount));

    // From +0 samples the interpolation gives +0 wherever it reads (every
    // product is a zero, and a zero plus +0 is +0), so the read position
    // and its sine are not needed.
    if (playbackSilent)
    {
        const double env = envelopeValue;
        return { static_cast<float> (0.0 * env), static_cast<float> (0.0 * env) };
    }

    const double e = (SinePolynomial::sine (c * pi * p / n) * fmDeviation + 1.0) * p;
    const double g = std::trunc (e + 0.5);
    const double x = e - g;
    const int base = static_cast<int> (g);

    // Four-point cubic Hermite interpolation around the rounded position.
    auto hermite = [x, base] (const float* data)
    {
        const double ym1 = data[(base - 1) & indexMask];
        const double y0 = data[base & indexMask];
        const double y1 = data[(base + 1) & indexMask];
        const double y2 = data[(base + 2) & indexMask];
        const double c1 = 0.5 * (y1 - ym1);
        const double c2 = ym1 - 2.5 * y0 + 2.0 * y1 - 0.5 * y2;
        const double c3 = 1.5 * (y0 - y1) + 0.5 * (y2 - ym1);
        return ((c3 * x + c2) * x + c1) * x + y0;
    };

    const double env = envelopeValue;
    return { static_cast<float> (hermite (playLeft) * env), static_cast<float> (hermite (playRight) * env) };
}

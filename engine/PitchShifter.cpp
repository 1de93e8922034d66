#include "PitchShifter.h"

#include "Fft2048.h"

#include <JuceHeader.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace
{
    constexpr double twoPi = 2.0 * M_PI;

    // Hann analysis and synthesis window of the 2048-sample frame, kept in a
    // table: each entry is the same double the per-frame formula gives.
    struct HannWindow
    {
        std::array<double, Fft2048::size> values {};

        HannWindow() noexcept
        {
            for (size_t k = 0; k < values.size(); ++k)
                values[k] = -0.5 * std::cos (twoPi * static_cast<double> (k) / static_cast<double> (Fft2048::size)) + 0.5;
        }
    };

    const HannWindow hann;

    // Inputs beyond this magnitude would overflow the single-precision
    // transform and leave non-finite phases behind for good; the octaver
    // feeds samples in -1..1, so the limit never touches real material.
    constexpr float inputLimit = 1.0e9f;

    float sanitise (float x) noexcept
    {
        if (! std::isfinite (x))
            return 0.0f;
        return std::clamp (x, -inputLimit, inputLimit);
    }

    std::uint32_t bitsOf (float x) noexcept
    {
        std::uint32_t bits;
        std::memcpy (&bits, &x, sizeof (bits));
        return bits;
    }

    template <typename Array>
    void zero (Array& a) noexcept
    {
        std::memset (a, 0, sizeof (a));
    }
}

PitchShifter::PitchShifter() noexcept
    : frequencyPerBin (48000.0 / 2048.0),
      expectedPhaseStep (M_PI / 4.0),
      latency (1792),
      stepSize (256),
      halfFrameSize (1024),
      frameSize (2048),
      oversampling (8),
      sampleRate (48000.0f)
{
    clearState();
    zero (synthesisFrequency);
    zero (synthesisMagnitude);
}

void PitchShifter::clearState() noexcept
{
    zero (inFifo);
    zero (outFifo);
    zero (fftWorkspace);
    zero (lastPhase);
    zero (sumPhase);
    zero (outputAccumulator);
    zero (analysisFrequency);
    zero (analysisMagnitude);
}

void PitchShifter::prepare (float newSampleRate) noexcept
{
    frameSize = Fft2048::size;
    oversampling = 8;
    sampleRate = newSampleRate;
    halfFrameSize = frameSize / 2;
    stepSize = frameSize / oversampling;
    frequencyPerBin = static_cast<double> (sampleRate) * 0.00048828125;
    expectedPhaseStep = twoPi * static_cast<double> (stepSize) / static_cast<double> (frameSize);
    latency = frameSize - stepSize;

    clearState();
}

void PitchShifter::process (float pitchShift, int numSamples, const float* input, float* output) noexcept
{
    // The transform's arithmetic never has to crawl through denormals, and
    // none reach the output.
    const juce::ScopedNoDenormals noDenormals;

    if (rover == 0)
        rover = latency;

    for (int i = 0; i < numSamples; ++i)
    {
        inFifo[rover] = sanitise (input[i]);
        output[i] = outFifo[rover - latency];
        ++rover;

        if (rover >= frameSize)
        {
            rover = latency;
            processFrame (pitchShift);
        }
    }
}

void PitchShifter::processFrame (float pitchShift) noexcept
{
    if (frameIsSilent())
    {
        processSilentFrame (pitchShift);
        return;
    }

    for (std::int64_t k = 0; k < frameSize; ++k)
    {
        fftWorkspace[2 * k] = static_cast<float> (inFifo[k] * hann.values[static_cast<size_t> (k)]);
        fftWorkspace[2 * k + 1] = 0.0f;
    }
    Fft2048::transform (fftWorkspace, -1);

    analyse();
    remap (pitchShift);
    synthesise();

    // Negative frequencies are left empty; the real part of the inverse
    // transform then carries the whole signal (hence the factor 2 below).
    for (std::int64_t k = frameSize + 2; k < 2 * frameSize; ++k)
        if (k <= 2 * maxFrameSize - 1)
            fftWorkspace[k] = 0.0f;
    Fft2048::transform (fftWorkspace, 1);

    overlapAdd();
}

void PitchShifter::analyse() noexcept
{
    for (std::int64_t k = 0; k <= halfFrameSize; ++k)
    {
        const double re = fftWorkspace[2 * k];
        const double im = fftWorkspace[2 * k + 1];
        analyseBin (k, 2.0 * std::sqrt (re * re + im * im), std::atan2 (im, re));
    }
}

void PitchShifter::analyseBin (std::int64_t k, double magnitude, double phase) noexcept
{
    double d = phase - lastPhase[k];
    lastPhase[k] = static_cast<float> (phase);
    d -= static_cast<double> (k) * expectedPhaseStep;

    // Wrap the phase deviation into -pi..pi: round the number of half
    // turns to an even count.
    auto q = static_cast<std::int64_t> (d / M_PI);
    if (q >= 0)
        q += q & 1;
    else
        q -= q & 1;
    d -= M_PI * static_cast<double> (q);

    d = static_cast<double> (oversampling) * d / twoPi;
    analysisFrequency[k] = static_cast<float> (static_cast<double> (k) * frequencyPerBin + d * frequencyPerBin);
    analysisMagnitude[k] = static_cast<float> (magnitude);
}

void PitchShifter::remap (float pitchShift) noexcept
{
    std::memset (synthesisMagnitude, 0, static_cast<size_t> (frameSize) * sizeof (float));
    std::memset (synthesisFrequency, 0, static_cast<size_t> (frameSize) * sizeof (float));

    for (std::int64_t k = 0; k <= halfFrameSize; ++k)
    {
        // A bin moved outside 0..halfFrameSize (or by a factor that is not a
        // number) has no destination.
        const float target = static_cast<float> (k) * pitchShift;
        if (! (target >= 0.0f && target < static_cast<float> (halfFrameSize + 1)))
            continue;

        const auto j = static_cast<std::int64_t> (target);
        synthesisMagnitude[j] += analysisMagnitude[k];
        synthesisFrequency[j] = analysisFrequency[k] * pitchShift;
    }
}

void PitchShifter::synthesise() noexcept
{
    // A bin without magnitude gives a zero whose sign follows its phase.
    // Through the inverse transform a zero's sign changes no value that is
    // not zero (x plus or minus a zero is x, a zero times anything a zero),
    // and at the overlap-add a zero leaves every accumulator entry as it is
    // unless the entry is -0. Without -0 entries such a bin can be given +0,
    // and its sine and cosine skipped: about half the bins at either factor.
    const bool zeroSignsVanish = accumulatorHoldsNoNegativeZero();

    for (std::int64_t k = 0; k <= halfFrameSize; ++k)
    {
        const double magnitude = synthesisMagnitude[k];
        const double phase = advanceSynthesisPhase (k);
        if (magnitude == 0.0 && zeroSignsVanish && std::isfinite (phase))
        {
            fftWorkspace[2 * k] = 0.0f;
            fftWorkspace[2 * k + 1] = 0.0f;
            continue;
        }
        fftWorkspace[2 * k] = static_cast<float> (magnitude * std::cos (phase));
        fftWorkspace[2 * k + 1] = static_cast<float> (magnitude * std::sin (phase));
    }
}

double PitchShifter::advanceSynthesisPhase (std::int64_t k) noexcept
{
    double d = synthesisFrequency[k];
    d -= static_cast<double> (k) * frequencyPerBin;
    d /= frequencyPerBin;
    d = twoPi * d / static_cast<double> (oversampling);
    d += static_cast<double> (k) * expectedPhaseStep;

    sumPhase[k] = static_cast<float> (sumPhase[k] + d);
    return sumPhase[k];
}

void PitchShifter::overlapAdd() noexcept
{
    const auto scale = static_cast<double> (halfFrameSize * oversampling);
    for (std::int64_t k = 0; k < frameSize; ++k)
        outputAccumulator[k] = static_cast<float> (outputAccumulator[k]
                                                   + 2.0 * hann.values[static_cast<size_t> (k)] * fftWorkspace[2 * k] / scale);

    advanceFrame();
}

void PitchShifter::advanceFrame() noexcept
{
    std::memcpy (outFifo, outputAccumulator, static_cast<size_t> (stepSize) * sizeof (float));
    std::memmove (outputAccumulator, outputAccumulator + stepSize, static_cast<size_t> (frameSize) * sizeof (float));
    std::memmove (inFifo, inFifo + stepSize, static_cast<size_t> (latency) * sizeof (float));
}

// ------------------------------------------------------------ silent frames
//
// A frame of exact silence (+0 throughout; the window is never negative, so
// the windowed frame is +0 too) transforms to +0 in every bin: each
// butterfly adds to and subtracts from a +0 a product of zeros, and +0 plus
// or minus either zero is +0. Every bin then has magnitude +0 and phase
// atan2 (+0, +0) = +0. The frame's phase bookkeeping, which the next
// sounding frames start from, runs as usual; what it would add to the
// output is zeros, which leave every accumulator entry as it is as long as
// none is -0 (-0 + +0 would give +0). Such a frame skips both transforms,
// the arctangents and the sines.

bool PitchShifter::frameIsSilent() const noexcept
{
    for (std::int64_t k = 0; k < frameSize; ++k)
        if (bitsOf (inFifo[k]) != 0)
            return false;
    return accumulatorHoldsNoNegativeZero();
}

bool PitchShifter::accumulatorHoldsNoNegativeZero() const noexcept
{
    bool found = false;
    for (std::int64_t k = 0; k < frameSize; ++k)
        found = found || bitsOf (outputAccumulator[k]) == 0x80000000u;
    return ! found;
}

void PitchShifter::processSilentFrame (float pitchShift) noexcept
{
    for (std::int64_t k = 0; k <= halfFrameSize; ++k)
        analyseBin (k, 0.0, 0.0);

    remap (pitchShift);

    for (std::int64_t k = 0; k <= halfFrameSize; ++k)
        advanceSynthesisPhase (k);

    advanceFrame();
}

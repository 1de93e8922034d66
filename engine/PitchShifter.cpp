#include "PitchShifter.h"

#include "AlsoBuiltForAvx.h"
#include "Fft2048.h"
#include "SimdTrig.h"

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

    // ------------------------------------------------------- vector kernels
    //
    // Four bins at a time. Apart from the arctangent, sine and cosine, each
    // lane performs exactly the operations of the plain per-bin code (in
    // the same order and precision, no fused multiply-add), so only those
    // three functions' last bits can differ from the C library's.

    constexpr std::int64_t vectorBins = Fft2048::size / 2; // bins 0..1023; the Nyquist bin is done alone

    struct AnalysisSettings
    {
        double frequencyPerBin, expectedPhaseStep, oversampling;
    };

    struct SynthesisSettings
    {
        double frequencyPerBin, expectedPhaseStep, oversampling;
        bool zeroSignsVanish;
        // A power of two, so dividing by it and multiplying by this are
        // exactly the same.
        double oversamplingReciprocal = 1.0 / oversampling;
    };

   #if VELMORA_SIMD_TRIG
    using SimdTrig::Doubles;
    using SimdTrig::Masks;
    typedef float Floats __attribute__ ((vector_size (16)));
    typedef int Ints __attribute__ ((vector_size (16)));

    inline __attribute__ ((always_inline)) Doubles toDoubles (Floats x) noexcept { return __builtin_convertvector (x, Doubles); }
    inline __attribute__ ((always_inline)) Floats toFloats (const Doubles& x) noexcept { return __builtin_convertvector (x, Floats); }

    inline __attribute__ ((always_inline)) Floats loadFloats (const float* p) noexcept
    {
        Floats v;
        std::memcpy (&v, p, sizeof (v));
        return v;
    }

    inline __attribute__ ((always_inline)) void storeFloats (float* p, Floats v) noexcept
    {
        std::memcpy (p, &v, sizeof (v));
    }

    inline __attribute__ ((always_inline)) Doubles binIndices (std::int64_t k) noexcept
    {
        const auto first = static_cast<double> (k);
        return Doubles { first, first + 1.0, first + 2.0, first + 3.0 };
    }

    inline __attribute__ ((always_inline)) Doubles squareRoot (const Doubles& x) noexcept
    {
        return Doubles { std::sqrt (x[0]), std::sqrt (x[1]), std::sqrt (x[2]), std::sqrt (x[3]) };
    }

    inline __attribute__ ((always_inline)) void loadBins (const float* spectrum, std::int64_t k, Doubles& re, Doubles& im) noexcept
    {
        const Floats low = loadFloats (spectrum + 2 * k);
        const Floats high = loadFloats (spectrum + 2 * k + 4);
        re = toDoubles (__builtin_shufflevector (low, high, 0, 2, 4, 6));
        im = toDoubles (__builtin_shufflevector (low, high, 1, 3, 5, 7));
    }

    // The true frequency of four bins from their phase and the phase they
    // had a frame before, which becomes this one.
    inline __attribute__ ((always_inline)) Doubles binFrequencies (const Doubles& phase, float* lastPhase, std::int64_t k, const AnalysisSettings& s) noexcept
    {
        const Doubles bins = binIndices (k);
        Doubles d = phase - toDoubles (loadFloats (lastPhase + k));
        storeFloats (lastPhase + k, toFloats (phase));
        d -= bins * s.expectedPhaseStep;

        // The deviation's half turns, truncated and rounded away from zero
        // to an even count (fewer than 2^31 of them: the phases are within
        // pi and the bins below 2^31).
        Ints q = __builtin_convertvector (d / M_PI, Ints);
        const Ints negative = q >> 31;
        q += ((q & 1) ^ negative) - negative;
        d -= M_PI * __builtin_convertvector (q, Doubles);

        d = s.oversampling * d / twoPi;
        return bins * s.frequencyPerBin + d * s.frequencyPerBin;
    }

    // Advances the synthesis phase of four bins by their frequency; returns
    // the new phase.
    inline __attribute__ ((always_inline)) Doubles advancePhases (const float* frequency, float* sumPhase, std::int64_t k, const SynthesisSettings& s) noexcept
    {
        const Doubles bins = binIndices (k);
        Doubles d = toDoubles (loadFloats (frequency + k));
        d -= bins * s.frequencyPerBin;
        d /= s.frequencyPerBin;
        d = twoPi * d * s.oversamplingReciprocal;
        d += bins * s.expectedPhaseStep;

        const Floats accumulated = toFloats (toDoubles (loadFloats (sumPhase + k)) + d);
        storeFloats (sumPhase + k, accumulated);
        return toDoubles (accumulated);
    }

    // Bins from usedBins on only keep their phase up to date (their
    // frequency and magnitude would go unused).
    VELMORA_ALSO_BUILT_FOR_AVX
    void analyseBins (const float* spectrum, float* lastPhase, float* frequency, float* magnitude,
                      std::int64_t usedBins, std::int64_t numBins, AnalysisSettings s) noexcept
    {
        for (std::int64_t k = usedBins; k < numBins; k += 4)
        {
            Doubles re, im;
            loadBins (spectrum, k, re, im);
            storeFloats (lastPhase + k, toFloats (SimdTrig::atan2 (im, re)));
        }

        for (std::int64_t k = 0; k < usedBins; k += 4)
        {
            Doubles re, im;
            loadBins (spectrum, k, re, im);
            storeFloats (frequency + k, toFloats (binFrequencies (SimdTrig::atan2 (im, re), lastPhase, k, s)));
            storeFloats (magnitude + k, toFloats (2.0 * squareRoot (re * re + im * im)));
        }
    }

    // A silent frame: every bin has magnitude +0 and phase +0.
    VELMORA_ALSO_BUILT_FOR_AVX
    void analyseSilentBins (float* lastPhase, float* frequency, float* magnitude, std::int64_t numBins, AnalysisSettings s) noexcept
    {
        for (std::int64_t k = 0; k < numBins; k += 4)
        {
            storeFloats (frequency + k, toFloats (binFrequencies (SimdTrig::splat (0.0), lastPhase, k, s)));
            storeFloats (magnitude + k, Floats {});
        }
    }

    VELMORA_ALSO_BUILT_FOR_AVX
    void advanceSilentPhases (const float* frequency, float* sumPhase, std::int64_t numBins, SynthesisSettings s) noexcept
    {
        for (std::int64_t k = 0; k < numBins; k += 4)
            advancePhases (frequency, sumPhase, k, s);
    }

    VELMORA_ALSO_BUILT_FOR_AVX
    void synthesiseBins (const float* frequency, const float* magnitude, float* sumPhase, float* spectrum,
                         std::int64_t numBins, SynthesisSettings s) noexcept
    {
        for (std::int64_t k = 0; k < numBins; k += 4)
        {
            const Doubles phase = advancePhases (frequency, sumPhase, k, s);

            Doubles sine, cosine;
            SimdTrig::sinCos (phase, sine, cosine);
            const Masks library = SimdTrig::sinCosNeedsLibrary (phase);
            if (SimdTrig::anyLane (library))
                for (int lane = 0; lane < 4; ++lane)
                    if (library[lane] != 0)
                    {
                        sine[lane] = std::sin (phase[lane]);
                        cosine[lane] = std::cos (phase[lane]);
                    }

            // Bins without magnitude give +0 (see synthesise).
            const Doubles m = toDoubles (loadFloats (magnitude + k));
            const Masks empty = (m == 0.0) & ((phase - phase) == 0.0) & (s.zeroSignsVanish ? -1ll : 0ll);
            const Floats re = toFloats (SimdTrig::select (empty, SimdTrig::splat (0.0), m * cosine));
            const Floats im = toFloats (SimdTrig::select (empty, SimdTrig::splat (0.0), m * sine));

            storeFloats (spectrum + 2 * k, __builtin_shufflevector (re, im, 0, 4, 1, 5));
            storeFloats (spectrum + 2 * k + 4, __builtin_shufflevector (re, im, 2, 6, 3, 7));
        }
    }
   #else
    // The plain per-bin code, for compilers without vector types.
    float binFrequency (double phase, float* lastPhase, std::int64_t k, const AnalysisSettings& s) noexcept
    {
        double d = phase - lastPhase[k];
        lastPhase[k] = static_cast<float> (phase);
        d -= static_cast<double> (k) * s.expectedPhaseStep;
        auto q = static_cast<std::int64_t> (d / M_PI);
        q += q >= 0 ? (q & 1) : -(q & 1);
        d -= M_PI * static_cast<double> (q);
        d = s.oversampling * d / twoPi;
        return static_cast<float> (static_cast<double> (k) * s.frequencyPerBin + d * s.frequencyPerBin);
    }

    double advancePhase (const float* frequency, float* sumPhase, std::int64_t k, const SynthesisSettings& s) noexcept
    {
        double d = frequency[k];
        d -= static_cast<double> (k) * s.frequencyPerBin;
        d /= s.frequencyPerBin;
        d = twoPi * d * s.oversamplingReciprocal;
        d += static_cast<double> (k) * s.expectedPhaseStep;
        sumPhase[k] = static_cast<float> (sumPhase[k] + d);
        return sumPhase[k];
    }

    void analyseBins (const float* spectrum, float* lastPhase, float* frequency, float* magnitude,
                      std::int64_t, std::int64_t numBins, AnalysisSettings s) noexcept
    {
        for (std::int64_t k = 0; k < numBins; ++k)
        {
            const double re = spectrum[2 * k];
            const double im = spectrum[2 * k + 1];
            frequency[k] = binFrequency (std::atan2 (im, re), lastPhase, k, s);
            magnitude[k] = static_cast<float> (2.0 * std::sqrt (re * re + im * im));
        }
    }

    void analyseSilentBins (float* lastPhase, float* frequency, float* magnitude, std::int64_t numBins, AnalysisSettings s) noexcept
    {
        for (std::int64_t k = 0; k < numBins; ++k)
        {
            frequency[k] = binFrequency (0.0, lastPhase, k, s);
            magnitude[k] = 0.0f;
        }
    }

    void advanceSilentPhases (const float* frequency, float* sumPhase, std::int64_t numBins, SynthesisSettings s) noexcept
    {
        for (std::int64_t k = 0; k < numBins; ++k)
            advancePhase (frequency, sumPhase, k, s);
    }

    void synthesiseBins (const float* frequency, const float* magnitude, float* sumPhase, float* spectrum,
                         std::int64_t numBins, SynthesisSettings s) noexcept
    {
        for (std::int64_t k = 0; k < numBins; ++k)
        {
            const double phase = advancePhase (frequency, sumPhase, k, s);
            const double m = magnitude[k];
            const bool empty = m == 0.0 && s.zeroSignsVanish && std::isfinite (phase);
            spectrum[2 * k] = empty ? 0.0f : static_cast<float> (m * std::cos (phase));
            spectrum[2 * k + 1] = empty ? 0.0f : static_cast<float> (m * std::sin (phase));
        }
    }
   #endif

    // Stores a complex value with no imaginary part (+0, all bits clear) in
    // one go.
    inline void storeReal (float* place, float value) noexcept
    {
        std::uint32_t bits;
        std::memcpy (&bits, &value, sizeof (bits));
       #if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
        const auto pair = static_cast<std::uint64_t> (bits) << 32;
       #else
        const std::uint64_t pair = bits;
       #endif
        std::memcpy (place, &pair, sizeof (pair));
    }

    // The windowed frame in bit-reversed order, through the transform's
    // first pass. That pass pairs places 2m and 2m + 1, which hold samples j
    // and j + 1024 (j the 10-bit reversal of m); with no imaginary parts
    // and the twiddle (1, +0) its butterfly gives exactly (a + b, +0) and
    // (a - b, +0).
    VELMORA_ALSO_BUILT_FOR_AVX
    void windowThroughFirstPass (float* spectrum, const float* frame, const double* window) noexcept
    {
        constexpr int half = Fft2048::size / 2;
        float sums[half], differences[half];
        for (int j = 0; j < half; ++j)
        {
            const auto a = static_cast<float> (frame[j] * window[j]);
            const auto b = static_cast<float> (frame[j + half] * window[j + half]);
            sums[j] = a + b;
            differences[j] = a - b;
        }

        const auto* reversed = Fft2048::bitReversal();
        for (int j = 0; j < half; ++j)
        {
            float* pair = spectrum + 2 * reversed[j];
            storeReal (pair, sums[j]);
            storeReal (pair + 2, differences[j]);
        }
    }

    // The bins 0..1024 (bins[2k], bins[2k + 1]) for the inverse transform:
    // in bit-reversed order, through its first pass. Bin k < 1024 goes to
    // place 2m (m the 10-bit reversal of k) and meets an empty place 2m + 1
    // (the negative frequencies stay empty), for which the butterfly gives
    // exactly (v + 0, v): x + (-0) is x for every x, -0 included. Place 1
    // takes the Nyquist bin, so pair 0 is made again with the full
    // butterfly.
    VELMORA_ALSO_BUILT_FOR_AVX
    void placeThroughFirstPass (float* spectrum, const float* bins) noexcept
    {
        constexpr int half = Fft2048::size / 2;
        const auto* reversed = Fft2048::bitReversal();
       #if VELMORA_SIMD_TRIG
        const Floats zeros { 0.0f, 0.0f, -0.0f, -0.0f };
        for (int k = 0; k < half; k += 2)
        {
            const Floats two = loadFloats (bins + 2 * k);
            storeFloats (spectrum + 2 * reversed[k], __builtin_shufflevector (two, two, 0, 1, 0, 1) + zeros);
            storeFloats (spectrum + 2 * reversed[k + 1], __builtin_shufflevector (two, two, 2, 3, 2, 3) + zeros);
        }
       #else
        for (int k = 0; k < half; ++k)
        {
            float* pair = spectrum + 2 * reversed[k];
            pair[0] = bins[2 * k] + 0.0f;
            pair[1] = bins[2 * k + 1] + 0.0f;
            pair[2] = bins[2 * k];
            pair[3] = bins[2 * k + 1];
        }
       #endif

        spectrum[0] = bins[0];
        spectrum[1] = bins[1];
        spectrum[2] = bins[2 * half];
        spectrum[3] = bins[2 * half + 1];
        Fft2048::firstPassButterfly (spectrum);
    }

    // The real parts of the inverse transform, windowed, into the
    // accumulator.
    VELMORA_ALSO_BUILT_FOR_AVX
    void overlapAddFrame (float* accumulator, const float* frame, const double* window, double scale) noexcept
    {
        for (int k = 0; k < Fft2048::size; ++k)
            accumulator[k] = static_cast<float> (accumulator[k] + 2.0 * window[k] * frame[2 * k] / scale);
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
    silentFramesInARow = 0;
    quietInputs = maxFrameSize;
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
        const float x = sanitise (input[i]);
        inFifo[rover] = x;
        quietInputs = bitsOf (x) == 0 ? std::min<std::int64_t> (quietInputs + 1, maxFrameSize) : 0;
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
    silentFramesInARow = 0;

    // The windowed frame goes straight to its bit-reversed place, which
    // saves the transform its permutation, and through the first pass.
    windowThroughFirstPass (fftWorkspace, inFifo, hann.values.data());
    Fft2048::transformFromSecondPass (fftWorkspace, -1);

    analyse (pitchShift);
    remap (pitchShift);
    synthesise();
    Fft2048::transformFromSecondPass (fftWorkspace, 1);

    overlapAdd();
}

void PitchShifter::analyse (float pitchShift) noexcept
{
    // An octave up reads bins 0..halfFrameSize / 2 only (see remap); the
    // others need their phase for the frames to come, nothing more.
    const auto usedBins = pitchShift == 2.0f && halfFrameSize == vectorBins ? halfFrameSize / 2 + 4 : vectorBins;
    const AnalysisSettings settings { frequencyPerBin, expectedPhaseStep, static_cast<double> (oversampling) };
    analyseBins (fftWorkspace, lastPhase, analysisFrequency, analysisMagnitude, usedBins, vectorBins, settings);

    // The Nyquist bin, the one beyond the vectors.
    for (std::int64_t k = vectorBins; k <= halfFrameSize; ++k)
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
    // Only bins 0..halfFrameSize are ever read back.
    const auto bins = static_cast<size_t> (halfFrameSize + 1);
    std::memset (synthesisMagnitude, 0, bins * sizeof (float));
    std::memset (synthesisFrequency, 0, bins * sizeof (float));

    // The octaver's two factors move bins in a fixed pattern: up, bin k to
    // 2k (for k up to half the bins); down, bins 2j and 2j + 1 to j, where
    // the magnitudes add in that order and the higher bin's frequency wins.
    // The same sums as the general loop, in loops the compiler can widen.
    if (pitchShift == 2.0f && halfFrameSize == vectorBins)
    {
        for (std::int64_t k = 0; 2 * k <= halfFrameSize; ++k)
        {
            synthesisMagnitude[2 * k] = 0.0f + analysisMagnitude[k];
            synthesisFrequency[2 * k] = analysisFrequency[k] * pitchShift;
        }
        return;
    }
    if (pitchShift == 0.5f && halfFrameSize == vectorBins)
    {
        for (std::int64_t j = 0; j < halfFrameSize / 2; ++j)
        {
            synthesisMagnitude[j] = (0.0f + analysisMagnitude[2 * j]) + analysisMagnitude[2 * j + 1];
            synthesisFrequency[j] = analysisFrequency[2 * j + 1] * pitchShift;
        }
        synthesisMagnitude[halfFrameSize / 2] = 0.0f + analysisMagnitude[halfFrameSize];
        synthesisFrequency[halfFrameSize / 2] = analysisFrequency[halfFrameSize] * pitchShift;
        return;
    }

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
    // unless the entry is -0. Without -0 entries such a bin can be given +0.
    const bool zeroSignsVanish = accumulatorHoldsNoNegativeZero();

    // The bins are made in the unused upper part of the workspace, then
    // placed for the inverse transform.
    float* bins = fftWorkspace + 2 * Fft2048::size;
    const SynthesisSettings settings { frequencyPerBin, expectedPhaseStep, static_cast<double> (oversampling), zeroSignsVanish };
    synthesiseBins (synthesisFrequency, synthesisMagnitude, sumPhase, bins, vectorBins, settings);

    for (std::int64_t k = vectorBins; k <= halfFrameSize; ++k)
    {
        const double magnitude = synthesisMagnitude[k];
        const double phase = advanceSynthesisPhase (k);
        const bool empty = magnitude == 0.0 && zeroSignsVanish && std::isfinite (phase);
        bins[2 * k] = empty ? 0.0f : static_cast<float> (magnitude * std::cos (phase));
        bins[2 * k + 1] = empty ? 0.0f : static_cast<float> (magnitude * std::sin (phase));
    }

    placeThroughFirstPass (fftWorkspace, bins);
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
    overlapAddFrame (outputAccumulator, fftWorkspace, hann.values.data(), static_cast<double> (halfFrameSize * oversampling));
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
    if (quietInputs < frameSize)
        return false;
    return silentFramesInARow >= oversampling || accumulatorHoldsNoNegativeZero();
}

bool PitchShifter::accumulatorHoldsNoNegativeZero() const noexcept
{
    // No early exit: a plain reduction the compiler can widen.
    std::uint32_t found = 0;
    for (std::int64_t k = 0; k < frameSize; ++k)
        found |= bitsOf (outputAccumulator[k]) == 0x80000000u ? 1u : 0u;
    return found == 0;
}

void PitchShifter::processSilentFrame (float pitchShift) noexcept
{
    // The analysis of silence depends only on the phases of the frame
    // before, which a silent frame leaves at +0.
    if (silentFramesInARow < 2)
    {
        const AnalysisSettings analysis { frequencyPerBin, expectedPhaseStep, static_cast<double> (oversampling) };
        analyseSilentBins (lastPhase, analysisFrequency, analysisMagnitude, vectorBins, analysis);
        for (std::int64_t k = vectorBins; k <= halfFrameSize; ++k)
            analyseBin (k, 0.0, 0.0);
        remap (pitchShift);
    }
    else if (remappedSilenceFactor != pitchShift)
    {
        remap (pitchShift);
    }
    remappedSilenceFactor = pitchShift;
    silentFramesInARow = std::min (silentFramesInARow + 1, static_cast<int> (oversampling));

    const SynthesisSettings synthesis { frequencyPerBin, expectedPhaseStep, static_cast<double> (oversampling), true };
    advanceSilentPhases (synthesisFrequency, sumPhase, vectorBins, synthesis);
    for (std::int64_t k = vectorBins; k <= halfFrameSize; ++k)
        advanceSynthesisPhase (k);

    advanceFrame();
}

#include "RoomReverb.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>

// GCC on ELF platforms builds a function twice when asked, for AVX and for
// the x86-64 baseline, and picks one when the program loads. Elsewhere the
// one baseline build serves, and so it does in sanitizer builds, whose
// runtimes are not up yet when the loader makes that choice.
#if defined(__GNUC__) && ! defined(__clang__) && defined(__x86_64__) && defined(__ELF__) && ! defined(__SANITIZE_THREAD__) && ! defined(__SANITIZE_ADDRESS__)
 #define VELMORA_ALSO_BUILT_FOR_AVX __attribute__ ((target_clones ("avx", "default")))
#else
 #define VELMORA_ALSO_BUILT_FOR_AVX
#endif

namespace
{
    // A hint to load memory that will be needed shortly; no effect on results.
    inline void fetchSoon (const double* p) noexcept
    {
#if defined(__GNUC__) || defined(__clang__)
        __builtin_prefetch (p);
#else
        (void) p;
#endif
    }
}

double reverbSampleRate = 44100.0;
double reverbInverseSampleRate = 1.0 / 44100.0;

namespace
{
    constexpr int numLines = RoomReverb::numLines;

    // Room mode (nx, ny, nz) that each line is tuned to.
    constexpr int roomModes[numLines][3] = {
        { 1, 0, 0 }, { 0, 2, 1 }, { 1, 0, 1 }, { 2, 1, 0 }, { 0, 1, 1 },
        { 1, 1, 1 }, { 1, 1, 0 }, { 0, 1, 2 }, { 1, 2, 1 }, { 1, 2, 0 },
        { 0, 0, 1 }, { 2, 1, 1 }, { 0, 1, 0 }, { 1, 0, 2 }, { 2, 0, 1 },
    };

    // Line t hears line (t + k) mod 15 with this sign: a rotation of the
    // length-15 maximal-length sequence. Scaled by 0.25, its circulant matrix
    // has unit gain for everything but the lines' common component, so the
    // decay gains alone set how fast the room dies away.
    constexpr double feedbackSigns[numLines] = { -1, 1, 1, 1, -1, 1, 1, -1, -1, 1, -1, 1, -1, -1, -1 };

    constexpr double feedbackScale = 0.25;
    constexpr double minimumDelay = 0.618; // samples; keeps the allpass fraction in [0.618, 1.618)
    constexpr double maxAllpassCoefficient = 0.9999999;
    constexpr double dampingReferenceOmega = 6283.185307179586; // 2 pi x 1000 Hz

    // Damping states this small are flushed so the network never decays
    // through denormals; they are far below anything audible.
    constexpr double stateFlushThreshold = 1.17549435e-29;

    constexpr double tapCrossfade[ReverbLine::cycleLength] = { 0, 0, 0, 0, 0, 0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1.0 };

    // rand() / (RAND_MAX + 1) formed in double: in int the sum overflows
    // where RAND_MAX is 2^31 - 1.
    double randomOffset() noexcept
    {
        return static_cast<double> (std::rand()) / (static_cast<double> (RAND_MAX) + 1.0) * 2.0 - 1.0;
    }

    double positiveOrZero (double x) noexcept
    {
        return x > 0.0 ? x : 0.0; // also maps NaN and -0 to 0
    }

    double squaredModeTerm (int index, double dimension) noexcept
    {
        // A mode with no variation along an axis gets nothing from it, also
        // when a degenerate room has that side at 0 m.
        if (index == 0)
            return 0.0;
        const double x = index / dimension;
        return x * x;
    }

    template <typename T>
    T* allocateZeroed (std::int64_t count = 1) noexcept
    {
        return static_cast<T*> (std::calloc (static_cast<size_t> (count), sizeof (T)));
    }

    ReverbLine* createLine (std::int64_t maxLength) noexcept
    {
        auto* line = allocateZeroed<ReverbLine>();
        if (line == nullptr)
            return nullptr;

        line->maxLength = maxLength;
        line->allpass[0] = allocateZeroed<ReverbAllpass>();
        line->allpass[1] = allocateZeroed<ReverbAllpass>();
        line->buffer = allocateZeroed<double> (maxLength);
        std::copy (std::begin (tapCrossfade), std::end (tapCrossfade), line->crossfade);
        return line;
    }

    bool isComplete (const ReverbLine* line) noexcept
    {
        return line != nullptr && line->allpass[0] != nullptr && line->allpass[1] != nullptr && line->buffer != nullptr;
    }

    void updateLine (RoomReverb& r, int i, double sr, double inv) noexcept
    {
        const auto* mode = roomModes[i];
        const double f = RoomReverb::halfSpeedOfSound * std::sqrt (squaredModeTerm (mode[0], r.length)
                                                       + squaredModeTerm (mode[1], r.width)
                                                       + squaredModeTerm (mode[2], r.height));
        const double h = (r.spread * r.offsets[i] + 1.0) * sr / f;

        auto& line = *r.lines[i];
        const double d = std::fmin (std::fmax (h, minimumDelay), static_cast<double> (line.maxLength));
        line.delaySamples = static_cast<std::int64_t> (d - minimumDelay);
        const double fraction = d - static_cast<double> (line.delaySamples);
        line.allpassCoefficient = (1.0 - fraction) / (1.0 + fraction);

        const double gLow = positiveOrZero (std::pow (10.0, -3.0 * h * inv / r.decayTime));
        r.gains[i] = gLow;

        // Damping: unit gain at 0 Hz and gain gHigh / gLow at 1 kHz, so the
        // decay there follows the high decay time. A zero decay time leaves
        // R not a number, which leaves the filter undamped.
        const double highTime = std::min (r.decayTime, r.decayTimeHigh);
        const double gHigh = std::pow (10.0, -3.0 * h * inv / highTime);
        const double R = std::max (gHigh / gLow, 0.0);
        const double R2 = R * R;
        const double c = std::cos (inv * dampingReferenceOmega);
        const double A = c * R2 - 1.0;
        const double B = R2 - 1.0;
        double a1 = (-A - std::sqrt (A * A - B * B)) / B;
        a1 = a1 < 0.0 ? a1 : 0.0;
        a1 = std::min (std::max (a1, -1.0), 1.0);
        r.damping[i]->a1 = a1;
        r.damping[i]->b0 = 1.0 - std::abs (a1);
    }

    // One tap through its fractional-delay allpass.
    double readTap (ReverbAllpass& ap, double s) noexcept
    {
        const double y = ap.coefficient * s + ap.lastInput - ap.coefficient * ap.lastOutput;
        ap.lastOutput = y;
        ap.lastInput = s;
        return y;
    }

    std::int64_t next (std::int64_t index, std::int64_t length) noexcept
    {
        return index + 1 >= length ? 0 : index + 1;
    }

    // The other tap becomes the active one and starts over from the current
    // delay; it runs at the start of every tap cycle.
    void restartTap (ReverbLine& line) noexcept
    {
        line.activeTap = 1 - line.activeTap;
        line.tap[line.activeTap] = (line.writeIndex + line.maxLength - line.delaySamples) % line.maxLength;
        line.allpass[line.activeTap]->coefficient = std::clamp (line.allpassCoefficient,
                                                                -maxAllpassCoefficient, maxAllpassCoefficient);
    }

    // Moves the indices and the tap cycle on by the given number of samples,
    // exactly as processing that many samples would.
    void advanceIndices (ReverbLine& line, std::int64_t samples) noexcept
    {
        constexpr int cycle = ReverbLine::cycleLength;
        const auto length = line.maxLength;

        while (samples > 0)
        {
            if (line.counter == 0)
            {
                // Restarts set a tap to the same delay every time, so only
                // the last two (one per tap) leave a trace; whole cycles
                // before them just flip the active tap and move the indices.
                if (samples > 3 * cycle)
                {
                    const auto skippedCycles = samples / cycle - 2;
                    const auto skipped = skippedCycles * cycle;
                    line.activeTap ^= static_cast<int> (skippedCycles & 1);
                    line.writeIndex = (line.writeIndex + skipped) % length;
                    line.tap[0] = (line.tap[0] + skipped) % length;
                    line.tap[1] = (line.tap[1] + skipped) % length;
                    samples -= skipped;
                }
                restartTap (line);
            }

            const auto step = std::min<std::int64_t> (samples, cycle - line.counter);
            line.writeIndex = (line.writeIndex + step) % length;
            line.tap[0] = (line.tap[0] + step) % length;
            line.tap[1] = (line.tap[1] + step) % length;
            line.counter = static_cast<int> ((line.counter + step) & (cycle - 1));
            samples -= step;
        }
    }

    bool isPositiveZero (double x) noexcept
    {
        return x == 0.0 && ! std::signbit (x);
    }

    bool outputsAreZero (const RoomReverb& r) noexcept
    {
        bool zero = true;
        for (int t = 0; t < numLines; ++t)
            zero = zero && r.outputs[t] == 0.0;
        return zero;
    }

    // Every filter state and every output is +0 (the lines' buffers are
    // known to be from the count of quiet samples).
    bool filtersAreAtZero (const RoomReverb& r) noexcept
    {
        for (int t = 0; t < numLines; ++t)
        {
            const auto& line = *r.lines[t];
            for (const auto* ap : line.allpass)
                if (! isPositiveZero (ap->lastInput) || ! isPositiveZero (ap->lastOutput))
                    return false;
            if (! isPositiveZero (r.damping[t]->state))
                return false;
        }
        for (const double output : r.outputs)
            if (! isPositiveZero (output))
                return false;
        return true;
    }

    // With zero input and all outputs at zero, every line is written +0
    // this sample (the signed feedback sum of zeros is +0, and +0 plus an
    // input of either zero is +0).
    void countQuietSample (RoomReverb& r, double input) noexcept
    {
        if (input == 0.0 && outputsAreZero (r))
            ++r.quietSamples;
        else
            r.quietSamples = 0;
    }

    // Once every line has been written only zeros for a whole buffer
    // length and the filters hold +0, a zero input leaves every state as
    // it is and gives +0: each allpass sees +0 with +0 states (c x +0 plus
    // +0 minus c x +0 is +0 for either sign of c), the tap crossfade and
    // the damping keep +0 (the damping also flushes to +0), and the gains
    // are finite as the outputs were computed with them.
    void settleIfSilent (RoomReverb& r) noexcept
    {
        // All lines of a room are created with the same length.
        if (r.quietSamples >= r.lines[0]->maxLength && filtersAreAtZero (r))
            r.atRest = true;
    }

    void wake (RoomReverb& r) noexcept
    {
        if (r.restingSamples > 0)
            for (auto* line : r.lines)
                advanceIndices (*line, r.restingSamples);

        r.restingSamples = 0;
        r.atRest = false;
        r.quietSamples = 0;
    }

    double processLine (ReverbLine& line, ReverbDamping& damping, double in) noexcept
    {
        line.buffer[line.writeIndex] = in;

        if (line.counter == 0)
            restartTap (line);

        // Fetch ahead: the lines are too large for the nearest caches.
        {
            auto ahead = line.tap[0] + 64;
            if (ahead >= line.maxLength)
                ahead -= line.maxLength;
            fetchSoon (line.buffer + ahead);
        }
        const int active = line.activeTap;
        const double yActive = readTap (*line.allpass[active], line.buffer[line.tap[active]]);
        const double yOther = readTap (*line.allpass[1 - active], line.buffer[line.tap[1 - active]]);

        const double g = line.crossfade[line.counter];
        const double mixed = yActive * g + yOther * (1.0 - g);

        const auto length = line.maxLength;
        line.writeIndex = next (line.writeIndex, length);
        line.tap[0] = next (line.tap[0], length);
        line.tap[1] = next (line.tap[1], length);
        line.counter = (line.counter + 1) & (ReverbLine::cycleLength - 1);

        double z = mixed * damping.b0 - damping.state * damping.a1;
        if (std::abs (z) <= stateFlushThreshold)
            z = 0.0;
        damping.state = z;
        return z;
    }
}

RoomReverb* roomReverbCreate (std::int64_t maxLength)
{
    maxLength = std::max<std::int64_t> (maxLength, 1);

    auto* r = allocateZeroed<RoomReverb>();
    if (r == nullptr)
        return nullptr;

    for (int i = 0; i < numLines; ++i)
    {
        r->lines[i] = createLine (maxLength);
        r->damping[i] = allocateZeroed<ReverbDamping>();
        if (! isComplete (r->lines[i]) || r->damping[i] == nullptr)
        {
            roomReverbFree (r);
            return nullptr;
        }
        *r->damping[i] = { 1.0, 0.0, 0.0 };
        r->offsets[i] = randomOffset();
    }

    r->length = 4.0;
    r->width = 5.0;
    r->height = 3.0;
    r->spread = 0.0;
    r->decayTime = 4.0;
    r->decayTimeHigh = 3.6;
    return r;
}

void roomReverbFree (RoomReverb* reverb)
{
    if (reverb == nullptr)
        return;

    for (int i = 0; i < numLines; ++i)
    {
        if (auto* line = reverb->lines[i])
        {
            std::free (line->allpass[0]);
            std::free (line->allpass[1]);
            std::free (line->buffer);
            std::free (line);
        }
        std::free (reverb->damping[i]);
    }
    std::free (reverb);
}

void roomReverbUpdate (RoomReverb* reverb)
{
    if (reverb == nullptr)
        return;

    // Index moves still due were made with the old delays.
    wake (*reverb);

    for (int i = 0; i < numLines; ++i)
        updateLine (*reverb, i, reverbSampleRate, reverbInverseSampleRate);
}

namespace
{
// Every line hears the others' outputs from the previous sample. Lines
// t + k beyond 14 are already processed in this sample, so their previous
// values come from the copy in entries 15..28. The sums run in k order; so
// each equals the plain signed sum. A sixteenth lane (reading entries up to
// 29, within the array) pads the sums to whole vectors and is ignored.
// Built for SSE2 and, picked at run time where the processor has it, for
// AVX: the same additions four lanes at a time instead of two (no fused
// multiply-add, so the results are the same).
VELMORA_ALSO_BUILT_FOR_AVX
void sumFeedback (const double* __restrict outputs, double* __restrict feedback) noexcept
{
    double sums[numLines + 1] = {};
#if defined(__GNUC__) && ! defined(__clang__)
 #pragma GCC unroll 15
#endif
    for (int k = 0; k < numLines; ++k)
    {
        const double* terms = outputs + k;
        if (feedbackSigns[k] > 0.0)
            for (int t = 0; t <= numLines; ++t)
                sums[t] += terms[t];
        else
            for (int t = 0; t <= numLines; ++t)
                sums[t] -= terms[t];
    }
    std::copy (std::begin (sums), std::end (sums), feedback);
}

double processRoom (RoomReverb& r, double input) noexcept
{
    countQuietSample (r, input);

    alignas (32) double feedback[numLines + 1];
    sumFeedback (r.outputs, feedback);

    double sum = 0.0;
    for (int t = 0; t < numLines; ++t)
    {
        const double z = processLine (*r.lines[t], *r.damping[t], feedback[t] * feedbackScale + input);
        r.outputs[t] = r.gains[t] * z;
        sum += r.gains[t] * z;
    }

    std::copy (r.outputs, r.outputs + numLines - 1, r.outputs + numLines);

    if (r.quietSamples > 0)
        settleIfSilent (r);

    return sum / numLines;
}
}

double roomReverbProcessAwake (RoomReverb* reverb, double input) noexcept
{
    // One non-finite sample would circulate in the feedback network for good.
    if (! std::isfinite (input))
        input = 0.0;

    auto& r = *reverb;

    if (r.atRest)
    {
        if (input == 0.0)
        {
            ++r.restingSamples;
            return 0.0;
        }
        wake (r);
    }

    return processRoom (r, input);
}

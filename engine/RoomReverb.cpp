#include "RoomReverb.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "AlsoBuiltForAvx.h"

namespace
{
    // A hint to load memory that will be needed shortly, some samples on
    // from p; no effect on results, and no fault should that lie beyond
    // the line's memory.
    inline void fetchSoon (const double* p, int samplesAhead) noexcept
    {
#if defined(__GNUC__) || defined(__clang__)
        const auto address = reinterpret_cast<std::uintptr_t> (p) + static_cast<std::uintptr_t> (samplesAhead) * sizeof (double);
        __builtin_prefetch (reinterpret_cast<const void*> (address));
#else
        (void) p;
        (void) samplesAhead;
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

    // The room record on a cache-line boundary, so its lane arrays start
    // on whole vectors.
    RoomReverb* allocateRoom() noexcept
    {
        constexpr size_t alignment = 64;
        constexpr size_t size = (sizeof (RoomReverb) + alignment - 1) / alignment * alignment;
        auto* memory = std::aligned_alloc (alignment, size);
        if (memory != nullptr)
            std::memset (memory, 0, size);
        return static_cast<RoomReverb*> (memory);
    }

    ReverbLine* createLine (std::int64_t maxLength) noexcept
    {
        auto* line = allocateZeroed<ReverbLine>();
        if (line == nullptr)
            return nullptr;

        line->maxLength = maxLength;
        line->buffer = allocateZeroed<double> (maxLength + ReverbLine::mirroredSamples);
        return line;
    }

    bool isComplete (const ReverbLine* line) noexcept
    {
        return line != nullptr && line->buffer != nullptr;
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
        r.dampingA1[i] = a1;
        r.dampingB0[i] = 1.0 - std::abs (a1);
    }

    std::int64_t next (std::int64_t index, std::int64_t length) noexcept
    {
        return index + 1 >= length ? 0 : index + 1;
    }

    std::int64_t lineLength (const RoomReverb& r) noexcept
    {
        return r.lines[0]->maxLength; // all lines of a room are created with one length
    }

    // The memory every tap of the lane without a line reads: silence for a
    // whole run.
    constexpr double silentRun[2 * ReverbLine::cycleLength] = {};

    // Samples a tap has read on since its restart: the active tap restarted
    // at the start of this cycle, the other one a cycle before.
    int runOffset (const RoomReverb& r, int tap) noexcept
    {
        return r.counter + (tap == r.activeTap ? 0 : ReverbLine::cycleLength);
    }

    // The other tap of every line becomes the active one and starts over
    // from the line's current delay; it runs at the start of every tap cycle.
    void restartTaps (RoomReverb& r) noexcept
    {
        const auto length = lineLength (r);
        const int previous = r.activeTap;
        const int active = r.activeTap = 1 - previous;
        if (r.tapsMerged)
        {
            std::copy (std::begin (r.tapLastInput[previous]), std::end (r.tapLastInput[previous]), r.tapLastInput[active]);
            std::copy (std::begin (r.tapLastOutput[previous]), std::end (r.tapLastOutput[previous]), r.tapLastOutput[active]);
        }

        bool coincide = true;
        for (int t = 0; t < numLines; ++t)
        {
            const auto& line = *r.lines[t];

            // The delay lies within [0, length], so one wrap at most.
            auto start = r.writeIndex + length - line.delaySamples;
            if (start >= length)
                start -= length;
            r.tapRun[active][t] = line.buffer + start;
            r.tapCoefficient[active][t] = std::clamp (line.allpassCoefficient, -maxAllpassCoefficient, maxAllpassCoefficient);

            // The other tap restarted a cycle earlier; with the same delay it
            // reads where this one does (the mirrored samples equal the ones
            // they repeat).
            auto other = r.tapRun[1 - active][t] - line.buffer + ReverbLine::cycleLength;
            while (other >= length)
                other -= length;
            coincide = coincide && other == start && r.tapCoefficient[0][t] == r.tapCoefficient[1][t];
        }
        r.tapsMerged = coincide && r.tapsCoincide;
        r.tapsCoincide = coincide;
    }

    // A new room's taps read from position 0 on, as if tap 0 had restarted
    // there a cycle before the first sample (tap 1 restarts at the first).
    void startClock (RoomReverb& r) noexcept
    {
        const auto length = lineLength (r);
        const auto earlier = (length - ReverbLine::cycleLength % length) % length;
        for (int t = 0; t < numLines; ++t)
        {
            r.tapRun[0][t] = r.lines[t]->buffer + earlier;
            r.tapRun[1][t] = r.lines[t]->buffer;
        }
        r.tapRun[0][numLines] = silentRun;
        r.tapRun[1][numLines] = silentRun;
    }

    // Moves the clock on by the given number of samples, exactly as
    // processing that many samples would.
    void advanceIndices (RoomReverb& r, std::int64_t samples) noexcept
    {
        constexpr int cycle = ReverbLine::cycleLength;
        const auto length = lineLength (r);

        while (samples > 0)
        {
            if (r.counter == 0)
            {
                // Restarts set a tap to the same delay every time, so only
                // the last two (one per tap) leave a trace; whole cycles
                // before them just flip the active tap and move the clock.
                if (samples > 3 * cycle)
                {
                    const auto skippedCycles = samples / cycle - 2;
                    r.activeTap ^= static_cast<int> (skippedCycles & 1);
                    r.writeIndex = (r.writeIndex + skippedCycles * cycle) % length;
                    samples -= skippedCycles * cycle;
                }
                restartTaps (r);
            }

            const auto step = std::min<std::int64_t> (samples, cycle - r.counter);
            r.writeIndex = (r.writeIndex + step) % length;
            r.counter = static_cast<int> ((r.counter + step) & (cycle - 1));
            samples -= step;
        }
    }

    bool isPositiveZero (double x) noexcept
    {
        return x == 0.0 && ! std::signbit (x);
    }

    template <size_t n>
    bool allPositiveZero (const double (&values)[n]) noexcept
    {
        return std::all_of (std::begin (values), std::end (values), isPositiveZero);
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
        return allPositiveZero (r.tapLastInput[0]) && allPositiveZero (r.tapLastInput[1])
            && allPositiveZero (r.tapLastOutput[0]) && allPositiveZero (r.tapLastOutput[1])
            && allPositiveZero (r.dampingState) && allPositiveZero (r.outputs);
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
        if (r.quietSamples >= lineLength (r) && filtersAreAtZero (r))
            r.atRest = true;
    }

    void wake (RoomReverb& r) noexcept
    {
        if (r.restingSamples > 0)
            advanceIndices (r, r.restingSamples);

        r.restingSamples = 0;
        r.atRest = false;
        r.quietSamples = 0;
    }
}

RoomReverb* roomReverbCreate (std::int64_t maxLength)
{
    maxLength = std::max<std::int64_t> (maxLength, 1);

    auto* r = allocateRoom();
    if (r == nullptr)
        return nullptr;

    for (int i = 0; i < numLines; ++i)
    {
        r->lines[i] = createLine (maxLength);
        if (! isComplete (r->lines[i]))
        {
            roomReverbFree (r);
            return nullptr;
        }
        r->dampingB0[i] = 1.0;
        r->offsets[i] = randomOffset();
    }
    startClock (*r);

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
            std::free (line->buffer);
            std::free (line);
        }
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
// values come from the copy in entries 15..28. Every line hears all 15
// outputs, so its signed sum is the sum of them all less twice the ones it
// hears negated: 8 terms a line instead of 15, the same sum up to the last
// bits. A sixteenth lane (reading entries up to 29, within the array) pads
// the sums to whole vectors and is ignored.
inline void sumFeedback (const double* __restrict outputs, double* __restrict feedback) noexcept
{
    // Four running sums side by side, then the last three outputs.
    double partial[4] = {};
    for (int t = 0; t < 12; ++t)
        partial[t % 4] += outputs[t];
    const double all = ((partial[0] + outputs[12]) + (partial[1] + outputs[13])) + ((partial[2] + outputs[14]) + partial[3]);

    double negated[numLines + 1] = {};
#if defined(__GNUC__) && ! defined(__clang__)
 #pragma GCC unroll 15
#endif
    for (int k = 0; k < numLines; ++k)
    {
        if (feedbackSigns[k] < 0.0)
        {
            const double* terms = outputs + k;
            for (int t = 0; t <= numLines; ++t)
                negated[t] += terms[t];
        }
    }
    for (int t = 0; t <= numLines; ++t)
        feedback[t] = all - 2.0 * negated[t];
}

// Tap j of every line through its fractional-delay allpass.
inline void readTaps (RoomReverb& r, int j, const double* __restrict samples, double* __restrict y) noexcept
{
    const double* __restrict c = r.tapCoefficient[j];
    double* __restrict lastIn = r.tapLastInput[j];
    double* __restrict lastOut = r.tapLastOutput[j];
    for (int t = 0; t < RoomReverb::numLanes; ++t)
    {
        y[t] = c[t] * samples[t] + lastIn[t] - c[t] * lastOut[t];
        lastOut[t] = y[t];
        lastIn[t] = samples[t];
    }
}

// One sample of every line, the lines side by side: each lane does exactly
// the operations of its own line, in the same order (no fused multiply-add),
// so the lines' results do not depend on how many lanes a register holds.
// Only the reads and writes of the delay memories go line by line.
VELMORA_ALSO_BUILT_FOR_AVX
double processRoom (RoomReverb& r, double input) noexcept
{
    constexpr int lanes = RoomReverb::numLanes;

    countQuietSample (r, input);

    alignas (32) double in[lanes];
    sumFeedback (r.outputs, in);
    for (int t = 0; t < lanes; ++t)
        in[t] = in[t] * feedbackScale + input;

    const auto length = lineLength (r);
    const auto w = r.writeIndex;
    double* memory[numLines];
    for (int t = 0; t < numLines; ++t)
        memory[t] = r.lines[t]->buffer;
    for (int t = 0; t < numLines; ++t)
        memory[t][w] = in[t];
    if (w < ReverbLine::mirroredSamples)
        for (int t = 0; t < numLines; ++t)
            for (auto mirror = w + length; mirror < length + ReverbLine::mirroredSamples; mirror += length)
                memory[t][mirror] = in[t];

    if (r.counter == 0)
        restartTaps (r);
    r.writeIndex = next (w, length);

    alignas (32) double read[2][lanes];
    const int active = r.activeTap;
    for (int t = 0; t < lanes; ++t)
        read[0][t] = r.tapRun[active][t][r.counter];
    if (! r.tapsCoincide)
        for (int t = 0; t < lanes; ++t)
            read[1][t] = r.tapRun[1 - active][t][r.counter + ReverbLine::cycleLength];
    const double* s[2];
    s[active] = read[0];
    s[1 - active] = r.tapsCoincide ? read[0] : read[1];

    // Fetch ahead: the lines are too large for the nearest caches. Every
    // eighth sample the taps have moved on by one cache line.
    if ((r.counter & 7) == 0)
        for (int t = 0; t < numLines; ++t)
            fetchSoon (r.tapRun[r.activeTap][t], r.counter + 64);

    // Each tap through its fractional-delay allpass.
    alignas (32) double yActive[lanes];
    alignas (32) double yOther[lanes];
    readTaps (r, active, s[active], yActive);
    const bool merged = r.tapsMerged;
    if (! merged)
        readTaps (r, 1 - active, s[1 - active], yOther);

    // The newer tap fades in, the other out; then the line's damping and
    // decay gain.
    const double g = tapCrossfade[r.counter];
    r.counter = (r.counter + 1) & (ReverbLine::cycleLength - 1);

    alignas (32) double out[lanes];
    for (int t = 0; t < lanes; ++t)
    {
        const double mixed = merged ? yActive[t] : yActive[t] * g + yOther[t] * (1.0 - g);
        double z = mixed * r.dampingB0[t] - r.dampingState[t] * r.dampingA1[t];
        z = std::abs (z) <= stateFlushThreshold ? 0.0 : z;
        r.dampingState[t] = z;
        out[t] = r.gains[t] * z;
    }

    double sum = 0.0;
    for (int t = 0; t < numLines; ++t)
        sum += out[t];

    for (int t = 0; t < numLines; ++t)
        r.outputs[t] = out[t];
    for (int t = 0; t < numLines - 1; ++t)
        r.outputs[numLines + t] = out[t];

    if (r.quietSamples > 0)
        settleIfSilent (r);

    return sum / numLines;
}
}

std::int64_t roomReverbTapPosition (const RoomReverb& reverb, int tap, int line) noexcept
{
    const auto& l = *reverb.lines[line];
    return (reverb.tapRun[tap][line] - l.buffer + runOffset (reverb, tap)) % l.maxLength;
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

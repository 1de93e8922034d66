#include "RoomReverb.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>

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

    double processLine (ReverbLine& line, ReverbDamping& damping, double in) noexcept
    {
        line.buffer[line.writeIndex] = in;

        if (line.counter == 0)
        {
            line.activeTap = 1 - line.activeTap;
            line.tap[line.activeTap] = (line.writeIndex + line.maxLength - line.delaySamples) % line.maxLength;
            line.allpass[line.activeTap]->coefficient = std::clamp (line.allpassCoefficient,
                                                                    -maxAllpassCoefficient, maxAllpassCoefficient);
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

    for (int i = 0; i < numLines; ++i)
        updateLine (*reverb, i, reverbSampleRate, reverbInverseSampleRate);
}

double roomReverbProcess (RoomReverb* reverb, double input) noexcept
{
    // One non-finite sample would circulate in the feedback network for good.
    if (! std::isfinite (input))
        input = 0.0;

    auto& r = *reverb;

    // Every line hears the others' outputs from the previous sample. Lines
    // t + k beyond 14 are already processed in this sample, so their previous
    // values come from the copy in entries 15..28. The sums run in k order;
    // so each equals the plain signed sum.
    // A sixteenth lane (reading entries up to 29, within the array) pads the
    // sums to whole vectors and is ignored.
    alignas (16) double feedback[numLines + 1] = {};
#if defined(__GNUC__) && ! defined(__clang__)
 #pragma GCC unroll 15
#endif
    for (int k = 0; k < numLines; ++k)
    {
        const double* terms = r.outputs + k;
        if (feedbackSigns[k] > 0.0)
            for (int t = 0; t <= numLines; ++t)
                feedback[t] += terms[t];
        else
            for (int t = 0; t <= numLines; ++t)
                feedback[t] -= terms[t];
    }

    double sum = 0.0;
    for (int t = 0; t < numLines; ++t)
    {
        const double z = processLine (*r.lines[t], *r.damping[t], feedback[t] * feedbackScale + input);
        r.outputs[t] = r.gains[t] * z;
        sum += r.gains[t] * z;
    }

    std::copy (r.outputs, r.outputs + numLines - 1, r.outputs + numLines);
    return sum / numLines;
}

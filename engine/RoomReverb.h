#pragma once

#include <cstdint>

// Room reverb built from the resonant modes of a rectangular room: each of 15
// feedback delay lines is one period of one room mode long (randomly spread),
// the lines feed each other through a fixed sign pattern, and each has a decay
// gain for the low-frequency decay time plus a one-pole damping filter that
// shortens the decay at high frequencies. A plain record with free functions;
// everything is in double precision.

// Fractional-delay allpass of one read tap.
struct ReverbAllpass
{
    double coefficient;
    double lastInput;
    double lastOutput;
};

// One-pole low-pass of one line: z = x * b0 - state * a1.
struct ReverbDamping
{
    double b0;
    double a1;
    double state;
};

// A circular delay line read by two taps that take turns: every 16 samples
// one restarts from the current delay and fades in while the other fades out,
// so delay changes do not click.
struct ReverbLine
{
    static constexpr int cycleLength = 16;

    ReverbAllpass* allpass[2];
    double* buffer;
    double crossfade[cycleLength]; // weight of the newer tap by counter value
    double allpassCoefficient;
    std::int64_t maxLength;
    std::int64_t writeIndex;
    std::int64_t tap[2];
    std::int64_t delaySamples;
    int counter;
    int activeTap;
};

struct RoomReverb
{
    static constexpr int numLines = 15;
    static constexpr double halfSpeedOfSound = 170.145; // m/s; a mode (nx, ny, nz) sits at this x |(nx/L, ny/W, nz/H)|

    ReverbLine* lines[numLines];
    ReverbDamping* damping[numLines];
    double gains[numLines];
    // 0..14: the lines' latest outputs; 15..28: entries 0..13 as they were at
    // the end of the previous sample; 29 unused.
    double outputs[2 * numLines];
    double offsets[numLines]; // random spread factors in [-1, 1)
    double length;
    double width;
    double height;
    double spread;
    double decayTime;
    double decayTimeHigh;

    // Rest tracking. A room whose lines hold nothing but zeros and whose
    // filters are all at zero stays exactly so while its input is zero: the
    // only things that move are the lines' indices and tap cycles. Such a
    // room skips the arithmetic and only counts the samples, and catches
    // its indices up when sound arrives (or its settings change).
    std::int64_t quietSamples;   // samples in a row that wrote only zeros into every line
    std::int64_t restingSamples; // samples skipped at rest whose index moves are still due
    bool atRest;
};

// The sample rate reaches the room reverbs only through these process-wide
// values, shared by every instance; whoever sets them and then creates or
// updates a room reverb holds StereoRoomReverb's set-up lock.
extern double reverbSampleRate;
extern double reverbInverseSampleRate;

// A new room reverb whose lines hold maxLength samples (at least 1), with
// zero gains and delays until roomReverbUpdate runs; null when memory runs out.
RoomReverb* roomReverbCreate (std::int64_t maxLength);

// Frees everything roomReverbCreate allocated; null is ignored.
void roomReverbFree (RoomReverb* reverb);

// Recomputes every line's delay, decay gain and damping from the room size,
// spread, decay times and the process-wide sample rate.
void roomReverbUpdate (RoomReverb* reverb);

// One sample through a room that may have sound in it (or a non-finite input).
double roomReverbProcessAwake (RoomReverb* reverb, double input) noexcept;

// One sample through the room. Allocates nothing, locks nothing. A room at
// rest given silence only counts the sample, here, without a call.
inline double roomReverbProcess (RoomReverb* reverb, double input) noexcept
{
    if (reverb->atRest && input == 0.0)
    {
        ++reverb->restingSamples;
        return 0.0;
    }
    return roomReverbProcessAwake (reverb, input);
}

#pragma once

#include <cstdint>

// Room reverb built from the resonant modes of a rectangular room: each of 15
// feedback delay lines is one period of one room mode long (randomly spread),
// the lines feed each other through a fixed sign pattern, and each has a decay
// gain for the low-frequency decay time plus a one-pole damping filter that
// shortens the decay at high frequencies. A plain record with free functions;
// everything is in double precision.

// A circular delay line read by two taps that take turns: every 16 samples
// one restarts from the current delay and fades in while the other fades out,
// so delay changes do not click. The line record holds its memory and delay;
// the taps' and filters' per-sample state sits in RoomReverb, side by side
// with the other lines', so that all lines run together in SIMD registers.
struct ReverbLine
{
    static constexpr int cycleLength = 16;
    // A tap runs for two cycles from its restart. Past maxLength the memory
    // repeats its first samples for that long, so a run reads on without
    // wrapping around.
    static constexpr int mirroredSamples = 2 * cycleLength;

    double* buffer;              // circular delay memory of maxLength samples, then the mirrored ones
    double allpassCoefficient;   // from the fractional delay
    std::int64_t maxLength;
    std::int64_t delaySamples;   // integer part of the delay
};

struct RoomReverb
{
    static constexpr int numLines = 15;
    // Per-line state is padded to 16 lanes (whole vectors); the last lane
    // has no line, zero coefficients and stays at zero.
    static constexpr int numLanes = 16;
    static constexpr double halfSpeedOfSound = 170.145; // m/s; a mode (nx, ny, nz) sits at this x |(nx/L, ny/W, nz/H)|

    ReverbLine* lines[numLines];
    double gains[numLanes]; // decay gain per line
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

    // Damping of each line, a one-pole low-pass: z = x * b0 - state * a1.
    double dampingB0[numLanes];
    double dampingA1[numLanes];
    double dampingState[numLanes];

    // Each line's two read taps: where in the line's memory the tap's run
    // began (at its restart; the lane without a line reads silence), and its
    // fractional-delay allpass. A tap reads at the start of its run plus
    // the samples since: counter for the active tap, 16 + counter for the
    // other (see roomReverbTapPosition).
    const double* tapRun[2][numLanes];
    bool tapsCoincide; // both taps of every line read the same place (the delays have not changed)
    // The taps have coincided for two restarts in a row: both allpasses of a
    // line then see the same samples through the same coefficient, and what
    // is left of their different pasts has decayed below a part in 10^9
    // (each sample multiplies it by the coefficient, at most 0.24 in size).
    // One allpass then stands for both, and the crossfade of two equal
    // outputs for its output; the tap that restarts takes the state over.
    bool tapsMerged;
    double tapCoefficient[2][numLanes];
    double tapLastInput[2][numLanes];
    double tapLastOutput[2][numLanes];

    // One clock for all lines: they are created with one length and always
    // move on together, so they share the write position, the place in the
    // tap cycle and which tap was restarted last (0 or 1).
    std::int64_t writeIndex;
    int counter;
    int activeTap;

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

// Where in its line's memory tap 0 or 1 of a line reads at the next sample.
std::int64_t roomReverbTapPosition (const RoomReverb& reverb, int tap, int line) noexcept;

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

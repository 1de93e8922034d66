#pragma once

#include <cmath>

// One-pole filter in double precision, used as a low-pass on its own and as
// the high-pass part (input minus the low-passed state) of the tilt equaliser
// and the reverb input. b = 1, a = 0 passes the input unchanged.
struct OnePoleFilter
{
    double b = 1.0;
    double a = 0.0;
    double state = 0.0;

    // Places the pole at a; the gain at 0 Hz stays 1. The state is kept, so a
    // coefficient change mid-stream does not restart the filter.
    void setPole (double pole) noexcept
    {
        a = pole;
        b = 1.0 - pole;
    }

    double processLowpass (double x) noexcept
    {
        advance (x);
        return state;
    }

    // The high-pass output uses the state from before this sample.
    double processHighpass (double x) noexcept
    {
        const double y = x - state;
        advance (x);
        return y;
    }

    // States this small would decay into denormals; they are inaudible.
    static constexpr double flushThreshold = 1.1754943508222875e-29;

private:
    void advance (double x) noexcept
    {
        state = b * x + a * state;
        if (std::abs (state) <= flushThreshold)
            state = 0.0;
    }
};

#pragma once

#include <cmath>

// First-order DC blocker in single precision: y = R * y1 + (x - x1).
struct DcBlocker
{
    float y1 = 0.0f; // last output
    float x1 = 0.0f; // last input
    float R = 0.99682539f; // pole for 44100 Hz

    // Pole for the given rate (0.99682539 at 44100 Hz); clears the history.
    void prepare (double sampleRate) noexcept
    {
        R = 1.0f + (-140.0f / static_cast<float> (sampleRate));
        y1 = 0.0f;
        x1 = 0.0f;
    }

    float process (float x) noexcept
    {
        float y = R * y1 + (x - x1);
        x1 = x;
        if (std::abs (y) <= flushThreshold)
            y = 0.0f;
        y1 = y;
        return y;
    }

    // Outputs this small would decay into denormals; they are inaudible.
    static constexpr float flushThreshold = 1.17549435e-29f;
};

#pragma once

#include <algorithm>
#include <cmath>

// Single-precision one-pole low-pass used for parameter smoothing and for the
// voices' noise and fold pre-filters. States at or below 1e-8 in magnitude are
// flushed, so a silent input settles to exact zero.
struct OnePoleLowpass
{
    float coefficient = 0.9f;
    float state = 0.0f;
    float pi = 3.1415927f;

    void setCutoff (double cutoffHz, double sampleRate) noexcept
    {
        const double c = std::clamp (cutoffHz / sampleRate, 1e-6, 0.5);
        coefficient = static_cast<float> (std::exp (-2.0 * static_cast<double> (pi) * c));
    }

    float process (float x) noexcept
    {
        state = (state - x) * coefficient + x;
        if (state >= -1e-8f && state <= 1e-8f)
            state = 0.0f;
        return state;
    }
};

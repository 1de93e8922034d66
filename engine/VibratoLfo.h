#pragma once

#include <algorithm>
#include <cmath>

// A 5 Hz square wave through a slow one-pole smoother: the rounded, small
// wobble that drives the vibrato.
struct VibratoLfo
{
    float maxRate = 48000.0f;
    float value = 0.0f;
    float rate = 20.0f;
    float inverse = 0.0f; // stays 0 until prepared, which keeps the LFO at rest
    int counter = 0;
    int halfPeriod = 400;
    float twoPi = 6.2831855f;

    void prepare (float sampleRate) noexcept
    {
        maxRate = std::max (sampleRate, 32000.0f);
        inverse = 1.0f / maxRate;
        rate = std::min (0.125f * maxRate, 5.0f);
        halfPeriod = static_cast<int> (maxRate * 0.5f / rate);
    }

    float next() noexcept
    {
        const int old = counter;
        counter = old + 1;
        if (old >= 2 * halfPeriod)
            counter = old - 2 * halfPeriod + 1;

        const float target = counter < halfPeriod ? 1.0f : -1.0f;
        value = value + (target - value) * ((0.1f * rate) * (twoPi * inverse));
        if (std::abs (value) <= 1.17549435e-29f)
            value = 0.0f;
        return value;
    }
};

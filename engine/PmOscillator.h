#pragma once

#include <algorithm>
#include <cmath>

// Phase-modulated sine oscillator. The phase lives in double precision and the
// sine is a polynomial, so the voices call no library sine per sample.
struct PmOscillator
{
    double phase = 0.0;
    double inverseRate = 0.0;
    double pmScale = 0.15915494309189535; // 1 / (2 pi): radians to cycles

    void prepare (float sampleRate) noexcept
    {
        phase = 0.0;
        inverseRate = 1.0 / static_cast<double> (std::max (sampleRate, 16000.0f));
    }

    // frequencyHz in Hz, pm in radians.
    double next (float frequencyHz, double pm) noexcept
    {
        phase += static_cast<double> (frequencyHz) * inverseRate;
        phase -= std::trunc (phase + 0.5);
        double x = pm * pmScale + phase;
        x -= std::trunc (x + 0.5);
        return sine (x);
    }

    // Approximates sin (2 pi x) on [-0.5, 0.5]; zero at 0 and +-0.5.
    static double sine (double x) noexcept
    {
        const double a = std::abs (x);
        return 68.5949 * x * (a + 0.232963) * (a - 0.5) * (a - 0.732963);
    }
};

#pragma once

#include <JuceHeader.h>

#include <cmath>

#include "OnePoleLowpass.h"
#include "VoiceHighPass.h"

// The voice's wave folder: a low-passed copy shaped by the Chebyshev
// polynomial 8 y^4 - 8 y^2 + 1, clamped to [-1, 1], subtracted from the
// signal and high-passed; mixed in with an equal-power crossfade.
namespace WaveFolder
{
    // The crossfade weights are only needed while the mix ramps, so this is
    // kept out of line, away from the per-sample work.
    [[gnu::noinline]] inline float crossfade (float s, float folded, float mix) noexcept
    {
        constexpr double halfPi = juce::MathConstants<double>::halfPi;
        const auto dryWeight = static_cast<float> (std::sin (static_cast<double> (1.0f - mix) * halfPi));
        const auto wetWeight = static_cast<float> (std::sin (static_cast<double> (mix) * halfPi));
        return s * dryWeight + folded * wetWeight;
    }

    // The folded part of s: (s - clamp (T4 (y))) / 2, high-passed.
    inline float fold (float s, float timbreSquared, OnePoleLowpass& preFilter, VoiceHighPass& highPass) noexcept
    {
        const float lp = preFilter.process (s);
        const float y = (timbreSquared + 0.6f) * lp;
        const float y2 = y * y;
        const float t = y2 * (y2 * 8.0f) - y2 * 8.0f + 1.0f;
        const float k = (std::abs (t + 1.0f) - std::abs (t - 1.0f)) * 0.5f;
        return highPass.processSample ((s - k) * 0.5f);
    }

    // s with the folder mixed in at mix (0 < mix).
    inline float mixIn (float s, float folded, float mix) noexcept
    {
        // At full mix the dry weight is sin (0) = 0 and the wet weight
        // sin (pi / 2) = 1, so the folded sample is taken as it is.
        return mix >= 1.0f ? folded : crossfade (s, folded, mix);
    }
}

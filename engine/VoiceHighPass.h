#pragma once

#include <JuceHeader.h>

// A second-order high-pass with the framework's coefficient design
// (makeHighPass, Q = 0.707) and its transposed direct form II processing,
// operation for operation, so the output equals the framework filter's
// processSample bit for bit. Kept inline because every voice runs up to
// three of them on every sample.
struct VoiceHighPass
{
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    float s1 = 0.0f, s2 = 0.0f;

    void setCutoff (double sampleRate, float cutoffHz)
    {
        const auto c = juce::dsp::IIR::Coefficients<float>::makeHighPass (sampleRate, cutoffHz, 0.707f);
        const auto* raw = c->getRawCoefficients();
        b0 = raw[0];
        b1 = raw[1];
        b2 = raw[2];
        a1 = raw[3];
        a2 = raw[4];
    }

    void reset() noexcept { s1 = s2 = 0.0f; }

    float processSample (float x) noexcept
    {
        const float y = (b0 * x) + s1;
        s1 = (b1 * x) - (a1 * y) + s2;
        s2 = (b2 * x) - (a2 * y);
        return y;
    }
};

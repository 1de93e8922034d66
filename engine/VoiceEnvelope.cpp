#include "VoiceEnvelope.h"

#include <algorithm>
#include <cmath>
#include <cstring>

void VoiceEnvelope::setSampleRate (float newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    recalculate();
}

void VoiceEnvelope::recalculate() noexcept
{
    // Compared bit for bit: +0 and -0 lead to different rates.
    const auto inputs = currentInputs();
    if (recalculated && std::memcmp (&inputs, &lastInputs, sizeof (Inputs)) == 0)
        return;
    lastInputs = inputs;
    recalculated = true;

    sustainLevel = sustain;

    // The remaining distance is spread over the whole attack time again, so a
    // recalculation in the middle of an attack slows it down.
    attackRate = (1.01f - level) / std::max (attack * sampleRate, 1e-4f);

    const float k = std::log ((1.0f + curve) / curve);

    // A time of 0 gives exp (-inf) = 0: the stage ends on its first sample.
    decayCoefficient = std::exp (-k / (decay * sampleRate));
    decayOffset = (sustainLevel - 1e-4f) * (1.0f - decayCoefficient);

    releaseCoefficient = std::exp (-k / (release * sampleRate));
    releaseOffset = -1e-4f * (1.0f - releaseCoefficient);
}

void VoiceEnvelope::noteOn (int velocity) noexcept
{
    // A voice taken over while still sounding rises from where it is.
    state = attackState;

    const float v = static_cast<float> (velocity) / 127.0f;
    velocityGain = v * v * velocitySensitivity + (1.0f - velocitySensitivity);
    if (velocityGain < 0.001f)
        velocityGain = 0.0f;
    if (velocityGain > 1.0f)
        velocityGain = 1.0f;

    recalculate();
    noteHeld = true;
}

void VoiceEnvelope::noteOff() noexcept
{
    if (noteHeld)
        state = level > 0.0f ? releaseState : idleState;
    else if (level < 0.001f)
        state = idleState;

    noteHeld = false;
}

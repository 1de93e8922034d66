#pragma once

// Attack-decay-sustain-release envelope of one voice. Decay and release are
// exponential moves towards a target just below their end level, so they end
// in finite time; the attack is linear towards 1.01.
class VoiceEnvelope
{
public:
    enum State : int { attackState = 0, decayState, sustainState, releaseState, idleState };

    void setSampleRate (float newSampleRate) noexcept;
    void recalculate() noexcept;
    void noteOn (int velocity) noexcept;
    void noteOff() noexcept;
    // Runs for every sample of every sounding voice, so it is kept inline.
    float getNextSample() noexcept;

    bool isIdle() const noexcept { return state == idleState; }

    float attack = 0.001f;
    float decay = 0.0f;
    float sustain = 1.0f;
    float release = 0.001f;
    float attackRate = 0.01f;
    float velocityGain = 1.27f;
    float level = 0.0f;
    int state = idleState;
    float velocitySensitivity = 1.0f;
    float sampleRate = 44100.0f;
    float sustainLevel = 1.0f;
    float decayCoefficient = 0.987f;
    float releaseCoefficient = 0.987f;
    float curve = 0.032f;
    float decayOffset = 0.0f;
    float releaseOffset = 0.0f;
    bool noteHeld = false;

private:
    // The values the last recalculation started from. The rates are a pure
    // function of them, and the processor asks for a recalculation on every
    // block, so an unchanged set (as in every silent voice) is skipped.
    struct Inputs
    {
        float attack, decay, sustain, release, level, sampleRate, curve;
    };
    Inputs currentInputs() const noexcept { return { attack, decay, sustain, release, level, sampleRate, curve }; }
    Inputs lastInputs {};
    bool recalculated = false;
};

inline float VoiceEnvelope::getNextSample() noexcept
{
    switch (state)
    {
        case attackState:
            level += attackRate;
            if (level >= 1.0f)
            {
                level = 1.0f;
                state = decayState;
            }
            break;

        case decayState:
            level = level * decayCoefficient + decayOffset;
            if (sustainLevel > 0.0f && level <= sustainLevel)
            {
                state = sustainState;
            }
            else if (level <= 4e-5f)
            {
                level = 0.0f;
                state = idleState;
            }
            break;

        case sustainState:
            level = sustainLevel;
            break;

        case releaseState:
            level = level * releaseCoefficient + releaseOffset;
            if (level <= 4e-5f)
            {
                level = 0.0f;
                state = idleState;
            }
            break;

        default:
            level = 0.0f;
            break;
    }

    return level * velocityGain;
}

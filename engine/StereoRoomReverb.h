#pragma once

#include <JuceHeader.h>

#include <cmath>
#include <cstdint>
#include <mutex>

#include "OnePoleFilter.h"
#include "PreDelayLine.h"
#include "RoomReverb.h"

// The last stage of the chain: two room reverbs (left and right, differing in
// spread and random offsets) fed with the same mono input, which first passes
// a 120 Hz high-pass and a 40 ms pre-delay.
class StereoRoomReverb
{
public:
    StereoRoomReverb();
    ~StereoRoomReverb();

    // Re-creates both room reverbs (silent lines) for the rate, prepares the
    // pre-delay, re-applies the held settings and tunes the input high-pass.
    // The caller holds setupLock() across this and the setParameters call
    // that follows, since the rate reaches the rooms through process-wide
    // values; both also take it themselves.
    void prepare (float sampleRate);

    // Stores the settings and updates the room reverbs that exist. Not for the
    // audio thread: processBlock writes `mix` directly.
    void setParameters (float newRoomSize, float newDecay, float newPreDelay, float newMix);

    // The per-sample stage after the DC blockers: the mono sum goes through
    // the high-pass into the pre-delay; when both room reverbs exist, each
    // channel becomes mix x its reverb + (1 - mix) x itself.
    void processSample (float& leftSample, float& rightSample) noexcept
    {
        const float x = preDelayLine.popSample();
        float m = (leftSample + rightSample) * 0.5f;
        if (! std::isfinite (m))
            m = 0.0f; // would leave the high-pass state not a number for good
        preDelayLine.pushSample (static_cast<float> (inputHighPass.processHighpass (m)));

        if (left != nullptr && right != nullptr)
        {
            leftSample = mix * static_cast<float> (roomReverbProcess (left, x)) + (1.0f - mix) * leftSample;
            rightSample = mix * static_cast<float> (roomReverbProcess (right, x)) + (1.0f - mix) * rightSample;
        }
    }

    // True when a run of +0 samples would come out as +0 and only move the
    // stage's clocks on: the pre-delay and the high-pass hold zeros and both
    // rooms exist and have come to rest.
    bool canSkipSilence() const noexcept
    {
        return left != nullptr && right != nullptr && left->atRest && right->atRest
            && inputHighPass.state == 0.0 && ! std::signbit (inputHighPass.state) && preDelayLine.holdsOnlyZeros();
    }

    // Stands for processSample over that many samples of +0 in both channels
    // while canSkipSilence holds; the samples stay +0.
    void skipSilence (int numSamples) noexcept
    {
        preDelayLine.skipSilence (numSamples);
        left->restingSamples += numSamples;
        right->restingSamples += numSamples;
    }

    // Process-wide lock around each instance's reverb set-up.
    static std::recursive_mutex& setupLock();

    // Samples each room-reverb line holds at this rate: the longest delay any
    // reachable setting asks for (the largest room's lowest mode at the widest
    // spread), with a margin.
    static std::int64_t lineLengthFor (float sampleRate);

    RoomReverb* left = nullptr;
    RoomReverb* right = nullptr;
    float roomSize = 0.25f;
    float decay = 0.5f;
    float preDelay = 120.0f; // ms; stored only, the pre-delay line is fixed at 40 ms
    float mix = 0.5f;
    OnePoleFilter inputHighPass;
    PreDelayLine preDelayLine;

private:
    JUCE_DECLARE_NON_COPYABLE (StereoRoomReverb)
};

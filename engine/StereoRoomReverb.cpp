#include "StereoRoomReverb.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
    constexpr double preDelayMilliseconds = 40.0;
    constexpr double inputHighPassHz = 120.0;

    // Room settings reach at most a 14 x 32 x 19 m room, whose lowest mode
    // (0, 1, 0) sits at 170.145 / 32 Hz; the spread stretches a delay by
    // less than 1 + 0.9.
    constexpr double largestRoomSide = 32.0;
    constexpr double widestSpread = 0.9;
    constexpr double longestDelaySeconds = (1.0 + widestSpread) * largestRoomSide / RoomReverb::halfSpeedOfSound;
    constexpr std::int64_t lineMarginSamples = 64;

    // A sample count from a rate-derived value, kept within int range (and 0
    // for a value that is not a number).
    int toSampleCount (double x) noexcept
    {
        if (! (x > 0.0))
            return 0;
        return static_cast<int> (std::min (x, static_cast<double> (std::numeric_limits<int>::max() / 2)));
    }

    // max (x, 0), except that -0 and a value that is not a number give +0:
    // either would otherwise turn the decay gains infinite or not a number.
    double nonNegative (double x) noexcept
    {
        return x > 0.0 ? x : 0.0;
    }

    void setRoom (RoomReverb* reverb, int index, double length, double width, double height, float decay)
    {
        if (reverb == nullptr)
            return;

        reverb->length = length;
        reverb->width = width;
        reverb->height = height;
        reverb->decayTime = nonNegative (static_cast<double> (decay) * 5.0);
        reverb->decayTimeHigh = nonNegative (static_cast<double> (decay) * 4.5);
        reverb->spread = 0.9 - 0.34 * index;
        roomReverbUpdate (reverb);
    }
}

StereoRoomReverb::StereoRoomReverb() = default;

StereoRoomReverb::~StereoRoomReverb()
{
    roomReverbFree (left);
    roomReverbFree (right);
}

std::recursive_mutex& StereoRoomReverb::setupLock()
{
    static std::recursive_mutex lock;
    return lock;
}

std::int64_t StereoRoomReverb::lineLengthFor (float sampleRate)
{
    return toSampleCount (std::ceil (static_cast<double> (sampleRate) * longestDelaySeconds)) + lineMarginSamples;
}

void StereoRoomReverb::prepare (float sampleRate)
{
    const std::lock_guard<std::recursive_mutex> guard (setupLock());

    for (auto* reverb : { &left, &right })
    {
        roomReverbFree (*reverb);
        *reverb = nullptr;
        reverbSampleRate = sampleRate;
        reverbInverseSampleRate = 1.0 / static_cast<double> (sampleRate);
        *reverb = roomReverbCreate (lineLengthFor (sampleRate));
    }

    preDelayLine.setMaximumDelayInSamples (toSampleCount (sampleRate));
    preDelayLine.setDelay (std::clamp (sampleRate * static_cast<float> (preDelayMilliseconds) / 1000.0f,
                                       0.0f, static_cast<float> (preDelayLine.getMaximumDelayInSamples())));

    setParameters (roomSize, decay, preDelay, mix);

    const double corner = std::clamp (inputHighPassHz / static_cast<double> (sampleRate), 1e-6, 0.5);
    inputHighPass.setPole (std::exp (-2.0 * juce::MathConstants<double>::pi * corner));
}

void StereoRoomReverb::setParameters (float newRoomSize, float newDecay, float newPreDelay, float newMix)
{
    const std::lock_guard<std::recursive_mutex> guard (setupLock());

    roomSize = newRoomSize;
    decay = newDecay;
    preDelay = newPreDelay;
    mix = newMix;

    const float s = 0.99f * roomSize + 0.01f;
    double b = 1.0 - std::sqrt (1.0 - static_cast<double> (s));
    b = std::isnan (b) ? 1.0 : std::clamp (b, 0.0, 1.0);

    const double length = std::max (14.0 * b, 0.0);
    const double width = std::max (32.0 * b, 0.0);
    const double height = std::max (19.0 * b, 0.0);

    setRoom (left, 0, length, width, height, decay);
    setRoom (right, 1, length, width, height, decay);
}

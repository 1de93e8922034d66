#include "engine/StereoRoomReverb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <thread>
#include <vector>

namespace
{
    using Guard = std::lock_guard<std::recursive_mutex>;

    // What prepareToPlay does with the reverb.
    void prepareAsThePluginDoes (StereoRoomReverb& reverb, float sampleRate)
    {
        const Guard guard (StereoRoomReverb::setupLock());
        reverb.prepare (sampleRate);
        reverb.setParameters (1.0f, 1.0f, 40.0f, 0.5f);
    }

    struct RoomReverbDeleter
    {
        void operator() (RoomReverb* r) const { roomReverbFree (r); }
    };
    using RoomReverbPtr = std::unique_ptr<RoomReverb, RoomReverbDeleter>;

    // Gain of line t's damping b0 / (1 + a1 z^-1) at the given frequency.
    double dampingGain (const RoomReverb& r, int t, double hz, double sampleRate)
    {
        const auto z1 = std::polar (1.0, -2.0 * M_PI * hz / sampleRate);
        return r.dampingB0[t] / std::abs (1.0 + r.dampingA1[t] * z1);
    }
}

TEST (RoomReverb, LineZeroOfTheFullSizeRoomAtFortyEightKilohertz)
{
    StereoRoomReverb reverb;
    prepareAsThePluginDoes (reverb, 48000.0f);
    ASSERT_NE (reverb.left, nullptr);
    ASSERT_NE (reverb.right, nullptr);

    struct Side { RoomReverb* room; double spread; };
    for (const auto side : { Side { reverb.left, 0.9 }, Side { reverb.right, 0.56 } })
    {
        const double offset = side.room->offsets[0];
        EXPECT_GE (offset, -1.0);
        EXPECT_LT (offset, 1.0);

        // Mode (1, 0, 0) of the 14 m length: 170.145 / 14 = 12.153 Hz, one
        // period = 3949.6 samples, spread by the line's random offset.
        const double h = (side.spread * offset + 1.0) * 48000.0 * 14.0 / 170.145;
        const auto& line = *side.room->lines[0];
        EXPECT_EQ (line.delaySamples, (std::int64_t) std::floor (h - 0.618));
        const double fraction = h - (double) line.delaySamples;
        EXPECT_NEAR (line.allpassCoefficient, (1.0 - fraction) / (1.0 + fraction), 1e-9);

        // -60 dB after 5 s at low frequencies, after 4.5 s at 1 kHz.
        EXPECT_NEAR (side.room->gains[0], std::pow (10.0, -3.0 * h / 48000.0 / 5.0), 1e-12);
        EXPECT_NEAR (dampingGain (*side.room, 0, 0.0, 48000.0), 1.0, 1e-12);
        EXPECT_NEAR (dampingGain (*side.room, 0, 1000.0, 48000.0),
                     std::pow (10.0, -3.0 * h / 48000.0 * (1.0 / 4.5 - 1.0 / 5.0)), 1e-9);
    }
    EXPECT_NE (reverb.left->offsets[0], reverb.right->offsets[0]);
}

TEST (RoomReverb, CreatedButNotUpdatedIsSilent)
{
    RoomReverbPtr r (roomReverbCreate (1000));
    ASSERT_NE (r, nullptr);
    EXPECT_EQ (r->spread, 0.0);
    std::mt19937 rng (3);
    std::normal_distribution<double> noise;
    for (int n = 0; n < 3000; ++n)
        ASSERT_EQ (roomReverbProcess (r.get(), n == 0 ? 1.0 : noise (rng)), 0.0) << n;

    RoomReverbPtr tiny (roomReverbCreate (0)); // lengths below 1 still give a usable line
    ASSERT_NE (tiny, nullptr);
    EXPECT_EQ (tiny->lines[0]->maxLength, 1);
    roomReverbFree (nullptr);
}

TEST (RoomReverb, TapRestartCrossfadesToTheNewDelay)
{
    // Every line gets the same delay and an allpass fraction of exactly one
    // sample (coefficient 0), no damping, and gains so small that the lines
    // hardly hear each other: output / gain is then the crossfade of
    // the two taps, each reading the ramp input x[n] = n.
    constexpr double gain = 1e-9;
    RoomReverbPtr r (roomReverbCreate (256));
    ASSERT_NE (r, nullptr);
    auto setDelay = [&] (std::int64_t d)
    {
        for (int t = 0; t < RoomReverb::numLines; ++t)
        {
            r->gains[t] = gain;
            r->lines[t]->delaySamples = d;
            r->lines[t]->allpassCoefficient = 0.0;
        }
    };

    const double weights[16] = { 0, 0, 0, 0, 0, 0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1.0 };
    setDelay (10);
    for (int n = 0; n < 64; ++n)
    {
        if (n == 32)
            setDelay (30); // takes effect at the next restart, which is now
        const double tapOutput = roomReverbProcess (r.get(), n) / gain;
        double expected = n - 11.0; // 10 samples of delay + 1 of allpass
        if (n >= 32 && n < 48)
            expected = weights[n - 32] * (n - 31.0) + (1.0 - weights[n - 32]) * (n - 11.0);
        else if (n >= 48)
            expected = n - 31.0;
        if (n >= 22) // both taps settled on the first delay
        {
            EXPECT_NEAR (tapOutput, expected, 1e-4) << n;
        }
    }
}

TEST (RoomReverb, EachLineHearsTheOthersThroughTheSignPattern)
{
    // Line t hears line (t + k) mod 15 with sign - for k in {0, 4, 7, 8, 10,
    // 12, 13, 14} and + otherwise, scaled by 0.25, plus the input. With only
    // line j sounding in the previous sample, what each line writes into its
    // buffer shows the row of that pattern.
    const std::set<int> negative { 0, 4, 7, 8, 10, 12, 13, 14 };
    for (int j = 0; j < RoomReverb::numLines; ++j)
    {
        RoomReverbPtr r (roomReverbCreate (64));
        ASSERT_NE (r, nullptr);
        r->outputs[j] = 1.0;
        if (j < RoomReverb::numLines - 1)
            r->outputs[j + RoomReverb::numLines] = 1.0;

        roomReverbProcess (r.get(), 2.0);
        for (int t = 0; t < RoomReverb::numLines; ++t)
        {
            const int k = (j - t + RoomReverb::numLines) % RoomReverb::numLines;
            EXPECT_EQ (r->lines[t]->buffer[0], 2.0 + (negative.count (k) != 0 ? -0.25 : 0.25)) << j << " " << t;
        }
    }
}

TEST (RoomReverb, ShortLinesSoundExactlyLikeFiveSecondLines)
{
    // The lines hold only the longest delay reachable settings need. Against
    // rooms with five-second lines (same offsets, the longest possible offset
    // on the left), every output sample must be identical, through a room
    // change mid-stream and at low, common and high rates.
    for (const float rate : { 8000.0f, 44100.0f, 96000.0f })
    {
        StereoRoomReverb small, large;
        {
            const Guard guard (StereoRoomReverb::setupLock());
            small.prepare (rate);
            large.prepare (rate);
            const auto fiveSeconds = (std::int64_t) (5.0f * rate);
            EXPECT_LT (small.left->lines[0]->maxLength, fiveSeconds / 10);

            for (auto* pair : { &small, &large })
                for (int t = 0; t < RoomReverb::numLines; ++t)
                {
                    pair->left->offsets[t] = std::nextafter (1.0, 0.0);
                    pair->right->offsets[t] = small.right->offsets[t];
                }
            for (auto* side : { &large.left, &large.right })
            {
                auto* replacement = roomReverbCreate (fiveSeconds);
                ASSERT_NE (replacement, nullptr);
                std::copy (std::begin ((*side)->offsets), std::end ((*side)->offsets), replacement->offsets);
                roomReverbFree (*side);
                *side = replacement;
            }
            small.setParameters (0.25f, 0.5f, 120.0f, 0.5f);
            large.setParameters (0.25f, 0.5f, 120.0f, 0.5f);
        }

        std::mt19937 rng (11);
        std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
        const int length = (int) rate;
        for (int n = 0; n < length; ++n)
        {
            if (n == length / 4)
            {
                const Guard guard (StereoRoomReverb::setupLock());
                small.setParameters (1.0f, 1.0f, 40.0f, 0.9f);
                large.setParameters (1.0f, 1.0f, 40.0f, 0.9f);
            }
            const float in = n < length / 2 ? noise (rng) : 0.0f;
            float l1 = in, r1 = 0.5f * in, l2 = l1, r2 = r1;
            small.processSample (l1, r1);
            large.processSample (l2, r2);
            ASSERT_EQ (l1, l2) << rate << " " << n;
            ASSERT_EQ (r1, r2) << rate << " " << n;
        }
    }
}

TEST (StereoRoomReverb, BeforePrepareTheReverbStageIsSkippedSafely)
{
    StereoRoomReverb reverb;
    EXPECT_EQ (reverb.left, nullptr);
    std::mt19937 rng (5);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    for (int n = 0; n < 2000; ++n)
    {
        const float l = noise (rng), r = noise (rng);
        float outL = l, outR = r;
        reverb.processSample (outL, outR);
        ASSERT_EQ (outL, l);
        ASSERT_EQ (outR, r);
    }
}

TEST (StereoRoomReverb, ImpulseReachesTheRoomsAfterFortyMilliseconds)
{
    StereoRoomReverb reverb;
    prepareAsThePluginDoes (reverb, 48000.0f);
    reverb.mix = 1.0f; // wet only
    int first = -1;
    for (int n = 0; n < 48000 && first < 0; ++n)
    {
        float l = n == 0 ? 1.0f : 0.0f, r = l;
        reverb.processSample (l, r);
        if (l != 0.0f || r != 0.0f)
            first = n;
    }
    EXPECT_GE (first, 1920); // 40 ms at 48 kHz
    EXPECT_LT (first, 1920 + StereoRoomReverb::lineLengthFor (48000.0f));
}

TEST (StereoRoomReverb, InputHighPassCornerIsOneHundredTwentyHertz)
{
    struct Case { float rate; double corner; };
    for (const auto c : { Case { 48000.0f, 120.0 / 48000.0 }, Case { 8000.0f, 120.0 / 8000.0 }, Case { 200.0f, 0.5 } })
    {
        StereoRoomReverb reverb;
        prepareAsThePluginDoes (reverb, c.rate);
        EXPECT_NEAR (reverb.inputHighPass.a, std::exp (-2.0 * M_PI * c.corner), 1e-15) << c.rate;
        EXPECT_NEAR (reverb.inputHighPass.a + reverb.inputHighPass.b, 1.0, 1e-15);
    }
}

TEST (StereoRoomReverb, InstancesPreparingAtOnceKeepTheirOwnRates)
{
    StereoRoomReverb slow, fast;
    auto run = [] (StereoRoomReverb& reverb, float rate)
    {
        for (int i = 0; i < 20; ++i)
            prepareAsThePluginDoes (reverb, rate);
    };
    std::thread a (run, std::ref (slow), 22050.0f);
    std::thread b (run, std::ref (fast), 96000.0f);
    a.join();
    b.join();

    for (const auto& [reverb, rate] : { std::pair<StereoRoomReverb*, double> { &slow, 22050.0 }, { &fast, 96000.0 } })
    {
        const double h = (0.9 * reverb->left->offsets[0] + 1.0) * rate * 14.0 / 170.145;
        EXPECT_EQ (reverb->left->lines[0]->delaySamples, (std::int64_t) std::floor (h - 0.618)) << rate;
    }
}

TEST (StereoRoomReverb, HostileSettingsRatesAndSamplesStayFinite)
{
    struct Settings { float size, decay; };
    const Settings settings[] = { { 1.0f, 1.0f }, { -1.0f, 1.0f }, { 0.0f, 0.0f }, { 2.0f, -0.0f },
                                  { NAN, NAN }, { -1.0f, 0.0f }, { 1.0f, 100.0f }, { INFINITY, -INFINITY } };
    const float hostile[] = { 3.0e38f, -3.0e38f, NAN, INFINITY, -INFINITY, 1.0e-40f };

    for (const float rate : { 8000.0f, 22050.0f, 384000.0f })
        for (const auto s : settings)
        {
            StereoRoomReverb reverb;
            {
                const Guard guard (StereoRoomReverb::setupLock());
                reverb.prepare (rate);
                reverb.setParameters (s.size, s.decay, 40.0f, 0.9f);
            }
            for (int n = 0; n < 4000; ++n)
            {
                const bool bad = n >= 100 && n < 100 + (int) std::size (hostile);
                float l = bad ? hostile[n - 100] : std::sin (0.05f * (float) n);
                float r = l;
                reverb.processSample (l, r);
                if (! bad)
                {
                    ASSERT_TRUE (std::isfinite (l) && std::isfinite (r)) << rate << " " << s.size << " " << s.decay << " " << n;
                    ASSERT_LT (std::abs (l), 1.0e30f);
                }
            }
        }
}

TEST (RoomReverb, SilenceAfterSoundDecaysToExactZero)
{
    // The damping states are flushed once negligible, so a room left in
    // silence comes to rest at 0 instead of decaying through denormals.
    StereoRoomReverb reverb;
    prepareAsThePluginDoes (reverb, 8000.0f);
    double last = 1.0;
    for (int n = 0; n < 8000 * 70; ++n)
    {
        last = roomReverbProcess (reverb.left, n < 100 ? 1.0 : 0.0);
        ASSERT_FALSE (last != 0.0 && std::abs (last) < 1e-300) << n;
    }
    EXPECT_EQ (last, 0.0);
}

TEST (RoomReverb, RoomAtRestKeepsTimeAndCatchesUpItsTaps)
{
    // After n samples a line has written n samples (index n mod length),
    // is n mod 16 into its tap cycle, has restarted a tap ceil (n / 16)
    // times, and with an unchanged delay d both taps read n - d. That must
    // hold however long the room has rested in silence.
    constexpr std::int64_t length = 700;
    const Guard guard (StereoRoomReverb::setupLock());
    reverbSampleRate = 8000.0;
    reverbInverseSampleRate = 1.0 / 8000.0;
    RoomReverbPtr r (roomReverbCreate (length));
    ASSERT_NE (r, nullptr);
    r->length = 3.0;
    r->width = 4.0;
    r->height = 2.5;
    r->spread = 0.5;
    r->decayTime = 0.3;
    r->decayTimeHigh = 0.2;
    roomReverbUpdate (r.get());

    auto delays = [&]
    {
        std::vector<std::int64_t> d;
        for (const auto* line : r->lines)
            d.push_back (line->delaySamples);
        return d;
    };
    auto expectClock = [&] (std::int64_t n, const std::vector<std::int64_t>& d, const char* when)
    {
        EXPECT_EQ (r->writeIndex, n % length) << when;
        EXPECT_EQ (r->counter, n % 16) << when;
        EXPECT_EQ (r->activeTap, (n + 15) / 16 % 2) << when;
        for (int t = 0; t < RoomReverb::numLines; ++t)
            for (const int tap : { 0, 1 })
                EXPECT_EQ (roomReverbTapPosition (*r, tap, t), ((n - d[static_cast<size_t> (t)]) % length + length) % length)
                    << when << " line " << t << " tap " << tap;
    };

    const auto firstDelays = delays();
    std::int64_t n = 0;
    roomReverbProcess (r.get(), 1.0);
    for (++n; n < 40005; ++n) // 40005 = 5 mod 16: in the middle of a tap cycle
        roomReverbProcess (r.get(), 0.0);
    ASSERT_TRUE (r->atRest); // the tail has died away to exact zero

    // A new room catches up first: the taps restarted meanwhile used the old delays.
    r->length = 2.0;
    roomReverbUpdate (r.get());
    expectClock (n, firstDelays, "after the rest");
    ASSERT_NE (delays(), firstDelays);

    EXPECT_EQ (roomReverbProcess (r.get(), 0.0), 0.0);
    ++n;
    expectClock (n, firstDelays, "before the next restart");

    for (int i = 0; i < 40; ++i, ++n)
        roomReverbProcess (r.get(), 0.5);
    expectClock (n, delays(), "after two restarts");
}

namespace
{
    // The room as the plain description has it: each line on its own with
    // its own circular memory, write position, taps and tap cycle, one
    // line after another.
    struct PlainRoom
    {
        struct Line
        {
            std::vector<double> buffer;
            std::int64_t writeIndex = 0, tap[2] = { 0, 0 };
            int counter = 0, activeTap = 0;
            double coefficient[2] = {}, lastIn[2] = {}, lastOut[2] = {}, state = 0.0;
        };
        Line lines[RoomReverb::numLines];
        double outputs[2 * RoomReverb::numLines] = {};

        explicit PlainRoom (std::int64_t length)
        {
            for (auto& line : lines)
                line.buffer.assign (static_cast<size_t> (length), 0.0);
        }

        double process (const RoomReverb& settings, double x)
        {
            static const std::set<int> negative { 0, 4, 7, 8, 10, 12, 13, 14 };
            static const double fade[16] = { 0, 0, 0, 0, 0, 0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1.0 };
            double sum = 0.0;
            for (int t = 0; t < RoomReverb::numLines; ++t)
            {
                double in = 0.0;
                for (int k = 0; k < RoomReverb::numLines; ++k)
                    in = negative.count (k) != 0 ? in - outputs[t + k] : in + outputs[t + k];
                in = in * 0.25 + x;

                auto& l = lines[t];
                const auto length = static_cast<std::int64_t> (l.buffer.size());
                l.buffer[static_cast<size_t> (l.writeIndex)] = in;
                if (l.counter == 0)
                {
                    l.activeTap = 1 - l.activeTap;
                    l.tap[l.activeTap] = (l.writeIndex + length - settings.lines[t]->delaySamples) % length;
                    l.coefficient[l.activeTap] = std::clamp (settings.lines[t]->allpassCoefficient, -0.9999999, 0.9999999);
                }
                double y[2];
                for (int j = 0; j < 2; ++j)
                {
                    const double s = l.buffer[static_cast<size_t> (l.tap[j])];
                    y[j] = l.coefficient[j] * s + l.lastIn[j] - l.coefficient[j] * l.lastOut[j];
                    l.lastOut[j] = y[j];
                    l.lastIn[j] = s;
                    l.tap[j] = (l.tap[j] + 1) % length;
                }
                const double g = fade[l.counter];
                const double mixed = y[l.activeTap] * g + y[1 - l.activeTap] * (1.0 - g);
                l.writeIndex = (l.writeIndex + 1) % length;
                l.counter = (l.counter + 1) % 16;
                double z = mixed * settings.dampingB0[t] - l.state * settings.dampingA1[t];
                if (std::abs (z) <= 1.17549435e-29)
                    z = 0.0;
                l.state = z;
                outputs[t] = settings.gains[t] * z;
                sum += settings.gains[t] * z;
            }
            std::copy (outputs, outputs + RoomReverb::numLines - 1, outputs + RoomReverb::numLines);
            return sum / RoomReverb::numLines;
        }
    };
}

TEST (RoomReverb, LinesSideBySideSoundLikeOneLineAfterAnother)
{
    // Lines shorter than a tap's run, lines that wrap within a run, delays
    // down to no whole sample, and a room change mid-stream. The feedback
    // sums and the merged taps may differ in the last bits only; a wrong
    // index or a lost tap state would differ by far more.
    const Guard guard (StereoRoomReverb::setupLock());
    reverbSampleRate = 8000.0;
    reverbInverseSampleRate = 1.0 / 8000.0;
    for (const std::int64_t length : { 1, 5, 16, 31, 33, 100, 1500 })
    {
        RoomReverbPtr r (roomReverbCreate (length));
        ASSERT_NE (r, nullptr);
        PlainRoom plain (length);
        auto setRoom = [&] (double size)
        {
            r->length = 1.4 * size;
            r->width = 3.2 * size;
            r->height = 1.9 * size;
            r->spread = 0.9;
            r->decayTime = 0.5;
            r->decayTimeHigh = 0.3;
            roomReverbUpdate (r.get());
        };
        setRoom (1.0);

        std::mt19937 rng (static_cast<unsigned> (length));
        std::uniform_real_distribution<double> noise (-1.0, 1.0);
        for (int n = 0; n < 4000; ++n)
        {
            if (n == 1003)
                setRoom (0.05); // delays of a sample or less
            const double x = n < 3000 ? noise (rng) : 0.0;
            ASSERT_NEAR (roomReverbProcess (r.get(), x), plain.process (*r, x), 1e-9) << length << " " << n;
        }
    }
}

TEST (StereoRoomReverb, PreDelayGivesWhatTheFrameworkDelayLineGives)
{
    // One pop and one push per sample, as the reverb stage drives it; from
    // the constructed line and after preparing, for delays from none to the
    // maximum and maxima below the smallest memory.
    struct Case { int maxDelay; float delay; };
    for (const auto c : { Case { -1, 0.0f }, Case { 0, 0.0f }, Case { 2, 1.5f }, Case { 3, 3.0f },
                          Case { 100, 0.0f }, Case { 100, 37.9f }, Case { 100, 100.0f }, Case { 100, 250.0f } })
    {
        PreDelayLine ours;
        juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::None> framework;
        framework.prepare ({ 44100.0, 512, 1 });
        if (c.maxDelay >= 0)
        {
            ours.setMaximumDelayInSamples (c.maxDelay);
            framework.setMaximumDelayInSamples (c.maxDelay);
            ours.setDelay (c.delay);
            framework.setDelay (std::clamp (c.delay, 0.0f, (float) framework.getMaximumDelayInSamples()));
        }
        ASSERT_EQ (ours.getMaximumDelayInSamples(), framework.getMaximumDelayInSamples());

        std::mt19937 rng (static_cast<unsigned> (c.maxDelay + 2));
        std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
        for (int n = 0; n < 1000; ++n)
        {
            ASSERT_EQ (ours.popSample(), framework.popSample (0)) << c.maxDelay << " " << c.delay << " " << n;
            const float x = n % 7 == 3 ? 0.0f : noise (rng);
            ours.pushSample (x);
            framework.pushSample (0, x);
        }
    }
}

TEST (StereoRoomReverb, SkippedSilenceLeavesTheStageAsProcessingItWould)
{
    // One stage runs every sample; the other skips the silence whenever it
    // may. After a tail that dies away completely and some more silence,
    // both must sound the same, sample for sample, when sound returns.
    constexpr float rate = 8000.0f;
    StereoRoomReverb every, skipping;
    prepareAsThePluginDoes (every, rate);
    prepareAsThePluginDoes (skipping, rate);
    std::copy (std::begin (every.left->offsets), std::end (every.left->offsets), skipping.left->offsets);
    std::copy (std::begin (every.right->offsets), std::end (every.right->offsets), skipping.right->offsets);
    {
        const Guard guard (StereoRoomReverb::setupLock());
        skipping.setParameters (1.0f, 1.0f, 40.0f, 0.5f);
    }
    every.mix = skipping.mix = 0.7f;

    constexpr int chunk = 100;
    int skippedChunks = 0;
    for (int n = 0; n < (int) rate * 80; n += chunk)
    {
        const bool sound = n < 200 || n >= (int) rate * 79;
        float l1[chunk], r1[chunk], l2[chunk], r2[chunk];
        for (int i = 0; i < chunk; ++i)
        {
            l1[i] = l2[i] = sound ? std::sin (0.3f * (float) (n + i)) : 0.0f;
            r1[i] = r2[i] = sound ? 0.5f * l1[i] : 0.0f;
        }
        if (! sound && skipping.canSkipSilence())
        {
            skipping.skipSilence (chunk);
            ++skippedChunks;
        }
        else
        {
            for (int i = 0; i < chunk; ++i)
                skipping.processSample (l2[i], r2[i]);
        }
        for (int i = 0; i < chunk; ++i)
        {
            every.processSample (l1[i], r1[i]);
            ASSERT_EQ (l1[i], l2[i]) << n + i;
            ASSERT_EQ (r1[i], r2[i]) << n + i;
        }
    }
    EXPECT_GT (skippedChunks, 0);
}

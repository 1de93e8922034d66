/*
 * Checks PitchShifter four ways: the pitch it produces, when a tone arrives at the output,
 * agreement with a plain reference phase vocoder, and behaviour on hostile input and calls. A
 * fifth test pins the output bits to a recorded checksum. The reference and the shifter are
 * prepared at the same rate and fed the same blocks through process, so any difference in the
 * output comes from the arithmetic alone. The helpers build test tones, cut a signal into blocks
 * for process, and measure the strongest frequency and the RMS level of a stretch of output.
 */
#include "engine/PitchShifter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace
{
    // The textbook phase-vocoder routine, written out plainly: the window is
    // evaluated per sample and the twiddle factors by their running recurrence.
    // The shifter's tabled form has to agree with it.
    struct PlainPhaseVocoder
    {
        // Frame of 2048 samples with 8 frames overlapping: the hop is 2048 / 8 = 256, the bins run
        // 0..1024, and the latency is 2048 - 256 = 1792 samples, which the latency test expects of
        // the shifter too.
        static constexpr long N = 2048, osamp = 8, step = N / osamp, half = N / 2, lat = N - step;
        // ws holds N interleaved complex values (2N floats) for both transforms. acc is the
        // overlap-add accumulator, and lastPh and sumPh carry phase from one frame to the next.
        std::vector<float> inF = std::vector<float> (N), outF = std::vector<float> (N),
                           ws = std::vector<float> (2 * N), lastPh = std::vector<float> (half + 1),
                           sumPh = std::vector<float> (half + 1), acc = std::vector<float> (2 * N + step),
                           anaF = std::vector<float> (N), anaM = std::vector<float> (N),
                           synF = std::vector<float> (N), synM = std::vector<float> (N);
        // Write position in inF. It is set to lat on the first process call and wraps back to lat
        // after each frame.
        long rover = 0;
        // Bin width, 48000 / 2048 = 23.4375 Hz until prepare sets it from the real rate.
        double freqPerBin = 48000.0 / N;

        // Zeroes every buffer that carries audio or phase between frames; synF and synM are
        // cleared at the start of each frame anyway.
        void prepare (float sr)
        {
            freqPerBin = (double) sr / N;
            for (auto* v : { &inF, &outF, &ws, &lastPh, &sumPh, &acc, &anaF, &anaM })
                std::fill (v->begin(), v->end(), 0.0f);
        }

        // In-place complex FFT of N points stored as re,im pairs. It runs a bit-reversal
        // permutation followed by radix-2 butterflies; sign -1 is the forward transform, and +1 is
        // the inverse without the 1/N scale.
        static void fft (float* buf, long sign)
        {
            // i walks pair starts only (even float indices); the first and last pairs map to
            // themselves under bit reversal, so they are skipped.
            for (long i = 2; i < 2 * N - 2; i += 2)
            {
                long j = 0;
                // Builds j, the float index whose pair index is i's pair index with its bits
                // reversed.
                for (long bitm = 2; bitm < 2 * N; bitm <<= 1)
                {
                    if (i & bitm) j++;
                    j <<= 1;
                }
                // Swapping only when i < j exchanges each pair once, instead of swapping it and
                // then swapping it back.
                if (i < j)
                {
                    std::swap (buf[i], buf[j]);
                    std::swap (buf[i + 1], buf[j + 1]);
                }
            }
            // le is the span of one butterfly group in floats, doubling each pass: 4, 8, ..., 2N,
            // which gives log2(2048) = 11 passes.
            for (long le = 4; le <= 2 * N; le <<= 1)
            {
                long le2 = le >> 1;
                float ur = 1.0f, ui = 0.0f;
                // Rotation per butterfly within a group of le2 / 2 complex points: pi for le = 4,
                // pi/2 for le = 8, and so on.
                float arg = (float) (M_PI / (double) (le2 >> 1));
                float wr = (float) std::cos ((double) arg);
                float wi = (float) ((double) sign * std::sin ((double) arg));
                for (long j = 0; j < le2; j += 2)
                {
                    for (long i = j; i < 2 * N; i += le)
                    {
                        float* p1 = buf + i;
                        float* p2 = p1 + le2;
                        float tr = p2[0] * ur - p2[1] * ui;
                        float ti = p2[0] * ui + p2[1] * ur;
                        p2[0] = p1[0] - tr;
                        p2[1] = p1[1] - ti;
                        p1[0] += tr;
                        p1[1] += ti;
                    }
                    // Advances the twiddle by one complex multiplication by (wr, wi).
                    float t = ur * wr - ui * wi;
                    ui = ur * wi + ui * wr;
                    ur = t;
                }
            }
        }

        void process (float shift, int n, const float* in, float* out)
        {
            // Phase that bin 1 is expected to advance in one hop: 2*pi*256/2048 = pi/4.
            const double expct = 2.0 * M_PI * step / N;
            // Gives the first output sample its 1792-sample delay: outF is read at rover - lat,
            // which starts at 0.
            if (rover == 0) rover = lat;
            for (int i = 0; i < n; ++i)
            {
                inF[(size_t) rover] = in[i];
                out[i] = outF[(size_t) (rover - lat)];
                // A frame is analysed only when inF is full, i.e. once every 256 input samples
                // after the first 1792.
                if (++rover < N) continue;
                rover = lat;
                for (long k = 0; k < N; ++k)
                {
                    // Hann window, computed per sample with cosine.
                    double w = -0.5 * std::cos (2.0 * M_PI * (double) k / (double) N) + 0.5;
                    ws[(size_t) (2 * k)] = (float) (inF[(size_t) k] * w);
                    ws[(size_t) (2 * k + 1)] = 0.0f;
                }
                fft (ws.data(), -1);
                for (long k = 0; k <= half; ++k)
                {
                    double re = ws[(size_t) (2 * k)], im = ws[(size_t) (2 * k + 1)];
                    // Doubled, because only the bins up to half are kept.
                    double magn = 2.0 * std::sqrt (re * re + im * im);
                    double phase = std::atan2 (im, re);
                    // Phase advance since the last frame minus the advance expected for this bin,
                    // leaving the deviation.
                    double tmp = phase - lastPh[(size_t) k];
                    lastPh[(size_t) k] = (float) phase;
                    tmp -= (double) k * expct;
                    // qpd is rounded toward an even multiple of pi so that tmp is wrapped into
                    // [-pi, pi]. For example, tmp = 3.5pi gives qpd = 3, bumped to 4, and tmp
                    // becomes -0.5pi.
                    long qpd = (long) (tmp / M_PI);
                    if (qpd >= 0) qpd += qpd & 1; else qpd -= qpd & 1;
                    tmp -= M_PI * (double) qpd;
                    // Deviation in bins: the wrapped phase over 2pi, times 8 hops per frame.
                    tmp = osamp * tmp / (2.0 * M_PI);
                    // Estimated true frequency of the bin: (k + deviation) * bin width.
                    anaF[(size_t) k] = (float) ((double) k * freqPerBin + tmp * freqPerBin);
                    anaM[(size_t) k] = (float) magn;
                }
                std::fill (synM.begin(), synM.end(), 0.0f);
                std::fill (synF.begin(), synF.end(), 0.0f);
                for (long k = 0; k <= half; ++k)
                {
                    // Target bin is floor(k * shift). At shift 0.5, bins 2 and 3 both land on bin
                    // 1: their magnitudes add and bin 3's frequency wins. This is the bin
                    // collision the comparison test exercises.
                    long index = (long) ((float) k * shift);
                    // At shift 2, every k above 512 maps past half and is dropped.
                    if (index <= half)
                    {
                        synM[(size_t) index] += anaM[(size_t) k];
                        synF[(size_t) index] = anaF[(size_t) k] * shift;
                    }
                }
                for (long k = 0; k <= half; ++k)
                {
                    double magn = synM[(size_t) k], tmp = synF[(size_t) k];
                    // Reverses the analysis: frequency becomes a bin deviation, then a phase
                    // increment per hop, and that increment is accumulated in sumPh.
                    tmp -= (double) k * freqPerBin;
                    tmp /= freqPerBin;
                    tmp = 2.0 * M_PI * tmp / osamp;
                    tmp += (double) k * expct;
                    sumPh[(size_t) k] = (float) (sumPh[(size_t) k] + tmp);
                    double phase = sumPh[(size_t) k];
                    ws[(size_t) (2 * k)] = (float) (magn * std::cos (phase));
                    ws[(size_t) (2 * k + 1)] = (float) (magn * std::sin (phase));
                }
                // Clears the negative-frequency half so the inverse transform sees only bins
                // 0..half.
                for (long k = N + 2; k < 2 * N; ++k)
                    ws[(size_t) k] = 0.0f;
                fft (ws.data(), 1);
                for (long k = 0; k < N; ++k)
                {
                    double w = -0.5 * std::cos (2.0 * M_PI * (double) k / (double) N) + 0.5;
                    // Windows the inverse and adds it into acc; the factor 2 / (1024 * 8) undoes
                    // the unscaled transform and the 8-fold overlap.
                    acc[(size_t) k] = (float) (acc[(size_t) k] + 2.0 * w * ws[(size_t) (2 * k)] / (half * osamp));
                }
                // The first 256 accumulated samples are finished and become the next hop of
                // output.
                std::copy (acc.begin(), acc.begin() + step, outF.begin());
                // Slides the accumulator left by one hop so the next frame adds on top of the
                // overlap.
                std::copy (acc.begin() + step, acc.begin() + step + N, acc.begin());
                // Keeps the last 1792 input samples as the start of the next frame.
                std::copy (inF.begin() + step, inF.begin() + N, inF.begin());
            }
        }
    };

    // Zero before start; from start onward the sine begins at phase 0.
    std::vector<float> sine (double hz, double sr, int n, float amplitude = 0.5f, int start = 0)
    {
        std::vector<float> v ((size_t) n, 0.0f);
        for (int i = start; i < n; ++i)
            v[(size_t) i] = amplitude * (float) std::sin (2.0 * M_PI * hz * (i - start) / sr);
        return v;
    }

    // Feeds process in blocks of blockSize; the last block takes whatever is left, and the output
    // has the input's length.
    std::vector<float> shift (PitchShifter& p, float factor, const std::vector<float>& in, int blockSize = 512)
    {
        std::vector<float> out (in.size());
        for (size_t pos = 0; pos < in.size(); pos += (size_t) blockSize)
        {
            const int n = (int) std::min (in.size() - pos, (size_t) blockSize);
            p.process (factor, n, in.data() + pos, out.data() + pos);
        }
        return out;
    }

    // Frequency of the strongest component of a Hann-windowed stretch, by a
    // 1 Hz scan (Goertzel) of its spectrum between lo and hi.
    double strongestFrequency (const std::vector<float>& x, int from, int length, double sr, double lo, double hi)
    {
        // The Hann window keeps leakage from neighbouring tones from pulling the peak.
        std::vector<double> windowed ((size_t) length);
        for (int i = 0; i < length; ++i)
            windowed[(size_t) i] = (0.5 - 0.5 * std::cos (2.0 * M_PI * i / length)) * x[(size_t) (from + i)];

        double bestHz = 0.0, best = -1.0;
        for (double hz = lo; hz <= hi; hz += 1.0)
        {
            // Goertzel coefficient 2cos(w); after the recurrence, power is the squared magnitude
            // at hz.
            const double c = 2.0 * std::cos (2.0 * M_PI * hz / sr);
            double s1 = 0.0, s2 = 0.0;
            for (const double v : windowed)
            {
                const double s = v + c * s1 - s2;
                s2 = s1;
                s1 = s;
            }
            const double power = s1 * s1 + s2 * s2 - c * s1 * s2;
            // A strict > keeps the lowest frequency on a tie; when every power is 0, lo is
            // returned.
            if (power > best)
            {
                best = power;
                bestHz = hz;
            }
        }
        return bestHz;
    }

    // length must be positive and [from, from + length) must lie inside x.
    double rms (const std::vector<float>& x, int from, int length)
    {
        double sum = 0.0;
        for (int i = from; i < from + length; ++i)
            sum += (double) x[(size_t) i] * x[(size_t) i];
        return std::sqrt (sum / length);
    }
}

// A one-second 1 kHz tone, analysed over 8192 samples starting half a second in, well past the
// 1792-sample start-up.
TEST (PitchShifter, OctaveUpAndDownOfAOneKilohertzTone)
{
    struct Case { float factor; double expectedHz; };
    for (const auto c : { Case { 2.0f, 2000.0 }, Case { 0.5f, 500.0 } })
    {
        auto p = std::make_unique<PitchShifter>();
        p->prepare (48000.0f);
        const auto out = shift (*p, c.factor, sine (1000.0, 48000.0, 48000));
        // The 2 Hz tolerance allows for the 1 Hz scan step.
        EXPECT_NEAR (strongestFrequency (out, 24000, 8192, 48000.0, 200.0, 4000.0), c.expectedHz, 2.0) << c.factor;
    }
}

TEST (PitchShifter, ToneArrivesAboutTheLatencyLater)
{
    // A tone starting at sample 10000 reaches half its final level close to
    // 1792 samples later (within one 256-sample hop), for both factors.
    constexpr int onset = 10000;
    for (const float factor : { 2.0f, 0.5f })
    {
        auto p = std::make_unique<PitchShifter>();
        p->prepare (48000.0f);
        // 2048 - 256, the same frame and hop as the reference.
        EXPECT_EQ (p->getLatency(), 1792);
        const auto out = shift (*p, factor, sine (1000.0, 48000.0, 24000, 0.5f, onset));

        // Zero input before the onset must give exactly zero output.
        EXPECT_EQ (rms (out, 0, onset), 0.0);
        // Steady level, taken well after the onset plus latency.
        const double steady = rms (out, 20000, 480);
        int halfLevel = -1;
        // Slides a 48-sample RMS window, and the crossing is placed at the window's centre, hence
        // the + 24. The bound keeps the window inside the signal.
        for (int i = onset; i < 24000 - 48 && halfLevel < 0; ++i)
            if (rms (out, i, 48) > 0.5 * steady)
                halfLevel = i + 24 - onset;
        EXPECT_NEAR (halfLevel, 1792, 256) << factor;
    }
}

TEST (PitchShifter, MatchesThePlainRoutineWithinOneMillionth)
{
    // Tones, silence, noise and an octave-down collision of bins, in blocks of odd sizes
    // (some shorter than a hop), across a re-preparation.
    std::mt19937 rng (7);
    std::uniform_real_distribution<float> noise (-0.3f, 0.3f);
    auto in = sine (440.0, 44100.0, 30000);
    const auto second = sine (3150.0, 44100.0, 30000, 0.3f);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] += second[i] + (i > 15000 ? noise (rng) : 0.0f);
    std::fill (in.begin() + 8000, in.begin() + 12500, 0.0f); // frames of exact zeros

    for (const float factor : { 2.0f, 0.5f })
    {
        auto fast = std::make_unique<PitchShifter>();
        PlainPhaseVocoder plain;
        fast->prepare (44100.0f);
        plain.prepare (44100.0f);

        std::vector<float> a (in.size()), b (in.size());
        // One full cycle of these sizes is 5571 samples. Sizes 1, 17 and 100 are shorter than the
        // 256-sample hop, so frames fall inside blocks.
        const int sizes[] = { 1, 100, 17, 1024, 333, 4096 };
        size_t pos = 0;
        for (int round = 0; pos < in.size(); ++round)
        {
            // After 12 rounds, two cycles or 11142 samples have been fed, so both are re-prepared
            // inside the zeroed stretch 8000..12500.
            if (round == 12)
            {
                fast->prepare (44100.0f);
                plain.prepare (44100.0f);
            }
            // The final block is cut to what remains of the 30000 samples.
            const int n = (int) std::min (in.size() - pos, (size_t) sizes[round % 6]);
            fast->process (factor, n, in.data() + pos, a.data() + pos);
            plain.process (factor, n, in.data() + pos, b.data() + pos);
            pos += (size_t) n;
        }

        float peak = 0.0f, worst = 0.0f;
        for (size_t i = 0; i < in.size(); ++i)
        {
            peak = std::max (peak, std::abs (b[i]));
            worst = std::max (worst, std::abs (a[i] - b[i]));
        }
        // Keeps the bound below from passing on two silent outputs.
        EXPECT_GT (peak, 0.1f);
        // The bound is relative: one millionth of the reference's peak.
        EXPECT_LE (worst, 1e-6f * peak) << factor;
    }
}

TEST (PitchShifter, HostileInputAndCallsStayFiniteAndSafe)
{
    // Works unprepared, at the extreme rates, with empty blocks, with
    // non-finite and huge samples and odd factors, and recovers afterwards.
    for (const float rate : { 0.0f, 8000.0f, 384000.0f })
    {
        // Rate 0 leaves the shifter unprepared.
        auto p = std::make_unique<PitchShifter>();
        if (rate > 0.0f)
            p->prepare (rate);

        // A zero-length block with null pointers.
        p->process (2.0f, 0, nullptr, nullptr);

        // out starts at 1.0, so any sample the last call leaves unwritten would stand out against
        // the silence check.
        std::vector<float> in (6000, 0.25f), out (6000, 1.0f);
        in[10] = NAN;
        in[300] = INFINITY;
        in[301] = -INFINITY;
        in[700] = 3.0e38f;
        in[701] = 1.0e-40f;
        // Five calls of 6000 samples each, with a negative, a NaN and a huge factor among them.
        for (const float factor : { 2.0f, 0.5f, -1.0f, NAN, 1.0e30f })
            p->process (factor, (int) in.size(), in.data(), out.data());
        for (float& x : in)
            x = 0.0f;
        // Zero input after the hostile stretch, to show the state recovers.
        p->process (2.0f, (int) in.size(), in.data(), out.data());

        for (const float y : out)
        {
            ASSERT_TRUE (std::isfinite (y)) << rate;
            // 1.17549435e-38 is FLT_MIN, the smallest normal float, so every output is zero or a
            // normal number.
            ASSERT_TRUE (y == 0.0f || std::abs (y) >= 1.17549435e-38f) << rate;
        }
        // 4608 + 1392 = 6000, the tail of the last all-zero block.
        EXPECT_EQ (rms (out, 4608, 1392), 0.0) << "silence in gives silence out, " << rate;
    }
}

TEST (PitchShifter, SilenceBetweenTonesGivesTheRecordedOutputBitForBit)
{
    // Long stretches of exact silence between tones, in both directions:
    // the output bits are folded into a checksum recorded from the
    // straightforward frame processing. Work saved on silent frames must
    // leave every bit (and the state the next tone starts from) as it was.
    auto in = sine (440.0, 44100.0, 60000);
    const auto second = sine (1330.0, 44100.0, 60000, 0.2f);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = i < 9000 || (i > 30000 && i < 36000) ? in[i] + second[i] : 0.0f;

    // Fixed starting value of the fold. Both factors fold into one checksum, so the order of
    // factors and samples matters.
    std::uint64_t checksum = 14695981039346656037ull;
    for (const float factor : { 2.0f, 0.5f })
    {
        auto shifter = std::make_unique<PitchShifter>();
        shifter->prepare (44100.0f);
        std::vector<float> out (in.size());
        // Blocks of 300 samples, which is not a multiple of the hop.
        for (size_t pos = 0; pos < in.size(); pos += 300)
        {
            const int n = static_cast<int> (std::min<size_t> (300, in.size() - pos));
            shifter->process (factor, n, in.data() + pos, out.data() + pos);
        }
        for (const float x : out)
        {
            std::uint32_t bits;
            // Folds the exact bit pattern, so even a last-bit difference changes the checksum.
            std::memcpy (&bits, &x, sizeof (bits));
            // Each output word is XORed in, then the running value is multiplied by a fixed
            // constant, wrapping modulo 2^64.
            checksum = (checksum ^ bits) * 1099511628211ull;
        }
    }
    EXPECT_EQ (checksum, 0x845dbf6c0d1020baull) << std::hex << checksum;
}

// Octaver and room reverb on their own: real-time factor and time per block,
// and the reverb pair's memory with its lines sized as now and for five
// seconds as before.
#include "BenchRegistry.h"

#include "engine/PitchShifter.h"
#include "engine/StereoRoomReverb.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

namespace
{
    // The audio is timed in rounds; the machine may be shared, so the best
    // round gives the real-time factor and all rounds the mean and worst block.
    constexpr double secondsPerRound = 2.0;
    // With two seconds of audio per round, each configuration processes about twenty seconds of
    // audio in all.
    constexpr int numRounds = 10;

    // Times for one configuration. The best round and the total cover whole rounds, while the
    // worst and the count are per block across every round.
    struct BlockTimes
    {
        // Starts far above any real round so that the first round's sum always replaces it in the
        // std::min below.
        double bestRoundSeconds = 1.0e30;
        double totalSeconds = 0.0;
        double worstSeconds = 0.0;
        int blocks = 0;
        int blocksPerRound = 0;
    };

    template <typename ProcessBlock>
    BlockTimes timeBlocks (double sampleRate, int blockSize, ProcessBlock&& processBlock)
    {
        BlockTimes times;
        // The count truncates. At 48000 Hz and 512 samples, 2.0 * 48000 / 512 = 187.5 gives 187
        // blocks, or 95744 samples. At 64 samples it gives exactly 1500 blocks.
        times.blocksPerRound = static_cast<int> (secondsPerRound * sampleRate / blockSize);
        for (int round = 0; round < numRounds; ++round)
        {
            double roundSeconds = 0.0;
            for (int b = 0; b < times.blocksPerRound; ++b)
            {
                const auto start = std::chrono::steady_clock::now();
                // b restarts at 0 each round, so a callback that branches on it sees the same
                // sequence every round.
                processBlock (b);
                // Only the call itself is timed. A round's seconds are the sum of its blocks, not
                // the wall time of the loop around them.
                const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
                roundSeconds += took.count();
                times.worstSeconds = std::max (times.worstSeconds, took.count());
                ++times.blocks;
            }
            times.totalSeconds += roundSeconds;
            times.bestRoundSeconds = std::min (times.bestRoundSeconds, roundSeconds);
        }
        return times;
    }

    void report (const char* what, double sampleRate, int blockSize, const BlockTimes& t)
    {
        // Built from the truncated block count, so the real-time factor compares exactly the audio
        // that was timed, not a nominal two seconds.
        const double roundAudioSeconds = t.blocksPerRound * blockSize / sampleRate;
        // The real-time length of one block, for example 512 / 48000 = 10.67 ms. The worst block
        // is shown as a share of it.
        const double deadline = blockSize / sampleRate;
        // The real-time factor is processing time over audio time, so values under 1 are faster
        // than real time. The mean per block is the total over every block of every round, in
        // microseconds.
        std::printf ("%-8s %6.0f Hz %4d   RTF %.5f (all rounds %.5f)   mean %7.2f us   max %7.2f us (%.1f %% of deadline)\n",
                     what, sampleRate, blockSize, t.bestRoundSeconds / roundAudioSeconds,
                     t.totalSeconds / (roundAudioSeconds * numRounds),
                     1e6 * t.totalSeconds / t.blocks, 1e6 * t.worstSeconds, 100.0 * t.worstSeconds / deadline);
    }

    // Two sines at 220 and 1330 Hz, with a peak of at most 0.4 * 1.3 = 0.52. Callers build one
    // block of it and feed that same block every time.
    std::vector<float> testSignal (double sampleRate, int length)
    {
        std::vector<float> v (static_cast<size_t> (length));
        for (int i = 0; i < length; ++i)
            v[static_cast<size_t> (i)] = 0.4f * static_cast<float> (std::sin (2.0 * M_PI * 220.0 * i / sampleRate)
                                                                   + 0.3 * std::sin (2.0 * M_PI * 1330.0 * i / sampleRate));
        return v;
    }

    // Each effect is timed at every rate with every block size: four configurations.
    const double rates[] = { 44100.0, 48000.0 };
    const int blockSizes[] = { 512, 64 };

    void benchOctaver()
    {
        for (const double sr : rates)
            for (const int blockSize : blockSizes)
            {
                // A fresh shifter for each configuration, so no state from another rate or block
                // size carries over.
                auto shifter = std::make_unique<PitchShifter>();
                shifter->prepare (static_cast<float> (sr));
                const auto in = testSignal (sr, blockSize);
                std::vector<float> out (static_cast<size_t> (blockSize));
                const auto t = timeBlocks (sr, blockSize, [&] (int b)
                {
                    // Even and odd block indices alternate the first argument between 2.0 and 0.5,
                    // so consecutive blocks switch setting.
                    shifter->process (b % 2 == 0 ? 2.0f : 0.5f, blockSize, in.data(), out.data());
                });
                report ("octaver", sr, blockSize, t);
            }
        // sizeof counts only the object itself, not any memory it allocates.
        std::printf ("octaver state: %zu bytes per instance\n", sizeof (PitchShifter));
    }

    // An estimate from sizes, not a measurement. Each line holds its object plus lineLength +
    // mirroredSamples doubles, each room holds numLines lines, and two rooms share one pre-delay.
    double reverbPairBytes (std::int64_t lineLength, double sampleRate)
    {
        const double perLine = sizeof (ReverbLine)
                               + static_cast<double> (lineLength + ReverbLine::mirroredSamples) * sizeof (double);
        const double perRoom = sizeof (RoomReverb) + RoomReverb::numLines * perLine;
        // One second plus one sample of floats. At 48000 Hz that is 48001 * 4 = 192004 bytes.
        const double preDelay = (std::floor (sampleRate) + 1.0) * sizeof (float);
        return 2.0 * perRoom + preDelay;
    }

    void benchReverb()
    {
        for (const double sr : rates)
            for (const int blockSize : blockSizes)
            {
                StereoRoomReverb reverb;
                {
                    // Preparation and parameter setup run under the class-wide recursive setup
                    // lock. The timed processing below does not take it.
                    const std::lock_guard<std::recursive_mutex> guard (StereoRoomReverb::setupLock());
                    reverb.prepare (static_cast<float> (sr));
                    reverb.setParameters (1.0f, 1.0f, 40.0f, 0.5f);
                }
                reverb.mix = 0.45f;
                const auto in = testSignal (sr, blockSize);
                std::vector<float> left (in), right (in);
                const auto t = timeBlocks (sr, blockSize, [&] (int)
                {
                    // Each sample is refilled from the input before processing because
                    // processSample overwrites left and right in place. The right channel is
                    // scaled to 0.8 so the channels differ.
                    for (int i = 0; i < blockSize; ++i)
                    {
                        left[static_cast<size_t> (i)] = in[static_cast<size_t> (i)];
                        right[static_cast<size_t> (i)] = 0.8f * in[static_cast<size_t> (i)];
                        reverb.processSample (left[static_cast<size_t> (i)], right[static_cast<size_t> (i)]);
                    }
                });
                report ("reverb", sr, blockSize, t);
            }

        // The memory table also covers 96 and 192 kHz, which are not timed.
        for (const double sr : { 44100.0, 48000.0, 96000.0, 192000.0 })
        {
            const auto now = StereoRoomReverb::lineLengthFor (static_cast<float> (sr));
            // Computed in float and truncated, for example 5 * 44100 = 220500 samples.
            const auto fiveSeconds = static_cast<std::int64_t> (5.0f * static_cast<float> (sr));
            std::printf ("reverb memory %6.0f Hz: %7.2f MB (lines of %lld samples); five-second lines: %7.2f MB\n",
                         sr, reverbPairBytes (now, sr) / 1.0e6, static_cast<long long> (now),
                         reverbPairBytes (fiveSeconds, sr) / 1.0e6);
        }
    }

    // Registered under these names, so each effect can be benchmarked on its own.
    const Bench octaver ("octaver", benchOctaver);
    const Bench reverb ("reverb", benchReverb);
}

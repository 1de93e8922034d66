// Speed and memory of the synthesiser and its effect chain. Prints real-time
// factors (processing time / audio time, one core) and block times for the
// whole chain, the cost of each module on its own, the memory of one instance
// and the cost of a block-delay length change.
#include "BenchRegistry.h"
#include "ChainTiming.h"

#include "engine/BrisfoldAudioProcessor.h"
#include "engine/Flanger.h"
#include "engine/SynthSound.h"
#include "engine/SynthVoice.h"
#include "engine/VoiceBank.h"

#include <JuceHeader.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <memory>
#include <vector>

namespace
{
// The last figure is the slowest block as a share of one block's audio time, e.g. 512 samples at
// 44.1 kHz give 11.61 ms.
void printTiming (const char* label, double rate, int blockSize, const Timing& t)
{
    std::printf ("%-34s %6.0f Hz %5d  RTF %.4f  mean %.4f ms  max %.4f ms (%.1f %% of %.2f ms)\n",
                 label, rate, blockSize, t.rtf, t.meanMs, t.maxMs, 100.0 * t.maxMs / t.deadlineMs, t.deadlineMs);
}

// Each case gets a fresh Instance, so parameters, held notes and effect tails from the case before
// cannot carry over. Two rates and two block sizes give sixteen lines.
void chain()
{
    for (double rate : { 44100.0, 48000.0 })
    {
        for (int blockSize : { 512, 64 })
        {
            {
                Instance i;
                i.everythingOn();
                printTiming ("(a) 8 voices, every module on", rate, blockSize, measure (i, rate, blockSize, 8));
            }
            {
                Instance i;
                i.everythingOn();
                printTiming ("(b) 1 voice, every module on", rate, blockSize, measure (i, rate, blockSize, 1));
            }
            {
                Instance i;
                // Without everythingOn the processor runs on its parameters' default values.
                printTiming ("(c) idle, default settings", rate, blockSize, measure (i, rate, blockSize, 0));
            }
            {
                Instance i;
                i.everythingOn();
                printTiming ("(d) idle, every module on", rate, blockSize, measure (i, rate, blockSize, 0));
            }
        }
    }
}

// Runs one module on its own over ten seconds of a test signal at 44.1 kHz
// in 512-sample blocks and prints its real-time factor.
template <typename ProcessBlock>
double timeModule (const char* name, ProcessBlock&& processBlock)
{
    const double rate = 44100.0;
    const int blockSize = 512;
    // 10 × 44100 / 512 is 861.33, truncated to 861 blocks, just under ten seconds.
    const int blocks = static_cast<int> (10.0 * rate / blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    double best = 0.0;
    // Other load only adds time, so the smallest of three real-time factors is kept.
    for (int run = 0; run < 3; ++run)
    {
        double total = 0.0;
        for (int b = 0; b < blocks; ++b)
        {
            // The sine's argument runs on from block to block because it counts samples from the
            // start. Filling the buffer happens before the clock starts and is not timed.
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (c, i, 0.3f * std::sin (0.05f * static_cast<float> (b * blockSize + i)));

            const auto start = Clock::now();
            processBlock (buffer);
            total += std::chrono::duration<double, std::milli> (Clock::now() - start).count();
        }
        // Measured milliseconds over audio milliseconds. For example, 861 × 512 / 44100 gives
        // about 9996 ms of audio, so 50 ms of processing gives an RTF of 0.005.
        const double rtf = total / (1000.0 * blocks * blockSize / rate);
        // The first run sets best; later runs can only lower it.
        best = run == 0 ? rtf : std::min (best, rtf);
    }
    std::printf ("%-40s RTF %.4f\n", name, best);
    return best;
}

void timeVoices (const char* name, int numVoices, bool waveFolder, float timbre, float noise, float vibrato)
{
    VoiceBank synth;
    synth.setCurrentPlaybackSampleRate (44100.0);
    synth.addSound (new SynthSound());
    for (int i = 0; i < numVoices; ++i)
    {
        auto* voice = new SynthVoice();
        synth.addVoice (voice);
        voice->prepare (44100.0);
    }

    juce::MidiBuffer midi;
    // The notes are 40, 45, 50 and so on, five semitones apart and all at sample 0. Eight voices
    // end at note 75.
    for (int i = 0; i < numVoices; ++i)
        midi.addEvent (juce::MidiMessage::noteOn (1, 40 + 5 * i, (juce::uint8) 100), 0);

    timeModule (name, [&] (juce::AudioBuffer<float>& buffer)
    {
        // The voice settings are applied inside the timed lambda on every block, so their cost is
        // part of the reported figure.
        for (int i = 0; i < synth.getNumVoices(); ++i)
        {
            auto* v = static_cast<SynthVoice*> (synth.getVoice (i));
            v->setEnvelope (0.0f, 0.5f, 1.0f, 0.1f);
            v->setTimbre (timbre, 0.3f);
            v->setNoise (noise);
            v->setVibrato (vibrato);
            v->setModulatorPitch (-12.0f);
            v->setWaveShaping (waveFolder);
        }
        buffer.clear();
        synth.renderNextBlock (buffer, midi, 0, buffer.getNumSamples());
        // Clearing after the first block makes the note-ons arrive once, so the notes are held
        // rather than restarted.
        midi.clear();
    });
}

// The flanger beside the framework's chorus it was rebuilt from, on the
// test signal or on silence.
void timeFlangers (bool silent)
{
    // A generic lambda gives the chorus and the flanger the same settings through their same-named
    // setters.
    auto setUp = [] (auto& f)
    {
        f.setCentreDelay (2.23f);
        f.setDepth (0.11f);
        f.setRate (1.0f);
        f.setFeedback (-0.682f);
        f.setMix (0.5f);
    };

    juce::dsp::Chorus<float> chorus;
    chorus.prepare ({ 44100.0, 512, 2 });
    setUp (chorus);
    timeModule (silent ? "flanger, framework's chorus, silence" : "flanger, framework's chorus", [&] (juce::AudioBuffer<float>& buffer)
    {
        // The clear runs inside the timed region, so the silent figures include it.
        if (silent)
            buffer.clear();
        juce::dsp::AudioBlock<float> block (buffer);
        chorus.process (juce::dsp::ProcessContextReplacing<float> (block));
    });

    Flanger flanger;
    flanger.prepare (44100.0, 512);
    setUp (flanger);
    timeModule (silent ? "flanger, silence" : "flanger", [&] (juce::AudioBuffer<float>& buffer)
    {
        if (silent)
            buffer.clear();
        flanger.process (buffer.getWritePointer (0), buffer.getWritePointer (1), buffer.getNumSamples());
    });
}

double octaverAlone()
{
    auto shifter = std::make_unique<PitchShifter>();
    shifter->prepare (44100.0f);
    // The octaver reads only channel 0 and writes into this separate 512-sample vector, whose
    // contents are never used. Its size matches timeModule's block size.
    std::vector<float> out (512);
    return timeModule ("octaver", [&] (juce::AudioBuffer<float>& buffer)
                       { shifter->process (2.0f, buffer.getNumSamples(), buffer.getReadPointer (0), out.data()); });
}

double roomReverbAlone()
{
    auto reverb = std::make_unique<StereoRoomReverb>();
    {
        // prepare and setParameters run while the class's shared setup lock is held.
        const std::lock_guard<std::recursive_mutex> guard (StereoRoomReverb::setupLock());
        reverb->prepare (44100.0f);
        reverb->setParameters (1.0f, 1.0f, 40.0f, 0.5f);
    }
    reverb->mix = 0.27f;
    return timeModule ("room reverb (runs at every setting)", [&] (juce::AudioBuffer<float>& buffer)
    {
        auto* l = buffer.getWritePointer (0);
        auto* r = buffer.getWritePointer (1);
        // Each stereo sample pair is processed in place through references.
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            reverb->processSample (l[i], r[i]);
    });
}

void modules()
{
    timeVoices ("8 voices, plain", 8, false, 0.0f, 0.0f, 0.0f);
    timeVoices ("8 voices, timbre, noise and vibrato", 8, false, 0.6f, 0.4f, 0.7f);
    timeVoices ("8 voices, timbre ... and wave folder", 8, true, 0.6f, 0.4f, 0.7f);
    timeVoices ("1 voice, plain", 1, false, 0.0f, 0.0f, 0.0f);

    octaverAlone();
    timeFlangers (false);
    timeFlangers (true);
    for (const bool modulated : { false, true })
    {
        // Each pass builds a fresh delay, so the modulated run starts from the same empty state as
        // the plain one.
        auto delay = std::make_unique<BlockDelay>();
        delay->reset (44100.0f);
        // 0.7 × 44100 is 30870 samples, 0.7 s.
        delay->setLength (0.7f * 44100.0f);
        delay->setRampSamples (220.0f);
        delay->setFeedback (0.18f);
        if (modulated)
        {
            delay->setAmplitudeModulation (400);
            delay->setFrequencyModulation (700.0f, 3e-4);
        }
        timeModule (modulated ? "block delay with FM and AM" : "block delay", [&] (juce::AudioBuffer<float>& buffer)
        {
            auto* l = buffer.getWritePointer (0);
            auto* r = buffer.getWritePointer (1);
            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                // processSample returns a stereo frame that is written back over the input.
                const auto f = delay->processSample (l[i], r[i]);
                l[i] = f.left;
                r[i] = f.right;
            }
        });
    }
    roomReverbAlone();
}

double preparedInstanceMegabytes (double rate)
{
    // The heap in use is read before construction and again after prepareToPlay, while p is still
    // alive. Anything else allocated in between also counts.
    const auto before = heapInUse();
    auto p = std::make_unique<BrisfoldAudioProcessor>();
    p->prepareToPlay (rate, 512);
    // 1048576 bytes is one MB (2^20).
    return static_cast<double> (heapInUse() - before) / 1048576.0;
}

void memory()
{
    // sizeof counts only the object itself, not what it allocates on the heap.
    std::printf ("object size %.2f MB\n", sizeof (BrisfoldAudioProcessor) / 1048576.0);
    for (double rate : { 44100.0, 96000.0, 192000.0 })
        std::printf ("one prepared instance at %6.0f Hz: %.2f MB\n", rate, preparedInstanceMegabytes (rate));
}

void delayClear()
{
    // A length change used to clear all four 1 MB buffers; now only what was
    // written since the last clear.
    std::vector<float> buffers (4 * 262144);
    const int repeats = 2000;
    auto start = Clock::now();
    for (int r = 0; r < repeats; ++r)
    {
        std::memset (buffers.data(), 0, buffers.size() * sizeof (float));
        // The empty asm with a memory clobber makes the compiler assume the buffer is read, so the
        // memset is not dropped as a dead store.
        asm volatile ("" : : "r" (buffers.data()) : "memory");
    }
    const double fullUs = std::chrono::duration<double, std::micro> (Clock::now() - start).count() / repeats;

    // At 48 kHz these lengths are 1920, 19200 and 143040 samples.
    for (float ms : { 40.0f, 400.0f, 2980.0f })
    {
        auto delay = std::make_unique<BlockDelay>();
        delay->reset (48000.0f);
        double total = 0.0;
        for (int r = 0; r < 200; ++r)
        {
            // The length alternates between L and L+1, so each timed call is a real change. L+2
            // samples are written first, which covers the whole length before the change.
            delay->setLength (ms * 48.0f + static_cast<float> (r % 2));
            for (int i = 0; i < static_cast<int> (ms * 48.0f) + 2; ++i)
                delay->processSample (0.1f, 0.1f);
            const auto s = Clock::now();
            delay->setLength (ms * 48.0f + static_cast<float> ((r + 1) % 2));
            total += std::chrono::duration<double, std::micro> (Clock::now() - s).count();
        }
        std::printf ("length change at %4.0f ms, 48 kHz: %.1f us (clearing all 4 MB: %.1f us)\n", ms, total / 200, fullUs);
    }

    // The whole chain while "time" turns: a new length every block.
    Instance i;
    i.everythingOn();
    auto& p = *i.processor;
    // The instance is prepared here at 48 kHz before the timed blocks.
    p.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    const int blocks = 2000;
    // "time" steps through 300 to 499 ms, one step per block and then back to 300. It is set
    // before each block, outside the timed region.
    const auto times = timeBlocks (p, buffer, midi, blocks,
                                   [&] (int b) { i.set ("time", 300.0f + static_cast<float> (b % 200)); });
    std::printf ("chain, 1 voice, \"time\" turning, 48 kHz/512: mean %.4f ms, max %.4f ms\n", times.totalMs / blocks, times.worstMs);
}

// The performance goals at 44.1 kHz. "Today" is a build of the engine
// before the speed work on the voices and the effects (with the polyphony
// gain already stepping per sample), measured one after the other with this
// build on the development machine, the best of six rounds; the goals are
// set against it. "Now" comes from the same measurements as the other
// sections.
void goals()
{
    // format is used to print today, goal and now alike. The met test and the printed columns use
    // these rounded strings.
    struct Goal
    {
        const char* figure;
        double today;
        double goal;
        double now;
        const char* format;
    };

    std::vector<Goal> rows;
    {
        Instance i;
        i.everythingOn();
        // With the 0.6 factor the goal is 0.0207.
        constexpr double today = 0.0345;
        rows.push_back ({ "(a) 8 voices, every module on, 512: RTF", today, 0.6 * today, measure (i, 44100.0, 512, 8).rtf, "%.4f" });
    }
    {
        Instance i;
        i.everythingOn();
        const auto t = measure (i, 44100.0, 64, 8);
        // At 64 samples and 44.1 kHz the deadline is 1.45 ms, so this row's today value of 10 % is
        // about 0.145 ms.
        rows.push_back ({ "(a) at 64: worst block, % of deadline", 10.0, 6.0, 100.0 * t.maxMs / t.deadlineMs, "%.1f" });
    }
    {
        Instance i;
        i.everythingOn();
        constexpr double today = 0.0041;
        rows.push_back ({ "(d) idle, every module on: RTF", today, 0.5 * today, measure (i, 44100.0, 512, 0).rtf, "%.4f" });
    }
    {
        Instance i;
        i.everythingOn();
        constexpr double today = 0.0225;
        rows.push_back ({ "(b) 1 voice, every module on, 512: RTF", today, 0.6 * today, measure (i, 44100.0, 512, 1).rtf, "%.4f" });
    }
    // Today and goal are equal here, so this row only asks that memory does not grow.
    rows.push_back ({ "memory per instance at 44.1 kHz: MB", 8.3, 8.3, preparedInstanceMegabytes (44100.0), "%.1f" });

    std::printf ("\n%-42s %9s %9s %9s %9s\n", "figure", "today", "goal", "now", "now/today");
    for (const auto& row : rows)
    {
        char today[32], goal[32], now[32];
        std::snprintf (today, sizeof (today), row.format, row.today);
        std::snprintf (goal, sizeof (goal), row.format, row.goal);
        std::snprintf (now, sizeof (now), row.format, row.now);
        // Compared as printed, so a goal of "no more" is met at the same figure.
        const bool met = std::atof (now) <= std::atof (goal);
        // The ratio uses the unrounded values, so it can differ slightly from the printed columns.
        std::printf ("%-42s %9s %9s %9s %9.2f  %s\n", row.figure, today, goal, now, row.now / row.today, met ? "met" : "not met");
    }
}

// These objects register their sections during static initialisation. The strings are the names to
// give on the command line.
const Bench chainBench ("chain", chain);
const Bench goalsBench ("goals", goals);
const Bench moduleBench ("modules", modules);
const Bench memoryBench ("memory", memory);
const Bench delayClearBench ("delay-clear", delayClear);
} // namespace

// Speed and memory of the synthesiser and its effect chain. Prints real-time
// factors (processing time / audio time, one core) and block times for the
// whole chain, the cost of each module on its own, the memory of one instance
// and the cost of a block-delay length change.
#include "BenchRegistry.h"

#include "engine/BrisfoldAudioProcessor.h"
#include "engine/SynthSound.h"
#include "engine/SynthVoice.h"
#include "engine/VoiceBank.h"

#include <JuceHeader.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <malloc.h>
#include <memory>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

struct Instance
{
    std::unique_ptr<BrisfoldAudioProcessor> processor = std::make_unique<BrisfoldAudioProcessor>();

    void set (const char* id, float value)
    {
        auto* p = processor->parameters.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }

    void allModulesOff()
    {
        for (auto* id : { "bp1", "bp2", "bp3", "ws" })
            set (id, 0.0f);
        for (auto* id : { "timbre", "noise", "vibrato", "fmit", "squeezeit", "reverb" })
            set (id, 0.0f);
    }

    void everythingOn()
    {
        set ("bp1", 1.0f);   // octaver
        set ("bp2", 1.0f);   // delay
        set ("fmit", 700.0f);
        set ("squeezeit", 400.0f);
        set ("bp3", 1.0f);   // flanger
        set ("flangerit", 0.5f);
        set ("ws", 1.0f);    // wave folder
        set ("timbre", 0.6f);
        set ("noise", 0.4f);
        set ("vibrato", 0.7f);
        set ("sustain", 1.0f);
        set ("time", 700.0f);
        set ("reverb", 0.3f);
    }
};

struct BlockTimes
{
    double totalMs = 0.0;
    double worstMs = 0.0;
};

// Times processBlock over the given number of blocks; beforeBlock runs
// untimed before each one (parameter changes, as a host makes them).
template <typename BeforeBlock>
BlockTimes timeBlocks (BrisfoldAudioProcessor& p, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int blocks, BeforeBlock&& beforeBlock)
{
    BlockTimes t;
    for (int b = 0; b < blocks; ++b)
    {
        beforeBlock (b);
        buffer.clear();
        const auto start = Clock::now();
        p.processBlock (buffer, midi);
        const double ms = std::chrono::duration<double, std::milli> (Clock::now() - start).count();
        t.totalMs += ms;
        t.worstMs = std::max (t.worstMs, ms);
    }
    return t;
}

struct Timing
{
    double rtf = 0.0;
    double meanMs = 0.0;
    double maxMs = 0.0;
    double deadlineMs = 0.0;
};

// Plays the given notes and times every block of some seconds of audio.
Timing measureOnce (Instance& instance, double rate, int blockSize, int numNotes, double seconds)
{
    auto& p = *instance.processor;
    p.prepareToPlay (rate, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    for (int i = 0; i < numNotes; ++i)
        midi.addEvent (juce::MidiMessage::noteOn (1, 40 + 5 * i, (juce::uint8) 100), 0);

    // Warm-up: the voices' attack and the first delay blocks.
    for (int b = 0; b < static_cast<int> (rate / blockSize); ++b)
    {
        buffer.clear();
        p.processBlock (buffer, midi);
    }

    const int blocks = static_cast<int> (seconds * rate / blockSize);
    const auto times = timeBlocks (p, buffer, midi, blocks, [] (int) {});

    Timing t;
    t.deadlineMs = 1000.0 * blockSize / rate;
    t.meanMs = times.totalMs / blocks;
    t.maxMs = times.worstMs;
    t.rtf = times.totalMs / (blocks * t.deadlineMs);
    return t;
}

// Other work on the machine only ever adds time, so of three runs the
// fastest is the one closest to the code's own cost.
Timing measure (Instance& instance, double rate, int blockSize, int numNotes, double seconds = 5.0)
{
    Timing best;
    for (int run = 0; run < 3; ++run)
    {
        const auto t = measureOnce (instance, rate, blockSize, numNotes, seconds);
        if (run == 0 || t.rtf < best.rtf)
            best = t;
    }
    return best;
}

void printTiming (const char* label, double rate, int blockSize, const Timing& t)
{
    std::printf ("%-34s %6.0f Hz %5d  RTF %.4f  mean %.4f ms  max %.4f ms (%.1f %% of %.2f ms)\n",
                 label, rate, blockSize, t.rtf, t.meanMs, t.maxMs, 100.0 * t.maxMs / t.deadlineMs, t.deadlineMs);
}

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
void timeModule (const char* name, ProcessBlock&& processBlock)
{
    const double rate = 44100.0;
    const int blockSize = 512;
    const int blocks = static_cast<int> (10.0 * rate / blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    double best = 0.0;
    for (int run = 0; run < 3; ++run)
    {
        double total = 0.0;
        for (int b = 0; b < blocks; ++b)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (c, i, 0.3f * std::sin (0.05f * static_cast<float> (b * blockSize + i)));

            const auto start = Clock::now();
            processBlock (buffer);
            total += std::chrono::duration<double, std::milli> (Clock::now() - start).count();
        }
        const double rtf = total / (1000.0 * blocks * blockSize / rate);
        best = run == 0 ? rtf : std::min (best, rtf);
    }
    std::printf ("%-40s RTF %.4f\n", name, best);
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
    for (int i = 0; i < numVoices; ++i)
        midi.addEvent (juce::MidiMessage::noteOn (1, 40 + 5 * i, (juce::uint8) 100), 0);

    timeModule (name, [&] (juce::AudioBuffer<float>& buffer)
    {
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
        midi.clear();
    });
}

void modules()
{
    timeVoices ("8 voices, plain", 8, false, 0.0f, 0.0f, 0.0f);
    timeVoices ("8 voices, timbre, noise and vibrato", 8, false, 0.6f, 0.4f, 0.7f);
    timeVoices ("8 voices, timbre ... and wave folder", 8, true, 0.6f, 0.4f, 0.7f);
    timeVoices ("1 voice, plain", 1, false, 0.0f, 0.0f, 0.0f);

    {
        auto shifter = std::make_unique<PitchShifter>();
        shifter->prepare (44100.0f);
        std::vector<float> out (512);
        timeModule ("octaver", [&] (juce::AudioBuffer<float>& buffer)
                    { shifter->process (2.0f, buffer.getNumSamples(), buffer.getReadPointer (0), out.data()); });
    }
    {
        juce::dsp::Chorus<float> flanger;
        flanger.prepare ({ 44100.0, 512, 2 });
        flanger.setCentreDelay (2.23f);
        flanger.setDepth (0.11f);
        flanger.setRate (1.0f);
        flanger.setFeedback (-0.682f);
        flanger.setMix (0.5f);
        timeModule ("flanger", [&] (juce::AudioBuffer<float>& buffer)
        {
            juce::dsp::AudioBlock<float> block (buffer);
            flanger.process (juce::dsp::ProcessContextReplacing<float> (block));
        });
    }
    for (const bool modulated : { false, true })
    {
        auto delay = std::make_unique<BlockDelay>();
        delay->reset (44100.0f);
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
                const auto f = delay->processSample (l[i], r[i]);
                l[i] = f.left;
                r[i] = f.right;
            }
        });
    }
    {
        auto reverb = std::make_unique<StereoRoomReverb>();
        {
            const std::lock_guard<std::recursive_mutex> guard (StereoRoomReverb::setupLock());
            reverb->prepare (44100.0f);
            reverb->setParameters (1.0f, 1.0f, 40.0f, 0.5f);
        }
        reverb->mix = 0.27f;
        timeModule ("room reverb (runs at every setting)", [&] (juce::AudioBuffer<float>& buffer)
        {
            auto* l = buffer.getWritePointer (0);
            auto* r = buffer.getWritePointer (1);
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                reverb->processSample (l[i], r[i]);
        });
    }
}

size_t heapInUse()
{
    const auto info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

void memory()
{
    std::printf ("object size %.2f MB\n", sizeof (BrisfoldAudioProcessor) / 1048576.0);
    for (double rate : { 44100.0, 96000.0, 192000.0 })
    {
        const auto before = heapInUse();
        {
            auto p = std::make_unique<BrisfoldAudioProcessor>();
            p->prepareToPlay (rate, 512);
            const auto after = heapInUse();
            std::printf ("one prepared instance at %6.0f Hz: %.2f MB\n", rate, (double) (after - before) / 1048576.0);
        }
    }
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
        asm volatile ("" : : "r" (buffers.data()) : "memory");
    }
    const double fullUs = std::chrono::duration<double, std::micro> (Clock::now() - start).count() / repeats;

    for (float ms : { 40.0f, 400.0f, 2980.0f })
    {
        auto delay = std::make_unique<BlockDelay>();
        delay->reset (48000.0f);
        double total = 0.0;
        for (int r = 0; r < 200; ++r)
        {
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
    p.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    const int blocks = 2000;
    const auto times = timeBlocks (p, buffer, midi, blocks,
                                   [&] (int b) { i.set ("time", 300.0f + static_cast<float> (b % 200)); });
    std::printf ("chain, 1 voice, \"time\" turning, 48 kHz/512: mean %.4f ms, max %.4f ms\n", times.totalMs / blocks, times.worstMs);
}

const Bench chainBench ("chain", chain);
const Bench moduleBench ("modules", modules);
const Bench memoryBench ("memory", memory);
const Bench delayClearBench ("delay-clear", delayClear);
} // namespace

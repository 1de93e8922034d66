/*
 * Builds the repeatable runs declared in SoundRuns.h and plays them. Each SoundRun carries a name,
 * a sample rate, a block size, a block count and two callbacks: setUp runs once after prepare, and
 * beforeBlock runs before every block to set parameters and queue MIDI on the harness. play()
 * makes a fresh ProcessorHarness, seeds the engine's random sources, prepares it, runs setUp, then
 * for each block calls beforeBlock and passes the processed buffer to onBlock. presetPhrase turns
 * a sorted list of MIDI events timed in seconds into per-block sample offsets.
 */
#include "SoundRuns.h"

#include "engine/StateSanitiser.h"
#include "engine/SynthVoice.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace
{
int blocksFor (double seconds, double rate, int blockSize)
{
    // Truncates, so a partial last block is dropped. For example, 3 s at 44100 Hz in blocks of 333
    // is 132300 / 333 = 397.3, which gives 397 blocks.
    return static_cast<int> (seconds * rate / blockSize);
}

// Eight voices and a ninth that steals one, every module on, and the
// controls moving on every block: tilt, flanger, octave mix and direction,
// reverse, delay time and modulation, pitch bend and mod wheel.
SoundRun busy (double rate, int blockSize)
{
    // The name carries the rate, so the two busy runs in scenarios() come out as busy-44100 and
    // busy-96000.
    return { "busy-" + std::to_string (static_cast<int> (rate)), rate, blockSize, blocksFor (3.0, rate, blockSize),
             [] (ProcessorHarness& h)
             {
                 h.switchEverythingOn();
                 h.set ("reverb", 0.6f);
                 h.set ("release", 0.3f);
             },
             [rate, blockSize] (ProcessorHarness& h, int b)
             {
                 // The phase grows by 1/97 per block, and each sine below multiplies it. This
                 // moves every control a little on every block.
                 const float phase = static_cast<float> (b) / 97.0f;
                 h.set ("tilt", std::sin (phase * 6.0f));
                 h.set ("flangerit", std::sin (phase * 4.0f));
                 h.set ("rate", 0.5f + 4.0f * (1.0f + std::sin (phase)));
                 h.set ("octave", 0.5f + 0.5f * std::sin (phase * 3.0f));
                 h.set ("drywet", 0.5f + 0.4f * std::sin (phase * 2.0f));
                 // Square switches flip every 40, 55, 70 and 30 blocks, so they change at
                 // different blocks.
                 h.set ("up", (b / 40) % 2 == 0 ? 1.0f : 0.0f);
                 h.set ("rev", (b / 55) % 2 == 0 ? 1.0f : 0.0f);
                 h.set ("pre", (b / 70) % 2 == 0 ? 1.0f : 0.0f);
                 h.set ("squeezeit", (b / 30) % 2 == 0 ? 300.0f : -450.0f);
                 h.set ("fmit", 200.0f + 1000.0f * (0.5f + 0.5f * std::sin (phase * 5.0f)));
                 h.set ("fdbk", 0.5f);
                 if (b % 50 == 0)
                     h.set ("time", 150.0f + static_cast<float> ((b * 37) % 600));

                 // Integer truncation gives 132 blocks per second for 44100 / 333 and 1500 for
                 // 96000 / 64.
                 const int blocksPerSecond = static_cast<int> (rate / blockSize);
                 // Eight notes start at block 0 on keys 36, 43, ..., 85. Their in-block offsets
                 // are n * 3 and their velocities run 40 to 110.
                 if (b == 0)
                     for (int n = 0; n < 8; ++n)
                         h.noteOn (36 + 7 * n, n * 3 % blockSize, static_cast<juce::uint8> (40 + 10 * n));
                 // One second later, a ninth note is added while all eight still sound.
                 if (b == blocksPerSecond)
                     h.noteOn (90, 5);
                 if (b == 2 * blocksPerSecond)
                     for (int n = 0; n < 8; ++n)
                         h.noteOff (36 + 7 * n, n % blockSize);
                 // (b * 611) % 16384 stays inside the 14-bit wheel range 0..16383. For example,
                 // block 9 sends 5499.
                 if (b % 9 == 0)
                     h.midi.addEvent (juce::MidiMessage::pitchWheel (1, (b * 611) % 16384), 1);
                 // Controller 1 cycles through 0..127 in steps of 65 per event. For example, block
                 // 13 sends 65.
                 if (b % 13 == 0)
                     h.midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, (b * 5) % 128), 2);
             } };
}

// A short phrase with long silences between its notes: voices fall idle,
// the octaver, flanger and delay run on silence and wake again.
SoundRun sparse()
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;
    return { "sparse", rate, blockSize, blocksFor (12.0, rate, blockSize),
             [] (ProcessorHarness& h)
             {
                 h.set ("bp1", 1.0f);
                 h.set ("bp3", 1.0f);
                 h.set ("flangerit", -0.4f);
                 h.set ("ws", 1.0f);
                 h.set ("reverb", 0.5f);
             },
             [] (ProcessorHarness& h, int b)
             {
                 struct Note { int on, off, key; };
                 // 48000 / 512 = 93.75 truncates to 93, so note times fall slightly ahead of true
                 // seconds.
                 constexpr int second = static_cast<int> (rate / blockSize);
                 // Each entry is on block, off block and key. The first note lasts 31 blocks, the
                 // other two last 20 and 5 blocks.
                 constexpr Note phrase[] = { { 0, second / 3, 60 }, { 5 * second, 5 * second + 20, 67 }, { 9 * second, 9 * second + 5, 72 } };
                 for (const auto& n : phrase)
                 {
                     if (b == n.on)
                         h.noteOn (n.key, 100);
                     if (b == n.off)
                         h.noteOff (n.key, 7);
                 }
             } };
}

// One short note, then more than a minute of silence, in which the reverb
// tail dies away to exact zero, and a note again.
SoundRun tail()
{
    constexpr double rate = 22050.0;
    constexpr int blockSize = 256;
    // 75 s at 22050 Hz in 256-sample blocks is 6459 blocks. The run lasts 172 blocks past that, so
    // the second note has two seconds to sound.
    const int secondNote = blocksFor (75.0, rate, blockSize);
    return { "tail", rate, blockSize, secondNote + blocksFor (2.0, rate, blockSize),
             [] (ProcessorHarness& h)
             {
                 h.set ("reverb", 1.0f);
                 h.set ("sustain", 1.0f);
             },
             [secondNote] (ProcessorHarness& h, int b)
             {
                 if (b == 0)
                     h.noteOn (64, 10);
                 // Block 16 is about 0.19 s in, so the note is very short before the long silence.
                 if (b == 16)
                     h.noteOff (64, 3);
                 if (b == secondNote)
                     h.noteOn (71, 100);
             } };
}

// Silence from the start, then a phrase: the effects start from rest.
SoundRun lateStart()
{
    constexpr double rate = 44100.0;
    constexpr int blockSize = 128;
    return { "late-start", rate, blockSize, blocksFor (5.0, rate, blockSize),
             [] (ProcessorHarness& h)
             {
                 h.switchEverythingOn();
                 h.set ("reverb", 0.8f);
             },
             [] (ProcessorHarness& h, int b)
             {
                 // 44100 / 128 truncates to 344 blocks per second. The note starts at block 705
                 // and ends at block 1032.
                 const int second = static_cast<int> (rate / blockSize);
                 if (b == 2 * second + 17)
                     h.noteOn (50, 33);
                 if (b == 3 * second)
                     h.noteOff (50, 0);
             } };
}

struct TimedEvent
{
    double seconds;
    juce::MidiMessage message;
};

// Events are pushed grouped by note rather than by time, and are only put in time order by the
// sort at the end.
std::vector<TimedEvent> thirtySecondPhrase()
{
    std::vector<TimedEvent> events;
    // Each note adds a note-on at start and a note-off at start + length, both on channel 1.
    auto note = [&events] (int key, double start, double length, juce::uint8 velocity)
    {
        events.push_back ({ start, juce::MidiMessage::noteOn (1, key, velocity) });
        events.push_back ({ start + length, juce::MidiMessage::noteOff (1, key) });
    };

    // A low note, a chord and a quick run up high, four times in other keys.
    const int transpositions[] = { 0, 5, -7, 12 };
    // Rounds start at 0, 5, 10 and 15 s. In each round the low note is at t, the chord at t + 0.8,
    // and four run notes 0.2 s apart start at t + 2.0, each shifted by that round's transposition.
    for (int round = 0; round < 4; ++round)
    {
        const double t = 5.0 * round;
        const int shift = transpositions[round];
        note (40 + shift, t, 0.7, 110);
        for (const int key : { 60, 64, 67 })
            note (key + shift, t + 0.8, 1.0, 90);
        for (int i = 0; i < 4; ++i)
            note (72 + shift + i * 4, t + 2.0 + i * 0.2, 0.18, static_cast<juce::uint8> (70 + 10 * i));
    }

    // Eight held notes under a mod-wheel sweep and a slow pitch bend.
    for (const int key : { 36, 43, 48, 55, 60, 64, 67, 72 })
        note (key, 20.0, 4.5, 85);
    // Forty-one steps 0.1 s apart cover 20.0 to 24.0 s. The mod wheel rises by 4 per step and
    // clamps at 127 from step 32. Each bend comes 50 ms after its controller and swings up to 3000
    // either side of centre 8192.
    for (int step = 0; step <= 40; ++step)
    {
        const double t = 20.0 + step * 0.1;
        events.push_back ({ t, juce::MidiMessage::controllerEvent (1, 1, std::min (127, step * 4)) });
        events.push_back ({ t + 0.05, juce::MidiMessage::pitchWheel (1, 8192 + static_cast<int> (3000.0 * std::sin (step * 0.4))) });
    }
    // Returns the wheel to centre at 24.6 s, just after the held notes end at 24.5 s.
    events.push_back ({ 24.6, juce::MidiMessage::pitchWheel (1, 8192) });

    // stable_sort keeps insertion order among events at the same time. For example, the eight
    // note-ons at 20.0 s stay ahead of the first controller at 20.0 s.
    std::stable_sort (events.begin(), events.end(), [] (const auto& a, const auto& b) { return a.seconds < b.seconds; });
    return events;
}
} // namespace

namespace SoundRuns
{
std::vector<SoundRun> scenarios()
{
    // Five runs. busy appears twice: at 44.1 kHz with an uneven block size, and at 96 kHz with
    // small blocks.
    return { busy (44100.0, 333), busy (96000.0, 64), sparse(), tail(), lateStart() };
}

std::vector<SoundRun> scenariosWithoutOctaverAndRoom()
{
    auto runs = scenarios();
    for (auto& run : runs)
    {
        // The old setUp is captured by value before run.setUp is overwritten, so the new lambda
        // calls the old one rather than itself. It then applies its own two settings, which
        // override the scenario's.
        run.setUp = [setUp = run.setUp] (ProcessorHarness& h)
        {
            setUp (h);
            h.set ("bp1", 0.0f);
            h.set ("reverb", 0.0f);
        };
        run.name += "-dry";
    }
    return runs;
}

SoundRun presetPhrase (const juce::File& presetFile)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;
    // The events are held through a shared_ptr, so every copy of the SoundRun and its lambda uses
    // one list.
    const auto events = std::make_shared<std::vector<TimedEvent>> (thirtySecondPhrase());

    return { presetFile.getFileName().toStdString(), rate, blockSize, blocksFor (30.0, rate, blockSize),
             [presetFile] (ProcessorHarness& h)
             {
                 // As the browser loads a preset: values that are not numbers
                 // replaced, then the whole state taken over.
                 auto document = juce::parseXML (presetFile);
                 // A file that does not parse leaves the fresh processor's default state, and the
                 // run still plays.
                 if (document == nullptr)
                     return;
                 StateSanitiser::replaceNonFiniteValues (*document);
                 h.processor->parameters.replaceState (juce::ValueTree::fromXml (*document));
             },
             [events, rate, blockSize] (ProcessorHarness& h, int b)
             {
                 // start is the index of the first sample of block b, counted from the run's
                 // beginning.
                 const auto start = static_cast<double> (b) * blockSize;
                 for (const auto& e : *events)
                 {
                     // An event lands in the block holding sample floor(seconds * rate), at its
                     // offset inside that block. For example, 0.8 s at 48 kHz is sample 38400,
                     // which is block 75 at offset 0. Every block scans the whole list.
                     const auto at = std::floor (e.seconds * rate) - start;
                     if (at >= 0.0 && at < blockSize)
                         h.midi.addEvent (e.message, static_cast<int> (at));
                 }
             } };
}

std::vector<juce::File> factoryPresetFiles (const juce::File& factoryFolder)
{
    std::vector<juce::File> files;
    // The search is recursive and takes every file, whatever its extension.
    for (const auto& entry : juce::RangedDirectoryIterator (factoryFolder, true, "*", juce::File::findFiles))
        files.push_back (entry.getFile());
    // Sorting by relative path makes the order independent of how the directory is listed.
    std::sort (files.begin(), files.end(), [&] (const auto& a, const auto& b)
               { return a.getRelativePathFrom (factoryFolder) < b.getRelativePathFrom (factoryFolder); });
    return files;
}

void play (const SoundRun& run, const std::function<void (const juce::AudioBuffer<float>&)>& onBlock)
{
    ProcessorHarness h;

    // Every source of chance the engine has, fixed: the voices' stereo
    // placement and noise, and the rooms' spread (drawn when prepared).
    juce::Random placement (1234);
    std::srand (77);
    // Each voice gets its own noise seed, 1000 plus its index. All voices draw placement from one
    // shared generator, so the result depends on voice order.
    for (int i = 0; i < h.processor->synth.getNumVoices(); ++i)
    {
        auto* voice = static_cast<SynthVoice*> (h.processor->synth.getVoice (i));
        voice->seedNoise (1000 + i);
        voice->usePlacementRandom (placement);
    }

    // Seeding comes before prepare, and setUp comes after it, so setUp's parameter changes act on
    // a prepared processor.
    h.prepare (run.rate, run.blockSize);
    run.setUp (h);

    for (int b = 0; b < run.numBlocks; ++b)
    {
        run.beforeBlock (h, b);
        onBlock (h.process (run.blockSize));
    }
}
} // namespace SoundRuns

#pragma once

#include "tests/ProcessorHarness.h"

#include <JuceHeader.h>

#include <functional>
#include <string>
#include <vector>

// Repeatable runs of the whole chain: demanding scenarios with every control
// moving, and a thirty-second phrase on every factory preset. Each run starts
// from a fresh processor with every source of chance the engine has fixed, so
// two builds of the engine can be compared sample by sample. The test program
// plays them in-process; velmora_sound_run writes them to its standard output,
// so that a build of an older engine can serve as the reference.
struct SoundRun
{
    std::string name;
    double rate;
    int blockSize;
    int numBlocks;
    std::function<void (ProcessorHarness&)> setUp;
    std::function<void (ProcessorHarness&, int block)> beforeBlock;
};

namespace SoundRuns
{
    // The scenarios by name ("busy-44100", "sparse", ...).
    std::vector<SoundRun> scenarios();

    // As scenarios(), with the octaver off and the room at zero mix: what is
    // left of the chain (voices, delay, flanger, filters) is pinned bit for
    // bit, while the octaver and the room are held to a tolerance.
    std::vector<SoundRun> scenariosWithoutOctaverAndRoom();

    // Thirty seconds of a phrase (lines, chords, a held eight-note chord
    // under a mod-wheel sweep and pitch bends, then the tail) on the preset
    // in this file, loaded as the browser loads it.
    SoundRun presetPhrase (const juce::File& presetFile);

    // The factory preset files, in a fixed order.
    std::vector<juce::File> factoryPresetFiles (const juce::File& factoryFolder);

    // Plays a run from a fresh processor; onBlock sees every output block.
    void play (const SoundRun& run, const std::function<void (const juce::AudioBuffer<float>&)>& onBlock);
}

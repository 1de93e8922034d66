#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "BlockEvents.h"

#include <memory>

// A minimal VST3 host: loads a plug-in bundle the way a DAW does and drives
// it offline. Used by the command-line renderer, the end-to-end tests and
// the benchmark.
class PluginHost
{
public:
    // Loads the first plug-in in the bundle; check isLoaded() and error().
    PluginHost (const juce::File& bundle, double sampleRate, int blockSize);
    ~PluginHost();

    bool isLoaded() const noexcept { return instance != nullptr; }
    const juce::String& error() const noexcept { return errorText; }
    juce::AudioPluginInstance& plugin() noexcept { return *instance; }

    double sampleRate() const noexcept { return rate; }
    int blockSize() const noexcept { return block; }

    // Host parameter by its plug-in identifier ("time") or host index ("3").
    juce::AudioProcessorParameter* findParameter (const juce::String& idOrIndex) const;

    // Sets a parameter from its real-world value as the plug-in parses text.
    bool setParameterFromText (const juce::String& idOrIndex, const juce::String& value);

    // The host's state of the instance (what a DAW stores in its project).
    juce::MemoryBlock saveState();

    // Restores either a host state from saveState() or the plug-in's own
    // state block, which is handed to the plug-in unchanged.
    bool restoreState (const juce::MemoryBlock& state);

    void setTempo (double bpm) noexcept { playHead.bpm = bpm; }

    // Renders the MIDI sequence (timestamps in seconds) into a stereo buffer
    // of the given length, block by block, and returns the seconds spent
    // inside the plug-in's processBlock.
    double render (const juce::MidiMessageSequence& midi, juce::AudioBuffer<float>& out);

private:
    struct SimplePlayHead : juce::AudioPlayHead
    {
        double bpm = 120.0;
        juce::int64 samplePosition = 0;
        double sampleRate = 48000.0;
        juce::Optional<PositionInfo> getPosition() const override;
    };

    juce::AudioPluginFormatManager formats;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    juce::String errorText;
    double rate;
    int block;
    SimplePlayHead playHead;
    bool prepared = false;
};

// Writes a 24-bit WAV; returns false when the file cannot be written.
bool writeWav24 (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate);

// Loads a standard MIDI file as one sequence with timestamps in seconds.
bool loadMidiFile (const juce::File& file, juce::MidiMessageSequence& sequence);

// A short phrase for demos and tests: chords, a melody, a mod-wheel swell.
juce::MidiMessageSequence builtInPhrase();

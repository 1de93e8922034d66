#pragma once

#include "engine/BrisfoldAudioProcessor.h"

#include <JuceHeader.h>

#include <memory>

// Drives one processor the way a host does: parameters by identifier, blocks
// of a chosen size, MIDI per block.
struct ProcessorHarness
{
    std::unique_ptr<BrisfoldAudioProcessor> processor = std::make_unique<BrisfoldAudioProcessor>();
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;

    ProcessorHarness()
    {
        // Room for a note storm, so that adding events never allocates later.
        midi.ensureSize (4096);
    }

    void set (const char* id, float value)
    {
        auto* p = processor->parameters.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }

    float get (const char* id) const
    {
        return processor->parameters.getRawParameterValue (id)->load();
    }

    void prepare (double sampleRate, int blockSize)
    {
        processor->prepareToPlay (sampleRate, blockSize);
        buffer.setSize (2, std::max (blockSize, 1), false, false, true);
    }

    // Processes one block; the events already in midi go with it.
    const juce::AudioBuffer<float>& process (int numSamples)
    {
        buffer.setSize (2, numSamples, false, false, true);
        buffer.clear();
        processor->processBlock (buffer, midi);
        midi.clear();
        return buffer;
    }

    void noteOn (int note, int position = 0, juce::uint8 velocity = 100)
    {
        midi.addEvent (juce::MidiMessage::noteOn (1, note, velocity), position);
    }

    void noteOff (int note, int position = 0)
    {
        midi.addEvent (juce::MidiMessage::noteOff (1, note), position);
    }

    // The main output becomes the block delay's output alone (no reverb).
    void listenToTheDelayOnly (float timeMs)
    {
        set ("reverb", 0.0f);
        set ("drywet", 1.0f);
        set ("bp2", 1.0f);
        set ("revmix", 1.0f);
        set ("time", timeMs);
    }

    // Every module on, with settings that make each of them work.
    void switchEverythingOn()
    {
        set ("bp1", 1.0f);
        set ("bp2", 1.0f);
        set ("bp3", 1.0f);
        set ("flangerit", 0.6f);
        set ("fmit", 700.0f);
        set ("squeezeit", 300.0f);
        set ("ws", 1.0f);
        set ("timbre", 0.7f);
        set ("noise", 0.5f);
        set ("envmod", 0.5f);
        set ("vibrato", 0.8f);
        set ("time", 400.0f);
        set ("sustain", 1.0f);
    }
};

// Plays a position that the test controls.
struct FakePlayHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> position;

    juce::Optional<PositionInfo> getPosition() const override { return position; }

    void setTempo (juce::Optional<double> bpm)
    {
        PositionInfo info;
        info.setBpm (bpm);
        position = info;
    }
};

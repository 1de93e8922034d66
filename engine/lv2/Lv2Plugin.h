#pragma once

// The plug-in as an LV2 plug-in: its ports, its instance and the URIs that
// its Turtle files, its instance and its editor share. Built into the LV2
// bundle only.

#include "engine/BrisfoldAudioProcessor.h"
#include "engine/HostControlPorts.h"
#include "Lv2MessageThread.h"

#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <memory>

namespace lv2client
{
    // The parameters come first, in table order, so that a parameter's row
    // is its port's number.
    enum Port : uint32_t
    {
        firstParameterPort = 0,
        leftOutputPort = numParams,
        rightOutputPort,
        eventInputPort,       // MIDI and the host's transport
        freeWheelingPort,
        enabledPort,
        numPorts
    };

    juce::String pluginUri();
    juce::String editorUri();
    juce::String stateKeyUri();

    // The file name of the bundle's binary, as its Turtle files name it.
    juce::String binaryFileName (const juce::File& binary);

    // The host's transport, from the time:Position objects it sends. Hosts
    // send one when the position jumps or the tempo changes, so the last one
    // stays valid, moved on by the blocks played since.
    class Lv2PlayHead : public juce::AudioPlayHead
    {
    public:
        Lv2PlayHead (const LV2_URID_Map& map, double sampleRate);

        // Reads a position event; any other event is ignored.
        void read (const LV2_Atom_Event& event) noexcept;
        void advance (uint32_t numSamples) noexcept;

        juce::Optional<PositionInfo> getPosition() const override;

    private:
        const LV2_URID_Map& map;
        double sampleRate;
        bool known = false;
        PositionInfo position;
        double beatsPerMinute = 120.0, beatsPerBar = 4.0, beatUnit = 4.0, speed = 0.0;
        double beat = 0.0;
        int64_t frame = 0;

        LV2_URID atomObject, atomBlank, atomInt, atomLong, atomFloat, atomDouble;
        LV2_URID timePosition, timeFrame, timeSpeed, timeBar, timeBeat, timeBeatUnit,
                 timeBeatsPerBar, timeBeatsPerMinute;

        bool number (const LV2_Atom* atom, double& value) const noexcept;
        void publish() noexcept;
    };

    // One plug-in instance in an LV2 host.
    class Lv2Plugin
    {
    public:
        Lv2Plugin (double sampleRate, int maximumBlockSize, const LV2_URID_Map& map);
        ~Lv2Plugin();

        void connect (uint32_t port, void* data) noexcept;
        void run (uint32_t numSamples) noexcept;

        LV2_State_Status save (LV2_State_Store_Function store, LV2_State_Handle handle);
        LV2_State_Status restore (LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle);

        BrisfoldAudioProcessor& getProcessor() noexcept { return *processor; }
        HostControlPorts& getControlPorts() noexcept { return *controlPorts; }

    private:
        void readEvents (uint32_t from, uint32_t to) noexcept;
        void renderSlice (uint32_t start, uint32_t numSamples) noexcept;

        juce::ScopedJuceInitialiser_GUI framework;
        PluginMessageThread messageThread;
        const LV2_URID_Map map;
        std::unique_ptr<BrisfoldAudioProcessor> processor;
        std::unique_ptr<HostControlPorts> controlPorts;
        Lv2PlayHead playHead;

        juce::AudioBuffer<float> audio;
        juce::MidiBuffer midi;
        float* outputs[2] {};
        const LV2_Atom_Sequence* events = nullptr;
        const float* freeWheeling = nullptr;
        const float* enabled = nullptr;

        LV2_URID midiEvent, atomSequence, atomString;
        LV2_URID stateKey;

        JUCE_DECLARE_NON_COPYABLE (Lv2Plugin)
    };

    // Writes the bundle's Turtle files beside its binary; true when all
    // were written. The build runs this once, without a host.
    bool writeTurtleFiles (const juce::File& binary);
}

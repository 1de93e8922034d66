#pragma once

// The plug-in's instance in an LV2 host. Built into the LV2 bundle only.

#include "engine/BrisfoldAudioProcessor.h"
#include "formats/HostControlPorts.h"
#include "Lv2MessageThread.h"
#include "Lv2PlayHead.h"
#include "Lv2Uris.h"

#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <atomic>
#include <memory>

namespace lv2client
{
    // One plug-in instance in an LV2 host.
    //
    // run() plays a block of any length from 1 sample to the announced
    // maximum as one block of the processor, whatever came before, so that
    // every block costs the same; a longer one plays in pieces of the maximum,
    // and a time position plays from its own sample. Nothing in run()
    // allocates, locks or waits: MIDI is read into room reserved for the
    // largest sequence the host may send, and what would not fit is dropped.
    class Lv2Plugin
    {
    public:
        // sequenceBytes: the size of the host's event buffers, where known.
        Lv2Plugin (double sampleRate, int maximumBlockSize, const LV2_URID_Map& map,
                   juce::Optional<int> sequenceBytes = {});
        ~Lv2Plugin();

        void connect (uint32_t port, void* data) noexcept;
        void run (uint32_t numSamples) noexcept;

        // Playing starts anew: no note, tail or echo of what played before.
        void activate();

        LV2_State_Status save (LV2_State_Store_Function store, LV2_State_Handle handle);
        LV2_State_Status restore (LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle);

        // An editor that opens or closes; while one is open, changes made
        // inside the plug-in reach the host through it.
        void editorOpened() noexcept { ++openEditors; }
        void editorClosed() noexcept { --openEditors; }

        BrisfoldAudioProcessor& getProcessor() noexcept { return *processor; }
        HostControlPorts& getControlPorts() noexcept { return *controlPorts; }

        // The MIDI room reserved for one block, in bytes.
        static constexpr int defaultSequenceBytes = 1 << 16;

    private:
        uint32_t readEvents (uint32_t start, uint32_t end) noexcept;
        void addMidi (const LV2_Atom_Event& event, uint32_t start) noexcept;
        void renderSlice (uint32_t start, uint32_t numSamples) noexcept;
        juce::MemoryBlock stateHoldingWhatPlays();
        bool storePortsWhenSaved (LV2_State_Store_Function store, LV2_State_Handle handle);
        bool readPortsWhenSaved (LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle,
                                 HostControlPorts::PortValues& values);

        juce::ScopedJuceInitialiser_GUI framework;
        PluginMessageThread messageThread;
        const LV2_URID_Map map;
        const double sampleRate;
        const int maximumBlock;
        const int midiBytes;
        std::unique_ptr<BrisfoldAudioProcessor> processor;
        std::unique_ptr<HostControlPorts> controlPorts;
        Lv2PlayHead playHead;
        std::atomic<int> openEditors { 0 };

        juce::AudioBuffer<float> audio;
        juce::MidiBuffer midi;
        float* outputs[2] {};
        const LV2_Atom_Sequence* events = nullptr;
        const LV2_Atom_Event* nextEvent = nullptr;
        const float* freeWheeling = nullptr;
        const float* enabled = nullptr;

        LV2_URID midiEvent, atomSequence, atomString;
        LV2_URID stateKey, portsWhenSavedKey;

        JUCE_DECLARE_NON_COPYABLE (Lv2Plugin)
    };
}

#include "Lv2Plugin.h"

#include "Lv2AtomUtilities.h"

#include <juce_audio_plugin_client/utility/juce_CreatePluginFilter.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>

#include <cstring>

namespace lv2client
{
    Lv2Plugin::Lv2Plugin (double rate, int maximumBlockSize, const LV2_URID_Map& uridMap, juce::Optional<int> sequenceBytes)
        : map (uridMap),
          sampleRate (rate),
          maximumBlock (juce::jmax (1, maximumBlockSize)),
          midiBytes (juce::jmax (sequenceBytes.hasValue() ? *sequenceBytes : 0, defaultSequenceBytes)),
          processor ([] {
              auto created = juce::createPluginFilterOfType (juce::AudioProcessor::wrapperType_LV2);
              return std::unique_ptr<BrisfoldAudioProcessor> (dynamic_cast<BrisfoldAudioProcessor*> (created.release()));
          }()),
          playHead (map, rate)
    {
        midiEvent = map.map (map.handle, LV2_MIDI__MidiEvent);
        atomSequence = map.map (map.handle, LV2_ATOM__Sequence);
        atomString = map.map (map.handle, LV2_ATOM__String);
        stateKey = map.map (map.handle, stateKeyUri().toRawUTF8());
        portsWhenSavedKey = map.map (map.handle, portsWhenSavedKeyUri().toRawUTF8());

        controlPorts = std::make_unique<HostControlPorts> (*processor, processor->rawParamValues, sampleRate);

        processor->setPlayHead (&playHead);
        processor->setRateAndBufferSizeDetails (sampleRate, maximumBlock);
        processor->prepareToPlay (sampleRate, maximumBlock);

        audio.setSize (2, maximumBlock);
        audio.clear();
        // A short message takes at most as many bytes here as in the host's
        // sequence; the rest is room for the on-screen keyboard's notes.
        midi.ensureSize (static_cast<size_t> (midiBytes) + 4096);
    }

    Lv2Plugin::~Lv2Plugin()
    {
        // The bridge listens to the processor: it goes first.
        controlPorts.reset();
        processor->releaseResources();
        processor.reset();
    }

    void Lv2Plugin::activate()
    {
        processor->prepareToPlay (sampleRate, maximumBlock);
        processor->forgetWhatPlayed();
        playHead.forget();
    }

    void Lv2Plugin::connect (uint32_t port, void* data) noexcept
    {
        if (port < static_cast<uint32_t> (numParams))
            controlPorts->connect (static_cast<int> (port), static_cast<const float*> (data));
        else if (port == leftOutputPort || port == rightOutputPort)
            outputs[port - leftOutputPort] = static_cast<float*> (data);
        else if (port == eventInputPort)
            events = static_cast<const LV2_Atom_Sequence*> (data);
        else if (port == freeWheelingPort)
            freeWheeling = static_cast<const float*> (data);
        else if (port == enabledPort)
            enabled = static_cast<const float*> (data);
    }

    void Lv2Plugin::run (uint32_t numSamples) noexcept
    {
        controlPorts->applyHostChanges (numSamples);
        processor->setNonRealtime (freeWheeling != nullptr && *freeWheeling > 0.5f);

        const bool hasEvents = events != nullptr && events->atom.type == atomSequence;
        nextEvent = hasEvents ? lv2_atom_sequence_begin (&events->body) : nullptr;

        for (uint32_t start = 0; start < numSamples;)
        {
            const auto end = readEvents (start, start + juce::jmin (static_cast<uint32_t> (maximumBlock), numSamples - start));
            renderSlice (start, end - start);
            start = end;
        }
    }

    // Reads the events of [start, end) into the MIDI buffer, up to a time
    // position after start, where the slice then ends; returns its end.
    uint32_t Lv2Plugin::readEvents (uint32_t start, uint32_t end) noexcept
    {
        midi.clear();

        for (; nextEvent != nullptr && ! lv2_atom_sequence_is_end (&events->body, events->atom.size, nextEvent);
             nextEvent = lv2_atom_sequence_next (nextEvent))
        {
            // An event stamped before the slice belongs to its first sample.
            const auto frame = juce::jmax (nextEvent->time.frames, static_cast<int64_t> (start));
            if (frame >= static_cast<int64_t> (end))
                break;

            if (nextEvent->body.type == midiEvent)
                addMidi (*nextEvent, start);
            else if (playHead.isPosition (nextEvent->body))
            {
                if (frame > static_cast<int64_t> (start))
                    return static_cast<uint32_t> (frame);
                playHead.read (nextEvent->body);
            }
        }

        return end;
    }

    void Lv2Plugin::addMidi (const LV2_Atom_Event& event, uint32_t start) noexcept
    {
        // The instrument answers short messages only; a longer one (system
        // exclusive) is passed over, as is one for which no room is left.
        constexpr int longestMessage = 3, bytesPerMessage = 6 + longestMessage;
        const auto size = static_cast<int> (event.body.size);
        if (size < 1 || size > longestMessage || midi.data.size() + bytesPerMessage > midiBytes)
            return;

        const auto frame = juce::jmax (event.time.frames, static_cast<int64_t> (start)) - static_cast<int64_t> (start);
        midi.addEvent (LV2_ATOM_BODY_CONST (&event.body), size, static_cast<int> (frame));
    }

    void Lv2Plugin::renderSlice (uint32_t start, uint32_t numSamples) noexcept
    {
        // A view of the first samples of the buffer, which keeps its size.
        float* channels[] { audio.getWritePointer (0), audio.getWritePointer (1) };
        juce::AudioBuffer<float> slice (channels, 2, static_cast<int> (numSamples));
        slice.clear();

        if (enabled == nullptr || *enabled > 0.5f)
            processor->processBlock (slice, midi);
        else
            processor->processBlockBypassed (slice, midi);

        playHead.advance (numSamples);

        for (int channel = 0; channel < 2; ++channel)
            if (outputs[channel] != nullptr)
                std::memcpy (outputs[channel] + start, slice.getReadPointer (channel), numSamples * sizeof (float));
    }

    LV2_State_Status Lv2Plugin::save (LV2_State_Store_Function store, LV2_State_Handle handle)
    {
        const auto text = stateHoldingWhatPlays().toBase64Encoding();

        const auto status = static_cast<LV2_State_Status> (store (handle, stateKey, text.toRawUTF8(), text.getNumBytesAsUTF8() + 1,
                                                                  atomString, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE));
        if (status != LV2_STATE_SUCCESS)
            return status;
        return storePortsWhenSaved (store, handle) ? LV2_STATE_SUCCESS : LV2_STATE_ERR_UNKNOWN;
    }

    // The processor's state, with the values that play, on whichever thread
    // the host saves. The parameters are handed the host's values first on
    // the message thread; elsewhere that would race the value tree's own
    // updates there, and the values are written into the block instead.
    juce::MemoryBlock Lv2Plugin::stateHoldingWhatPlays()
    {
        if (juce::MessageManager::existsAndIsCurrentThread())
            controlPorts->takeHostValues();

        juce::MemoryBlock block;
        processor->getStateInformation (block);

        auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), static_cast<int> (block.getSize()));
        if (xml == nullptr)
            return block;

        const auto playing = controlPorts->valuesPlaying();
        for (int row = 0; row < numParams; ++row)
            if (auto* param = xml->getChildByAttribute ("id", paramInfos[row].id))
                // Written as the value tree writes its values.
                param->setAttribute ("value", juce::var (static_cast<double> (playing[static_cast<size_t> (row)])).toString());

        juce::AudioProcessor::copyXmlToBinary (*xml, block);
        return block;
    }

    // Beside the plug-in's own block (the same as the other formats save):
    // what the host's ports held, as text of each float's bits, which reads
    // back exactly in every locale.
    bool Lv2Plugin::storePortsWhenSaved (LV2_State_Store_Function store, LV2_State_Handle handle)
    {
        juce::String text;
        for (const auto value : controlPorts->portValuesSeen())
        {
            uint32_t bits = 0;
            std::memcpy (&bits, &value, sizeof (bits));
            text << juce::String::toHexString (static_cast<int> (bits)) << " ";
        }

        return store (handle, portsWhenSavedKey, text.toRawUTF8(), text.getNumBytesAsUTF8() + 1, atomString,
                      LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE) == LV2_STATE_SUCCESS;
    }

    bool Lv2Plugin::readPortsWhenSaved (LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle,
                                        HostControlPorts::PortValues& values)
    {
        size_t size = 0;
        uint32_t type = 0, flags = 0;
        const auto* data = static_cast<const char*> (retrieve (handle, portsWhenSavedKey, &size, &type, &flags));
        if (data == nullptr || type != atomString)
            return false;

        const auto text = juce::String::fromUTF8 (data, static_cast<int> (strnlen (data, size)));
        juce::StringArray numbers;
        numbers.addTokens (text, " ", "");
        numbers.removeEmptyStrings();
        if (numbers.size() != numParams)
            return false;

        for (int row = 0; row < numParams; ++row)
        {
            if (! numbers[row].containsOnly ("0123456789abcdef") || numbers[row].length() > 8)
                return false;
            const auto bits = static_cast<uint32_t> (numbers[row].getHexValue32());
            std::memcpy (&values[static_cast<size_t> (row)], &bits, sizeof (bits));
        }
        return true;
    }

    LV2_State_Status Lv2Plugin::restore (LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle)
    {
        size_t size = 0;
        uint32_t type = 0, flags = 0;
        const auto* data = static_cast<const char*> (retrieve (handle, stateKey, &size, &type, &flags));

        if (data == nullptr)
            return LV2_STATE_ERR_NO_PROPERTY;
        if (type != atomString)
            return LV2_STATE_ERR_BAD_TYPE;

        // The text ends at its terminating zero or at the value's end.
        const auto length = static_cast<int> (strnlen (data, size));
        juce::MemoryBlock block;
        block.fromBase64Encoding (juce::String::fromUTF8 (data, length));
        controlPorts->prepareForRestore();
        processor->setStateInformation (block.getData(), static_cast<int> (block.getSize()));

        HostControlPorts::PortValues portsWhenSaved {};
        const bool known = readPortsWhenSaved (retrieve, handle, portsWhenSaved);
        controlPorts->stateRestored (openEditors.load() > 0, known ? &portsWhenSaved : nullptr);
        return LV2_STATE_SUCCESS;
    }
}

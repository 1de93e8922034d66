/*
 * Hosts the plugin's audio processor as an LV2 instance: the host's URIs are mapped to integer IDs
 * once, in the constructors, and ports are attached through connect before run is called. Each run
 * splits the host block into slices no longer than the prepared block size; per slice, the atom
 * sequence is read into a MIDI buffer and into the play head, the processor renders into an
 * internal stereo buffer, and that buffer is copied to the host outputs. The play head keeps its
 * transport state between time events by advancing it by the samples rendered. State travels as
 * one base64 string under a single key derived from the plugin URI.
 */
#include "Lv2Plugin.h"

#include "Lv2AtomUtilities.h"

#include <juce_audio_plugin_client/utility/juce_CreatePluginFilter.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>
#include <lv2/time/time.h>

#include <cstring>

namespace lv2client
{
    juce::String pluginUri() { return JucePlugin_LV2URI; }
    juce::String editorUri() { return pluginUri() + ":UI"; }
    juce::String stateKeyUri() { return pluginUri() + ":StateString"; }

    // The file name is escaped so it can stand inside a URL.
    juce::String binaryFileName (const juce::File& binary)
    {
        return juce::URL::addEscapeChars (binary.getFileName(), false);
    }

    // ------------------------------------------------------------ play head

    Lv2PlayHead::Lv2PlayHead (const LV2_URID_Map& uridMap, double rate)
        : map (uridMap), sampleRate (rate)
    {
        // Every URI is mapped once here, so reading events only compares integers.
        const auto id = [this] (const char* uri) { return map.map (map.handle, uri); };
        atomObject = id (LV2_ATOM__Object);
        atomBlank = id (LV2_ATOM__Blank);
        atomInt = id (LV2_ATOM__Int);
        atomLong = id (LV2_ATOM__Long);
        atomFloat = id (LV2_ATOM__Float);
        atomDouble = id (LV2_ATOM__Double);
        timePosition = id (LV2_TIME__Position);
        timeFrame = id (LV2_TIME__frame);
        timeSpeed = id (LV2_TIME__speed);
        timeBar = id (LV2_TIME__bar);
        timeBeat = id (LV2_TIME__beat);
        timeBeatUnit = id (LV2_TIME__beatUnit);
        timeBeatsPerBar = id (LV2_TIME__beatsPerBar);
        timeBeatsPerMinute = id (LV2_TIME__beatsPerMinute);
    }

    // Accepts the four numeric atom types, only when the atom's size covers the body, and leaves
    // value untouched on any failure, so the caller's old field survives.
    bool Lv2PlayHead::number (const LV2_Atom* atom, double& value) const noexcept
    {
        if (atom == nullptr)
            return false;

        double read = 0.0;
        if (atom->type == atomInt && atom->size >= sizeof (int32_t))
            read = reinterpret_cast<const LV2_Atom_Int*> (atom)->body;
        else if (atom->type == atomLong && atom->size >= sizeof (int64_t))
            read = static_cast<double> (reinterpret_cast<const LV2_Atom_Long*> (atom)->body);
        else if (atom->type == atomFloat && atom->size >= sizeof (float))
            read = reinterpret_cast<const LV2_Atom_Float*> (atom)->body;
        else if (atom->type == atomDouble && atom->size >= sizeof (double))
            read = reinterpret_cast<const LV2_Atom_Double*> (atom)->body;
        else
            return false;

        // NaN or infinity would spread through frame, beat and the published position, so such
        // values count as absent.
        if (! std::isfinite (read))
            return false;

        value = read;
        return true;
    }

    void Lv2PlayHead::read (const LV2_Atom_Event& event) noexcept
    {
        if (event.body.type != atomObject && event.body.type != atomBlank)
            return;

        // Only objects whose otype is a time position are read; other events are ignored.
        const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&event.body);
        if (object->body.otype != timePosition)
            return;

        const LV2_Atom *frameAtom = nullptr, *speedAtom = nullptr, *barAtom = nullptr, *beatAtom = nullptr,
                       *beatUnitAtom = nullptr, *beatsPerBarAtom = nullptr, *bpmAtom = nullptr;
        // Keys missing from the object leave their pointer null, so number fails and the earlier
        // value is kept.
        lv2_atom_object_get (object, timeFrame, &frameAtom, timeSpeed, &speedAtom, timeBar, &barAtom,
                             timeBeat, &beatAtom, timeBeatUnit, &beatUnitAtom, timeBeatsPerBar, &beatsPerBarAtom,
                             timeBeatsPerMinute, &bpmAtom, 0);

        double value = 0.0;
        // Tempo and meter are taken only when positive; beatUnit is a divisor in publish.
        if (number (bpmAtom, value) && value > 0.0)
            beatsPerMinute = value;
        if (number (beatsPerBarAtom, value) && value > 0.0)
            beatsPerBar = value;
        if (number (beatUnitAtom, value) && value > 0.0)
            beatUnit = value;
        if (number (speedAtom, value))
            speed = value;
        if (number (beatAtom, value))
            beat = value;
        if (number (frameAtom, value))
            frame = static_cast<int64_t> (value);
        if (number (barAtom, value))
            position.setBarCount (static_cast<int64_t> (value));

        // Until the first position object arrives, getPosition reports nothing and advance does
        // nothing.
        known = true;
        publish();
    }

    void Lv2PlayHead::advance (uint32_t numSamples) noexcept
    {
        if (! known || speed == 0.0)
            return;

        // Example: speed 1, 512 samples at 48000 Hz and 120 BPM add 512 to frame and 512 / 48000 *
        // 120 / 60 = 0.0213 to beat.
        frame += static_cast<int64_t> (speed * numSamples);
        beat += speed * numSamples / sampleRate * beatsPerMinute / 60.0;
        publish();
    }

    void Lv2PlayHead::publish() noexcept
    {
        position.setBpm (beatsPerMinute);
        // Fractional meters are truncated to whole numbers here.
        position.setTimeSignature (TimeSignature { static_cast<int> (beatsPerBar), static_cast<int> (beatUnit) });
        position.setIsPlaying (speed != 0.0);
        position.setTimeInSamples (frame);
        position.setTimeInSeconds (static_cast<double> (frame) / sampleRate);
        // Quarter notes, from beats of the time signature's unit.
        position.setPpqPosition (beat * 4.0 / beatUnit);
    }

    juce::Optional<juce::AudioPlayHead::PositionInfo> Lv2PlayHead::getPosition() const
    {
        if (! known)
            return {};
        return position;
    }

    // ------------------------------------------------------------- instance

    Lv2Plugin::Lv2Plugin (double sampleRate, int maximumBlockSize, const LV2_URID_Map& uridMap)
        : map (uridMap),
          processor ([] {
              // The factory's result is taken over and cast to the concrete processor, whose
              // rawParamValues the control-port bridge needs.
              auto created = juce::createPluginFilterOfType (juce::AudioProcessor::wrapperType_LV2);
              return std::unique_ptr<BrisfoldAudioProcessor> (dynamic_cast<BrisfoldAudioProcessor*> (created.release()));
          }()),
          playHead (map, sampleRate)
    {
        midiEvent = map.map (map.handle, LV2_MIDI__MidiEvent);
        atomSequence = map.map (map.handle, LV2_ATOM__Sequence);
        atomString = map.map (map.handle, LV2_ATOM__String);
        stateKey = map.map (map.handle, stateKeyUri().toRawUTF8());

        // The bridge writes host port values into the processor's raw parameter values.
        controlPorts = std::make_unique<HostControlPorts> (*processor, processor->rawParamValues, sampleRate);

        // At least 1, so the slice in run is never 0 and its loop always advances.
        const int blockSize = juce::jmax (1, maximumBlockSize);
        processor->setPlayHead (&playHead);
        processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor->prepareToPlay (sampleRate, blockSize);

        // Allocated at full size once; renderSlice later shrinks it without reallocating.
        audio.setSize (2, blockSize);
        audio.clear();
        // Room for a storm of MIDI in one block, so that reading it never allocates.
        midi.ensureSize (8192);
    }

    Lv2Plugin::~Lv2Plugin()
    {
        // The bridge listens to the processor: it goes first.
        controlPorts.reset();
        // Resources are released before the processor is destroyed.
        processor->releaseResources();
        processor.reset();
    }

    void Lv2Plugin::connect (uint32_t port, void* data) noexcept
    {
        // Port numbers below numParams are parameter controls; unknown ports are ignored.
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
        // Host parameter changes are applied before any slice renders, so the whole block sees
        // them.
        controlPorts->applyHostChanges (numSamples);
        processor->setNonRealtime (freeWheeling != nullptr && *freeWheeling > 0.5f);

        // Hosts promise blocks no longer than announced; one that is longer
        // still plays, in pieces of the announced size.
        const auto slice = static_cast<uint32_t> (audio.getNumSamples());
        // Example: 1000 samples with a 512 slice render [0, 512) and then [512, 1000), 488
        // samples.
        for (uint32_t start = 0; start < numSamples; start += slice)
            renderSlice (start, juce::jmin (slice, numSamples - start));
    }

    // Collects the events of [from, to) with times relative to from; the MIDI buffer is cleared
    // even when no sequence is connected.
    void Lv2Plugin::readEvents (uint32_t from, uint32_t to) noexcept
    {
        midi.clear();
        if (events == nullptr || events->atom.type != atomSequence)
            return;

        // An event stamped before the block belongs to its first sample.
        const auto first = static_cast<int64_t> (from), end = static_cast<int64_t> (to);

        for (const auto* event = lv2_atom_sequence_begin (&events->body);
             ! lv2_atom_sequence_is_end (&events->body, events->atom.size, event);
             event = lv2_atom_sequence_next (event))
        {
            const auto frame = event->time.frames;
            // Events before a later slice were handled by an earlier slice; for the first slice
            // (first 0) they are kept and clamped to sample 0. Example: from 512, an event at
            // frame 600 lands on sample 88.
            if (frame >= end || (frame < first && first > 0))
                continue;

            // Time events are applied to the play head at once, so the whole slice sees the new
            // position, not just from its frame on.
            if (event->body.type == midiEvent)
                midi.addEvent (LV2_ATOM_BODY_CONST (&event->body), static_cast<int> (event->body.size),
                               static_cast<int> (juce::jmax (frame - first, int64_t (0))));
            else
                playHead.read (*event);
        }
    }

    void Lv2Plugin::renderSlice (uint32_t start, uint32_t numSamples) noexcept
    {
        readEvents (start, start + numSamples);

        // keepExisting and clearExtra off, avoidReallocating on: the size only drops within the
        // capacity set in the constructor.
        audio.setSize (2, static_cast<int> (numSamples), false, false, true);
        audio.clear();

        // With no enabled port connected, the processor runs normally.
        if (enabled == nullptr || *enabled > 0.5f)
            processor->processBlock (audio, midi);
        else
            processor->processBlockBypassed (audio, midi);

        // Advanced after processing, so the processor saw the position of the slice's start.
        playHead.advance (numSamples);

        // Each slice lands at its start offset in the host buffers; unconnected outputs are
        // skipped.
        for (int channel = 0; channel < 2; ++channel)
            if (outputs[channel] != nullptr)
                std::memcpy (outputs[channel] + start, audio.getReadPointer (channel), numSamples * sizeof (float));
    }

    LV2_State_Status Lv2Plugin::save (LV2_State_Store_Function store, LV2_State_Handle handle)
    {
        juce::MemoryBlock block;
        processor->getStateInformation (block);
        const auto text = block.toBase64Encoding();

        // The size includes the terminating zero; the value is marked plain data and portable.
        return static_cast<LV2_State_Status> (store (handle, stateKey, text.toRawUTF8(), text.getNumBytesAsUTF8() + 1,
                                                     atomString, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE));
    }

    LV2_State_Status Lv2Plugin::restore (LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle)
    {
        size_t size = 0;
        uint32_t type = 0, flags = 0;
        // The host fills size, type and flags; only data and type are checked.
        const auto* data = static_cast<const char*> (retrieve (handle, stateKey, &size, &type, &flags));

        if (data == nullptr)
            return LV2_STATE_ERR_NO_PROPERTY;
        if (type != atomString)
            return LV2_STATE_ERR_BAD_TYPE;

        // The text ends at its terminating zero or at the value's end.
        const auto length = static_cast<int> (strnlen (data, size));
        juce::MemoryBlock block;
        block.fromBase64Encoding (juce::String::fromUTF8 (data, length));
        processor->setStateInformation (block.getData(), static_cast<int> (block.getSize()));

        // The ports keep what the host holds; as they are now they must not
        // override the state just restored.
        controlPorts->takePortsAsSeen();
        return LV2_STATE_SUCCESS;
    }
}

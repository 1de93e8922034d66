/*
 * A small lilv host for end-to-end tests: one world per process, loaded from the built bundle's
 * parent directory and the system paths, a URI map shared by the instances, and instances that own
 * their audio, atom and control buffers. An instance is created with the map, unmap, options and
 * bounded-block-length features, connects its ports and activates at once. Each run first forges
 * that block's MIDI, and optionally a tempo, into the atom input. State is exchanged either as the
 * plug-in's base64 string under the key of its URI plus ":StateString", or as lilv Turtle that
 * keeps the control ports' values beside it.
 */
#include "Lv2Host.h"

#include "BlockEvents.h"

#include "formats/lv2/Lv2AtomUtilities.h"

#include <lv2/atom/forge.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/midi/midi.h>
#include <lv2/parameters/parameters.h>
#include <lv2/state/state.h>
#include <lv2/time/time.h>

#include <cstdlib>
#include <cstring>
#include <limits>

// ---------------------------------------------------------------- URI map

UridMap::UridMap()
{
    // The C callbacks get this map back as their handle, so the map must stay at one address while
    // any feature that points to it is in use.
    mapFeature.handle = this;
    mapFeature.map = [] (LV2_URID_Map_Handle handle, const char* uri) {
        return static_cast<UridMap*> (handle)->map (uri);
    };
    unmapFeature.handle = this;
    unmapFeature.unmap = [] (LV2_URID_Unmap_Handle handle, LV2_URID urid) {
        return static_cast<UridMap*> (handle)->unmap (urid);
    };
}

LV2_URID UridMap::map (const char* uri)
{
    const std::lock_guard<std::mutex> guard (lock);
    // Repeated URIs get their first ID; a new one gets the count after the push, so IDs start at 1
    // and 0 is never handed out.
    const auto found = ids.find (uri);
    if (found != ids.end())
        return found->second;

    // The unique_ptr keeps each string at one address as uris grows, so the pointers unmap returns
    // stay valid.
    uris.push_back (std::make_unique<std::string> (uri));
    const auto id = static_cast<LV2_URID> (uris.size());
    ids.emplace (*uris.back(), id);
    return id;
}

const char* UridMap::unmap (LV2_URID urid) const
{
    const std::lock_guard<std::mutex> guard (lock);
    // The inverse of map: URID 3 gives uris[2], and 0 or anything past the last ID gives nullptr.
    return urid >= 1 && urid <= uris.size() ? uris[urid - 1]->c_str() : nullptr;
}

// ---------------------------------------------------------------- world

Lv2World::Lv2World (const std::string& lv2Path)
{
    // lilv reads the search path from the environment, as every host does.
    setenv ("LV2_PATH", lv2Path.c_str(), 1);
    world = lilv_world_new();
    // Reads every bundle in the directories on LV2_PATH.
    lilv_world_load_all (world);
}

Lv2World::~Lv2World()
{
    lilv_world_free (world);
}

const LilvPlugin* Lv2World::find (const char* uri) const
{
    LilvNode* node = lilv_new_uri (world, uri);
    // nullptr when no loaded plug-in has this URI; the result belongs to the world.
    const LilvPlugin* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), node);
    lilv_node_free (node);
    return plugin;
}

Lv2World& builtBundleWorld (const juce::String& bundlePath)
{
    // A function-local static, so the first call's bundle path decides the search path for the
    // whole process. The parent directory is used because LV2_PATH lists directories that hold
    // bundles.
    static Lv2World world ((juce::File (bundlePath).getParentDirectory().getFullPathName()
                            + ":/usr/local/lib/lv2:/usr/lib/lv2").toStdString());
    return world;
}

// ---------------------------------------------------------------- instance

namespace
{
    bool portIs (LilvWorld* world, const LilvPlugin& plugin, const LilvPort* port, const char* classUri)
    {
        LilvNode* node = lilv_new_uri (world, classUri);
        const bool is = lilv_port_is_a (&plugin, port, node);
        lilv_node_free (node);
        return is;
    }

    // The store callback's handle: the map to turn keys back into URIs, the key wanted, and the
    // decoded block.
    struct CapturedState
    {
        UridMap* urids;
        std::string stateKey;
        juce::MemoryBlock block;
    };

    // The one value the retrieve callback offers, under the one key it answers.
    struct OfferedState
    {
        LV2_URID key;
        const void* value;
        size_t size;
        LV2_URID type;
    };
}

Lv2Instance::Lv2Instance (Lv2World& w, const LilvPlugin& p, double sampleRate, int blockSize, int eventBufferBytes)
    : world (w), plugin (p), rate (sampleRate), block (blockSize), blockLength (blockSize), sequenceSize (eventBufferBytes)
{
    auto& urids = world.urids;
    const auto intType = urids.map (LV2_ATOM__Int);
    auto option = [&] (const char* key, int32_t* value) {
        // Each option points at one of this object's fields, which the plug-in may read after
        // instantiation.
        options.push_back ({ LV2_OPTIONS_INSTANCE, 0, urids.map (key), sizeof (int32_t), intType, value });
    };
    // The maximum and the nominal block length both read the same field.
    option (LV2_BUF_SIZE__maxBlockLength, &blockLength);
    option (LV2_BUF_SIZE__nominalBlockLength, &blockLength);
    option (LV2_BUF_SIZE__sequenceSize, &sequenceSize);
    // The all-zero entry ends the options array.
    options.push_back ({ LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr });

    mapFeature = { LV2_URID__map, &urids.mapFeature };
    unmapFeature = { LV2_URID__unmap, &urids.unmapFeature };
    optionsFeature = { LV2_OPTIONS__options, options.data() };
    boundedFeature = { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    features = { &mapFeature, &unmapFeature, &optionsFeature, &boundedFeature, nullptr };

    for (auto& channel : audioOut)
        channel.resize (static_cast<size_t> (blockSize));
    // Sized in 64-bit words, which keeps the atom buffer 8-byte aligned; for example 8192 bytes
    // give 1024 words.
    atomIn.resize (static_cast<size_t> (sequenceSize) / sizeof (uint64_t));

    instance = lilv_plugin_instantiate (&plugin, sampleRate, features.data());
    // On failure no port is connected and the destructor does nothing.
    if (instance == nullptr)
        return;

    connectPorts();
    lilv_instance_activate (instance);
}

Lv2Instance::~Lv2Instance()
{
    if (instance == nullptr)
        return;

    lilv_instance_deactivate (instance);
    lilv_instance_free (instance);
}

std::string Lv2Instance::pluginUri() const
{
    return lilv_node_as_uri (lilv_plugin_get_uri (&plugin));
}

void Lv2Instance::connectPorts()
{
    auto* w = world.world;
    int audioIndex = 0;

    for (uint32_t i = 0; i < lilv_plugin_get_num_ports (&plugin); ++i)
    {
        const auto* port = lilv_plugin_get_port_by_index (&plugin, i);
        const bool input = portIs (w, plugin, port, LV2_CORE__InputPort);
        void* data = nullptr;

        // Only the first two audio outputs get buffers; every other port is connected to nullptr.
        if (portIs (w, plugin, port, LV2_CORE__AudioPort) && ! input && audioIndex < 2)
            data = audioOut[audioIndex++].data();
        else if (portIs (w, plugin, port, LV2_ATOM__AtomPort) && input)
            data = atomIn.data();
        else if (portIs (w, plugin, port, LV2_CORE__ControlPort) && input)
        {
            // Each control starts at its default, as hosts start them.
            LilvNode* defaultValue = nullptr;
            lilv_port_get_range (&plugin, port, &defaultValue, nullptr, nullptr);
            const std::string symbol = lilv_node_as_string (lilv_port_get_symbol (&plugin, port));
            // The plug-in reads this control straight from its map entry, so a setParameter call
            // takes effect at the next run.
            controls[symbol] = defaultValue != nullptr ? lilv_node_as_float (defaultValue) : 0.0f;
            lilv_node_free (defaultValue);
            data = &controls[symbol];
        }

        lilv_instance_connect_port (instance, i, data);
    }
}

float* Lv2Instance::controlPort (const std::string& symbol)
{
    const auto found = controls.find (symbol);
    // nullptr for an unknown symbol; setParameter then ignores the write.
    return found != controls.end() ? &found->second : nullptr;
}

void Lv2Instance::setParameter (const juce::String& id, float value)
{
    if (auto* port = controlPort (id.toStdString()))
        *port = value;
}

juce::String Lv2Instance::portSymbol (uint32_t index) const
{
    const auto* port = lilv_plugin_get_port_by_index (&plugin, index);
    // An empty string for an index past the last port.
    return port != nullptr ? juce::String (lilv_node_as_string (lilv_port_get_symbol (&plugin, port))) : juce::String();
}

float Lv2Instance::parameter (const juce::String& id) const
{
    const auto found = controls.find (id.toStdString());
    // NaN for an unknown id, and NaN compares unequal to every value.
    return found != controls.end() ? found->second : std::numeric_limits<float>::quiet_NaN();
}

// Forges one sequence of MIDI events at their sample positions. The tempo object goes in before
// the first event at or after its frame, or at the end: with tempo at frame 100 and events at 50
// and 200, the order is 50, tempo, 200.
void Lv2Instance::writeInputEvents (const juce::MidiBuffer& events, const Tempo* tempo)
{
    auto& urids = world.urids;
    LV2_Atom_Forge forge;
    lv2_atom_forge_init (&forge, &urids.mapFeature);
    lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (atomIn.data()), atomIn.size() * sizeof (uint64_t));

    LV2_Atom_Forge_Frame sequence;
    lv2_atom_forge_sequence_head (&forge, &sequence, 0);

    const auto midiType = urids.map (LV2_MIDI__MidiEvent);
    bool tempoWritten = tempo == nullptr;
    const auto writeTempo = [&] {
        // The transport rolling at this tempo from here on.
        LV2_Atom_Forge_Frame object;
        lv2_atom_forge_frame_time (&forge, tempo->frame);
        lv2_atom_forge_object (&forge, &object, 0, urids.map (LV2_TIME__Position));
        lv2_atom_forge_key (&forge, urids.map (LV2_TIME__speed));
        lv2_atom_forge_float (&forge, 1.0f);
        lv2_atom_forge_key (&forge, urids.map (LV2_TIME__beatsPerMinute));
        lv2_atom_forge_float (&forge, tempo->beatsPerMinute);
        lv2_atom_forge_pop (&forge, &object);
        tempoWritten = true;
    };

    for (const auto metadata : events)
    {
        if (! tempoWritten && tempo->frame <= metadata.samplePosition)
            writeTempo();
        lv2_atom_forge_frame_time (&forge, metadata.samplePosition);
        lv2_atom_forge_atom (&forge, static_cast<uint32_t> (metadata.numBytes), midiType);
        lv2_atom_forge_write (&forge, metadata.data, static_cast<uint32_t> (metadata.numBytes));
    }
    if (! tempoWritten)
        writeTempo();

    lv2_atom_forge_pop (&forge, &sequence);
}

void Lv2Instance::render (const juce::MidiMessageSequence& midi, juce::AudioBuffer<float>& out)
{
    juce::MidiBuffer events;
    int nextEvent = 0;

    // Splits the output into blocks of the block size, the last one shorter: 1000 samples in
    // blocks of 256 give 256, 256, 256 and 232. nextEvent carries across blocks.
    for (int start = 0; start < out.getNumSamples(); start += block)
    {
        const int n = juce::jmin (block, out.getNumSamples() - start);
        collectBlockEvents (midi, nextEvent, start, n, rate, events);
        writeInputEvents (events);
        lilv_instance_run (instance, static_cast<uint32_t> (n));

        // Output channels past the second copy the second channel.
        for (int ch = 0; ch < out.getNumChannels(); ++ch)
            out.copyFrom (ch, start, audioOut[juce::jmin (ch, 1)].data(), n);
    }
}

void Lv2Instance::run (int numSamples, const juce::MidiBuffer& events, const Tempo* tempo)
{
    // numSamples must not exceed the block size, since the audio buffers are only that long; the
    // output stays in the instance's buffers.
    writeInputEvents (events, tempo);
    lilv_instance_run (instance, static_cast<uint32_t> (numSamples));
}

const float* Lv2Instance::output (int channel) const
{
    return audioOut[juce::jlimit (0, 1, channel)].data();
}

void Lv2Instance::activate (bool on)
{
    on ? lilv_instance_activate (instance) : lilv_instance_deactivate (instance);
}

void Lv2Instance::renderSilence (int numSamples)
{
    juce::AudioBuffer<float> out (2, numSamples);
    // A stereo buffer with no MIDI, rendered block by block.
    render ({}, out);
}

juce::MemoryBlock Lv2Instance::stateBlock()
{
    const auto* state = static_cast<const LV2_State_Interface*> (
        lilv_instance_get_extension_data (instance, LV2_STATE__interface));
    if (state == nullptr)
        return {};

    // The only key whose value is kept; the plug-in stores its state as base64 text under it.
    CapturedState captured { &world.urids, pluginUri() + ":StateString", {} };
    auto store = [] (LV2_State_Handle handle, uint32_t key, const void* value, size_t size, uint32_t, uint32_t) {
        auto& c = *static_cast<CapturedState*> (handle);
        if (c.stateKey == c.urids->unmap (key))
            c.block.fromBase64Encoding (juce::String::fromUTF8 (static_cast<const char*> (value), static_cast<int> (size)));
        return LV2_STATE_SUCCESS;
    };

    // The same POD and portable flags that the saved state's retrieve callback reports back.
    state->save (lilv_instance_get_handle (instance), store, &captured, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features.data());
    return captured.block;
}

int Lv2Instance::restoreStateValue (const void* value, size_t size, LV2_URID type)
{
    const auto* state = static_cast<const LV2_State_Interface*> (
        lilv_instance_get_extension_data (instance, LV2_STATE__interface));
    if (state == nullptr)
        return LV2_STATE_ERR_UNKNOWN;

    // The key is mapped exactly as stateBlock unmaps it, so a block saved there can be restored
    // here.
    OfferedState offered { world.urids.map ((pluginUri() + ":StateString").c_str()), value, size, type };
    auto retrieve = [] (LV2_State_Handle handle, uint32_t key, size_t* sizeOut, uint32_t* typeOut, uint32_t* flags) -> const void* {
        const auto& o = *static_cast<const OfferedState*> (handle);
        if (key != o.key)
            return nullptr;
        *sizeOut = o.size;
        *typeOut = o.type;
        *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
        return o.value;
    };

    // Returns the plug-in's status, where 0 is LV2_STATE_SUCCESS.
    return state->restore (lilv_instance_get_handle (instance), retrieve, &offered, 0, features.data());
}

int Lv2Instance::restoreStateBlock (const juce::MemoryBlock& stateBlock)
{
    const auto text = stateBlock.toBase64Encoding().toStdString();
    // The size counts the terminating nul, as the body of an atom String does.
    return restoreStateValue (text.c_str(), text.size() + 1, world.urids.map (LV2_ATOM__String));
}

std::string Lv2Instance::saveHostState()
{
    // The host keeps the control ports' values beside the plug-in's state.
    auto portValue = [] (const char* symbol, void* self, uint32_t* size, uint32_t* type) -> const void* {
        // lilv asks for each control port by symbol; unknown symbols give size 0 and nullptr.
        auto& host = *static_cast<Lv2Instance*> (self);
        const auto* port = host.controlPort (symbol);
        *size = port != nullptr ? sizeof (float) : 0;
        *type = port != nullptr ? host.world.urids.map (LV2_ATOM__Float) : 0;
        return port;
    };

    // The null arguments leave out the file directories, which is enough for a state of plain
    // values.
    LilvState* state = lilv_state_new_from_instance (&plugin, instance, &world.urids.mapFeature,
                                                     nullptr, nullptr, nullptr, nullptr,
                                                     portValue, this, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE,
                                                     features.data());
    if (state == nullptr)
        return {};

    char* text = lilv_state_to_string (world.world, &world.urids.mapFeature, &world.urids.unmapFeature,
                                       state, "urn:velmora-test:state", nullptr);
    std::string turtle = text != nullptr ? text : "";
    lilv_free (text);
    lilv_state_free (state);
    return turtle;
}

bool Lv2Instance::restoreHostState (const std::string& turtle, bool portsFirst)
{
    LilvState* state = lilv_state_new_from_string (world.world, &world.urids.mapFeature, turtle.c_str());
    if (state == nullptr)
        return false;

    LilvSetPortValueFunc setPort = [] (const char* symbol, void* self, const void* value, uint32_t size, uint32_t type) {
        // Takes only 32-bit float values, the type saveHostState wrote, and ignores any other size
        // or type.
        auto& host = *static_cast<Lv2Instance*> (self);
        if (auto* port = host.controlPort (symbol); port != nullptr && size == sizeof (float)
                                                    && type == host.world.urids.map (LV2_ATOM__Float))
            std::memcpy (port, value, sizeof (float));
    };

    // lilv hands the plug-in its state first; the ports are then set or
    // were set before, as the host chooses.
    if (portsFirst)
        lilv_state_emit_port_values (state, setPort, this);
    // When the ports came first, no port callback is passed, so the restore does not write them a
    // second time.
    lilv_state_restore (state, instance, portsFirst ? nullptr : setPort, this, 0, features.data());
    lilv_state_free (state);
    return true;
}

// Loads the built LV2 bundle through lilv as a host does (from LV2_PATH) and
// holds it against the VST3 bundle, loaded through the framework's VST3
// hosting: the declared instrument and parameters, the sound of a phrase,
// the state, and bad input from the host.

#include "../ScratchFolder.h"
#include "Lv2Host.h"
#include "PluginHost.h"

#include "engine/ParamInfo.h"

#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/midi/midi.h>
#include <lv2/port-groups/port-groups.h>
#include <lv2/ui/ui.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <set>
#include <string>

namespace
{
    // Every comparison with the VST3 build loads this bundle through PluginHost. Its path, like
    // the LV2 URI and the bundle and preset folders below, is fixed by the build as a macro.
    const juce::File vst3Bundle { juce::String (VELMORA_VST3_BUNDLE) };
    constexpr const char* pluginUri = VELMORA_LV2_URI;

    // The build's LV2 folder, where the bundle lies as in ~/.lv2.
    juce::String lv2Folder() { return juce::File (juce::String (VELMORA_LV2_BUNDLE)).getParentDirectory().getFullPathName(); }

    // What a host searches: the build's folder in place of the user's,
    // then the system's, where the LV2 specifications (plug-in classes) lie.
    std::string lv2Path (const juce::String& folder) { return (folder + ":/usr/local/lib/lv2:/usr/lib/lv2").toStdString(); }

    // One world per process, as in a host.
    Lv2World& world()
    {
        // The world is built on the first call and lives until the process ends, so lv2Path is
        // evaluated once. Every test and every Lv2Instance made from world() share it. A test that
        // needs another search path, like the bundle-copy test at the end, builds its own Lv2World
        // instead.
        static Lv2World w (lv2Path (lv2Folder()));
        return w;
    }

    // Looked up by URI in the shared world on each call. Lv2Bundle::SetUp asserts that the result
    // is non-null, so the test bodies may dereference it.
    const LilvPlugin* plugin() { return world().find (pluginUri); }

    // The first value of subject's property, or an empty node.
    struct Value
    {
        // Owned by this object and freed in its destructor. Value is meant to be used only as a
        // temporary, because a copy would free the same node twice.
        LilvNode* node;
        // Makes temporary URI nodes for the subject and the property and asks for any object of
        // that pair. Only the answer is kept, and the two temporaries are freed at once.
        Value (const std::string& subject, const char* property)
        {
            auto* w = world().world;
            LilvNode* s = lilv_new_uri (w, subject.c_str());
            LilvNode* p = lilv_new_uri (w, property);
            // A null object pattern matches any object. lilv_world_get gives the first match, or
            // null when the world holds none.
            node = lilv_world_get (w, s, p, nullptr);
            lilv_node_free (s);
            lilv_node_free (p);
        }
        ~Value() { lilv_node_free (node); }
        // An empty string stands for "not found", so a missing property fails a comparison with
        // expected text instead of crashing.
        std::string text() const { return node != nullptr ? lilv_node_as_string (node) : ""; }
        // A missing value gives NaN, so an equality check against any number fails rather than
        // matching zero.
        float number() const { return node != nullptr ? lilv_node_as_float (node) : std::numeric_limits<float>::quiet_NaN(); }
    };

    // The plug-in's own block inside the VST3 host's state: the component
    // state without the wrapper's data after it.
    juce::MemoryBlock pluginBlockIn (const juce::MemoryBlock& vst3HostState, bool withWrapperData = false)
    {
        // The VST3 host saves its state as the framework's binary XML, with the component's bytes
        // base64-encoded in an IComponent element.
        const auto xml = juce::AudioProcessor::getXmlFromBinary (vst3HostState.getData(), static_cast<int> (vst3HostState.getSize()));
        juce::MemoryBlock component;
        // Not XML, or XML without IComponent, gives an empty block. The tests that use the result
        // then fail on comparison rather than here.
        if (xml == nullptr || xml->getChildByName ("IComponent") == nullptr)
            return component;
        component.fromBase64Encoding (xml->getChildByName ("IComponent")->getAllSubText());
        // The first 8 bytes are the header read below. A block shorter than that is returned as it
        // is.
        if (withWrapperData || component.getSize() < 8)
            return component;

        // The plug-in's block is the framework's binary XML: four identifying bytes, then the text
        // length as a 32-bit little-endian number at bytes 4 to 7, then the text and a terminating
        // zero byte.
        const auto textLength = juce::ByteOrder::littleEndianInt (static_cast<const char*> (component.getData()) + 4);
        // Header, text and terminator take textLength + 9 bytes. For text of 100 bytes, the first
        // 109 bytes are kept, and the wrapper's data after them is dropped. jmin keeps the copy
        // inside the component when it claims more than it holds.
        return juce::MemoryBlock (component.getData(), juce::jmin (component.getSize(), static_cast<size_t> (textLength) + 9));
    }

    // Reads a factory preset and turns it into the same binary form the plug-in saves as state.
    juce::MemoryBlock presetBlock (const char* relativePath)
    {
        const juce::File presets { juce::String (VELMORA_FACTORY_PRESETS) };
        const auto xml = juce::parseXML (presets.getChildFile (relativePath));
        juce::MemoryBlock block;
        // An unreadable or missing file leaves the block empty. The tests assert non-emptiness or
        // a zero restore status, so this shows up there.
        if (xml != nullptr)
            juce::AudioProcessor::copyXmlToBinary (*xml, block);
        return block;
    }

    // A preset as an LV2 host loads one: its values on the control ports and
    // the plug-in's state. Returns the state interface's status.
    int loadPreset (Lv2Instance& lv2, const juce::MemoryBlock& block)
    {
        // Each PARAM child's value goes onto its control port first, and the whole block is
        // restored afterwards, in the order a host applies an LV2 preset.
        if (const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), static_cast<int> (block.getSize())))
            for (const auto* param : xml->getChildWithTagNameIterator ("PARAM"))
                lv2.setParameter (param->getStringAttribute ("id"), static_cast<float> (param->getDoubleAttribute ("value")));
        // The tests treat 0 as success.
        return lv2.restoreStateBlock (block);
    }

    // A legal value of each row that differs from its default.
    float automatedValue (int row)
    {
        // Used for both builds. The VST3 side receives it as text, the LV2 side as a float, so
        // both end up automated to the same value.
        const auto& info = paramInfos[row];
        // Tries 70 % of the range, then 20 %, each snapped to the parameter's step. Take a range
        // of 0 to 10 with step 1 and default 7: 0.7 gives 7, which is the default, so 0.2 gives 2.
        for (const double fraction : { 0.7, 0.2 })
        {
            double v = info.minValue + fraction * (info.maxValue - info.minValue);
            if (info.interval > 0.0)
                v = info.minValue + std::round ((v - info.minValue) / info.interval) * info.interval;
            if (v != info.defaultValue)
                return static_cast<float> (v);
        }
        // Reached only when both tries land on the default.
        return static_cast<float> (info.maxValue);
    }

    juce::AudioBuffer<float> renderLv2 (Lv2Instance& lv2, const juce::MidiMessageSequence& midi, double seconds, double rate)
    {
        // The length is truncated to whole samples: 0.05 s at 44100 Hz gives 2205 samples.
        // Lv2Instance::render fills the whole buffer.
        juce::AudioBuffer<float> audio (2, static_cast<int> (seconds * rate));
        lv2.render (midi, audio);
        return audio;
    }

    juce::MidiMessageSequence chord()
    {
        juce::MidiMessageSequence midi;
        // Three notes, all struck at 0 s and released at 0.3 s.
        for (int key : { 48, 55, 64 })
        {
            midi.addEvent (juce::MidiMessage::noteOn (1, key, static_cast<juce::uint8> (100)), 0.0);
            midi.addEvent (juce::MidiMessage::noteOff (1, key), 0.3);
        }
        // The events were added as alternating on/off pairs, so sorting moves all three note-ons
        // ahead of the note-offs.
        midi.sort();
        return midi;
    }

    // Exact equality of every bit, with no tolerance. A 0 and a -0 differ here, while two NaNs
    // with the same bits compare equal.
    bool sameSamples (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
            return false;
        for (int ch = 0; ch < a.getNumChannels(); ++ch)
            if (std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), sizeof (float) * static_cast<size_t> (a.getNumSamples())) != 0)
                return false;
        return true;
    }

    bool allFinite (const juce::AudioBuffer<float>& audio)
    {
        for (int ch = 0; ch < audio.getNumChannels(); ++ch)
            for (int i = 0; i < audio.getNumSamples(); ++i)
                if (! std::isfinite (audio.getSample (ch, i)))
                    return false;
        return true;
    }

    struct Lv2Bundle : testing::Test
    {
        // An ASSERT in SetUp stops the test before its body runs. The message names the URI and
        // the folder that was searched.
        void SetUp() override { ASSERT_NE (plugin(), nullptr) << pluginUri << " not found on " << lv2Folder(); }
    };
}

TEST_F (Lv2Bundle, HostFindsTheInstrumentAsDeclared)
{
    auto* w = world().world;
    const auto& p = *plugin();
    // Asks lilv whether the plug-in's description is complete enough to load.
    EXPECT_TRUE (lilv_plugin_verify (&p));

    // The name and author nodes belong to the caller and are freed below. The class URI further
    // down belongs to lilv and is not freed.
    LilvNode* name = lilv_plugin_get_name (&p);
    LilvNode* author = lilv_plugin_get_author_name (&p);
    EXPECT_STREQ (lilv_node_as_string (name), "velmora key");
    ASSERT_NE (author, nullptr);
    EXPECT_STREQ (lilv_node_as_string (author), "Kestrune");
    LilvNode* homepage = lilv_plugin_get_author_homepage (&p);
    ASSERT_NE (homepage, nullptr);
    EXPECT_STREQ (lilv_node_as_uri (homepage), "https://www.kestrune.com");
    lilv_node_free (homepage);
    lilv_node_free (name);
    lilv_node_free (author);
    EXPECT_STREQ (lilv_node_as_uri (lilv_plugin_class_get_uri (lilv_plugin_get_class (&p))), LV2_CORE__InstrumentPlugin);

    // These URI nodes are used for class and property queries and are all freed in the loop at the
    // end of the test.
    LilvNode* audioPort = lilv_new_uri (w, LV2_CORE__AudioPort);
    LilvNode* atomPort = lilv_new_uri (w, LV2_ATOM__AtomPort);
    LilvNode* input = lilv_new_uri (w, LV2_CORE__InputPort);
    LilvNode* output = lilv_new_uri (w, LV2_CORE__OutputPort);
    LilvNode* midiEvent = lilv_new_uri (w, LV2_MIDI__MidiEvent);
    LilvNode* group = lilv_new_uri (w, LV2_PORT_GROUPS__group);

    // An instrument with no audio input and a stereo output.
    EXPECT_EQ (lilv_plugin_get_num_ports_of_class (&p, audioPort, input, nullptr), 0u);
    EXPECT_EQ (lilv_plugin_get_num_ports_of_class (&p, audioPort, output, nullptr), 2u);

    // Counts the atom input ports that accept MIDI events. Exactly one is expected.
    int midiInputs = 0;
    for (uint32_t i = 0; i < lilv_plugin_get_num_ports (&p); ++i)
    {
        const auto* port = lilv_plugin_get_port_by_index (&p, i);
        if (lilv_port_is_a (&p, port, atomPort) && lilv_port_is_a (&p, port, input) && lilv_port_supports_event (&p, port, midiEvent))
            ++midiInputs;

        // Each audio port must belong to exactly one port group, and that group's name must be
        // "Output".
        if (lilv_port_is_a (&p, port, audioPort))
        {
            LilvNodes* groups = lilv_port_get_value (&p, port, group);
            ASSERT_EQ (lilv_nodes_size (groups), 1u);
            EXPECT_EQ (Value (lilv_node_as_uri (lilv_nodes_get_first (groups)), LV2_CORE__name).text(), "Output");
            lilv_nodes_free (groups);
        }
    }
    EXPECT_EQ (midiInputs, 1);

    // What a host must give: nothing beyond what every LV2 host has.
    LilvNodes* required = lilv_plugin_get_required_features (&p);
    std::set<std::string> requiredUris;
    LILV_FOREACH (nodes, i, required)
        requiredUris.insert (lilv_node_as_uri (lilv_nodes_get (required, i)));
    lilv_nodes_free (required);
    // Compared as std::set, so the order in which lilv lists the features does not matter, but any
    // extra or missing feature fails.
    EXPECT_EQ (requiredUris, (std::set<std::string> { LV2_URID__map, "http://lv2plug.in/ns/ext/options#options",
                                                      "http://lv2plug.in/ns/ext/buf-size#boundedBlockLength" }));

    // The editor, for X11 hosts.
    LilvUIs* uis = lilv_plugin_get_uis (&p);
    LilvNode* x11 = lilv_new_uri (w, LV2_UI__X11UI);
    int x11Uis = 0;
    LILV_FOREACH (uis, i, uis)
        x11Uis += lilv_ui_is_a (lilv_uis_get (uis, i), x11) ? 1 : 0;
    // Exactly one UI of the X11 class is expected among all the UIs the plug-in offers.
    EXPECT_EQ (x11Uis, 1);
    lilv_node_free (x11);
    lilv_uis_free (uis);

    for (auto* node : { audioPort, atomPort, input, output, midiEvent, group })
        lilv_node_free (node);
}

TEST_F (Lv2Bundle, DeclaresTheParametersAsControlPortsInTableOrderWithTheVst3Names)
{
    PluginHost vst3 (vst3Bundle, 48000.0, 512);
    ASSERT_TRUE (vst3.isLoaded()) << vst3.error();
    const auto& p = *plugin();

    // Owns a URI node for the scope of the test, so the many early-returning ASSERTs below free it
    // too.
    struct Uri
    {
        LilvNode* node;
        explicit Uri (const char* uri) : node (lilv_new_uri (world().world, uri)) {}
        ~Uri() { lilv_node_free (node); }
    };
    const Uri control (LV2_CORE__ControlPort), input (LV2_CORE__InputPort), toggled (LV2_CORE__toggled),
              integer (LV2_CORE__integer), enumeration (LV2_CORE__enumeration), group (LV2_PORT_GROUPS__group),
              unit ("http://lv2plug.in/ns/extensions/units#unit"), notOnGui ("http://lv2plug.in/ns/ext/port-props#notOnGUI");

    // The parameters, and the host's freewheel and bypass switches hidden
    // from its controls.
    EXPECT_EQ (lilv_plugin_get_num_ports_of_class (&p, control.node, input.node, nullptr), static_cast<uint32_t> (numParams + 2));

    // The unit of each row whose value has one (custom units by their symbol).
    const std::map<std::string, std::string> units {
        { "envms", "ms" }, { "rate", "hz" }, { "attack", "s" }, { "decay", "s" }, { "release", "s" },
        { "fmit", "mult" }, { "squeezeit", "mult" },
    };
    // The module each switch called "active" shows under.
    const std::map<std::string, std::string> activeSwitchModules { { "bp1", "Octaver" }, { "bp2", "Delay" }, { "bp3", "Flanger" } };

    // Port index and table row are the same number, so this also checks that the ports come in
    // table order.
    for (int row = 0; row < numParams; ++row)
    {
        const auto& info = paramInfos[row];
        SCOPED_TRACE (info.id);
        const auto* port = lilv_plugin_get_port_by_index (&p, static_cast<uint32_t> (row));
        ASSERT_NE (port, nullptr);
        EXPECT_TRUE (lilv_port_is_a (&p, port, control.node) && lilv_port_is_a (&p, port, input.node));
        EXPECT_STREQ (lilv_node_as_string (lilv_port_get_symbol (&p, port)), info.id);
        LilvNode* name = lilv_port_get_name (&p, port);
        EXPECT_STREQ (lilv_node_as_string (name), info.name);
        lilv_node_free (name);
        // 124 is the longest name asked of the VST3 parameter, so a longer table name would be cut
        // and fail this check.
        EXPECT_EQ (vst3.plugin().getParameters()[row]->getName (124), juce::String (info.name));
        EXPECT_FALSE (lilv_port_has_property (&p, port, notOnGui.node));

        LilvNode *defaultValue = nullptr, *minimum = nullptr, *maximum = nullptr;
        lilv_port_get_range (&p, port, &defaultValue, &minimum, &maximum);
        // The table's doubles are cast to float, because lilv gives the range as floats.
        EXPECT_EQ (lilv_node_as_float (minimum), static_cast<float> (info.minValue));
        EXPECT_EQ (lilv_node_as_float (maximum), static_cast<float> (info.maxValue));
        EXPECT_EQ (lilv_node_as_float (defaultValue), static_cast<float> (info.defaultValue));
        for (auto* node : { defaultValue, minimum, maximum })
            lilv_node_free (node);

        // Only switches are toggled. Integer marks every non-switch whose step is 1 or more, and
        // only the pitch row is an enumeration.
        const bool isSwitch = info.kind == toggleSwitch;
        EXPECT_EQ (lilv_port_has_property (&p, port, toggled.node), isSwitch);
        EXPECT_EQ (lilv_port_has_property (&p, port, integer.node), ! isSwitch && info.interval >= 1.0);
        EXPECT_EQ (lilv_port_has_property (&p, port, enumeration.node), row == ParamIndex::pitch);

        LilvNodes* groups = lilv_port_get_value (&p, port, group.node);
        ASSERT_EQ (lilv_nodes_size (groups), 1u);
        const auto groupName = Value (lilv_node_as_uri (lilv_nodes_get_first (groups)), LV2_CORE__name).text();
        lilv_nodes_free (groups);
        // The three switches all called "active" are told apart by their group and by an rdfs
        // comment naming the module.
        if (const auto module = activeSwitchModules.find (info.id); module != activeSwitchModules.end())
        {
            EXPECT_EQ (groupName, module->second);
            LilvNode* commentProperty = lilv_new_uri (world().world, "http://www.w3.org/2000/01/rdf-schema#comment");
            LilvNodes* comments = lilv_port_get_value (&p, port, commentProperty);
            ASSERT_EQ (lilv_nodes_size (comments), 1u);
            EXPECT_EQ (std::string (lilv_node_as_string (lilv_nodes_get_first (comments))), module->second + " on or off");
            lilv_nodes_free (comments);
            lilv_node_free (commentProperty);
        }

        LilvNodes* portUnits = lilv_port_get_value (&p, port, unit.node);
        const auto expectedUnit = units.find (info.id);
        // A row outside the map must declare no unit at all.
        ASSERT_EQ (lilv_nodes_size (portUnits), expectedUnit != units.end() ? 1u : 0u);
        if (expectedUnit != units.end())
        {
            const std::string uri = lilv_node_as_uri (lilv_nodes_get_first (portUnits));
            const auto symbol = Value (uri, "http://lv2plug.in/ns/extensions/units#symbol").text();
            // A standard unit is accepted by its URI. A custom unit is accepted by the symbol the
            // world gives for its URI.
            EXPECT_TRUE (uri == "http://lv2plug.in/ns/extensions/units#" + expectedUnit->second || symbol == expectedUnit->second) << uri;
        }
        lilv_nodes_free (portUnits);
    }

    // The steps of the modulator's ratio are named as the VST3 build names them.
    const auto* pitchPort = lilv_plugin_get_port_by_index (&p, ParamIndex::pitch);
    // The scale points come back in lilv's order. Each one is checked alone, so that order does
    // not matter.
    LilvScalePoints* points = lilv_port_get_scale_points (&p, pitchPort);
    auto* pitch = vst3.plugin().getParameters()[ParamIndex::pitch];
    const auto& pitchInfo = paramInfos[ParamIndex::pitch];
    EXPECT_EQ (lilv_scale_points_size (points), 13u);
    LILV_FOREACH (scale_points, i, points)
    {
        const auto* point = lilv_scale_points_get (points, i);
        const float value = lilv_node_as_float (lilv_scale_point_get_value (point));
        // The VST3 getText takes a normalised value. A point a quarter of the way from minValue to
        // maxValue gives 0.25.
        const auto normalised = static_cast<float> ((value - pitchInfo.minValue) / (pitchInfo.maxValue - pitchInfo.minValue));
        EXPECT_EQ (juce::String (lilv_node_as_string (lilv_scale_point_get_label (point))), pitch->getText (normalised, 124)) << value;
    }
    lilv_scale_points_free (points);
}

TEST_F (Lv2Bundle, DescribesItselfAndOffersNoPresetThatDoesNothing)
{
    const auto& p = *plugin();
    auto* w = world().world;

    LilvNode* email = lilv_plugin_get_author_email (&p);
    // The message is built only when the expectation fails, that is, only when email is non-null.
    EXPECT_EQ (email, nullptr) << lilv_node_as_string (email);
    lilv_node_free (email);

    // Asked of the world directly: lilv has read the plug-in's files by now
    // (for the e-mail) or reads them here.
    LilvNode* subject = lilv_new_uri (w, pluginUri);
    // lilv returns a negative number when it cannot load the resource's files.
    ASSERT_GE (lilv_world_load_resource (w, subject), 0);
    lilv_node_free (subject);
    const auto description = Value (pluginUri, "http://usefulinc.com/ns/doap#description").text();
    // The description must say more than the plug-in's name and fit on one line.
    EXPECT_GT (description.size(), std::string ("velmora key").size());
    EXPECT_EQ (description.find ('\n'), std::string::npos);
    EXPECT_EQ (Value (pluginUri, "http://usefulinc.com/ns/doap#homepage").text(), "https://www.kestrune.com/velmora-key");

    LilvNode* preset = lilv_new_uri (w, "http://lv2plug.in/ns/ext/presets#Preset");
    // Any preset resource related to the plug-in would be offered to hosts. None is expected.
    LilvNodes* presets = lilv_plugin_get_related (&p, preset);
    EXPECT_EQ (lilv_nodes_size (presets), 0u);
    lilv_nodes_free (presets);
    lilv_node_free (preset);
}

// A phrase that sounds the same on every run: each of the eight voices plays
// one note (a voice's first note has a fixed place in the stereo image; later
// ones are placed at random), under a mod-wheel swell, with no noise and no
// reverb (whose room is drawn at random too).
juce::MidiMessageSequence repeatablePhrase()
{
    juce::MidiMessageSequence midi;
    // Eight keys, one per voice, so each voice plays only its first note and has a fixed place in
    // the stereo image.
    const int keys[] = { 45, 52, 57, 60, 64, 67, 71, 76 };
    for (int i = 0; i < 8; ++i)
    {
        // Note i starts at 0.25 * i seconds with velocity 60 + 8 * i, so the velocities run from
        // 60 to 116. All the notes end at 2.5 s.
        midi.addEvent (juce::MidiMessage::noteOn (1, keys[i], static_cast<juce::uint8> (60 + 8 * i)), 0.25 * i);
        midi.addEvent (juce::MidiMessage::noteOff (1, keys[i]), 2.5);
    }
    for (int step = 0; step <= 16; ++step)
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, step * 127 / 16), 0.5 + step * 0.1);
    midi.sort();
    // Links each note-on to its note-off within the sorted sequence.
    midi.updateMatchedPairs();
    return midi;
}

TEST_F (Lv2Bundle, PlaysThePhraseAsTheVst3BuildDoes)
{
    const auto tinePiano = presetBlock ("Keys/Tine Piano.xml");
    ASSERT_FALSE (tinePiano.isEmpty());
    const auto phrase = repeatablePhrase();
    // The last event is at 2.5 s, so 4 s are rendered, leaving 1.5 s for the release and the delay
    // tail.
    const double seconds = phrase.getEndTime() + 1.5;
    // Delay time 500 with the delay switched on, and noise and reverb off because both draw at
    // random.
    const std::pair<const char*, float> settings[] { { "time", 500.0f }, { "bp2", 1.0f }, { "noise", 0.0f }, { "reverb", 0.0f } };

    struct Setting { double rate; int block; };
    // The odd block sizes 97 and 1021 put the note and controller times at different places inside
    // blocks. At 48000 Hz, 0.25 s is 12000 samples, which is not a whole number of 97-sample
    // blocks.
    for (const auto setting : { Setting { 44100.0, 441 }, Setting { 48000.0, 97 }, Setting { 48000.0, 1021 } })
    {
        SCOPED_TRACE (testing::Message() << setting.rate << " Hz, blocks of " << setting.block);

        PluginHost vst3 (vst3Bundle, setting.rate, setting.block);
        ASSERT_TRUE (vst3.isLoaded()) << vst3.error();
        ASSERT_TRUE (vst3.restoreState (tinePiano));
        for (const auto& [id, value] : settings)
            ASSERT_TRUE (vst3.setParameterFromText (id, juce::String (value)));
        juce::AudioBuffer<float> expected (2, static_cast<int> (seconds * setting.rate));
        vst3.render (phrase, expected);

        // Built at the same rate and block size as the VST3 host, with the same preset and the
        // same settings.
        Lv2Instance lv2 (world(), *plugin(), setting.rate, setting.block);
        ASSERT_TRUE (lv2.isLoaded());
        ASSERT_EQ (loadPreset (lv2, tinePiano), 0);
        for (const auto& [id, value] : settings)
            lv2.setParameter (id, value);
        const auto played = renderLv2 (lv2, phrase, seconds, setting.rate);

        float peak = 0.0f, worst = 0.0f;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < expected.getNumSamples(); ++i)
            {
                peak = juce::jmax (peak, std::abs (expected.getSample (ch, i)));
                const float difference = std::abs (played.getSample (ch, i) - expected.getSample (ch, i));
                // A NaN difference would be ignored by jmax. Making it infinite guarantees that
                // the bound below fails.
                worst = std::isnan (difference) ? INFINITY : juce::jmax (worst, difference);
            }

        // -200 dB is the floor for a silent buffer, where the logarithm of zero has no value.
        const auto dB = [] (float gain) { return juce::Decibels::gainToDecibels (gain, -200.0f); };
        std::printf ("LV2 against VST3 at %.0f Hz, blocks of %d: peak %.1f dBFS, largest difference %.1f dBFS\n",
                     setting.rate, setting.block, dB (peak), dB (worst));
        // The peak must exceed 0.05, so that two silent renders cannot pass. The difference must
        // stay within 1e-6, about -120 dBFS.
        EXPECT_GT (peak, 0.05f);
        EXPECT_LE (worst, 1.0e-6f);
    }
}

TEST_F (Lv2Bundle, StateIsTheVst3BlockAndTravelsBothWays)
{
    // Every parameter automated by the host, after a preset was loaded.
    const auto tinePiano = presetBlock ("Keys/Tine Piano.xml");
    PluginHost vst3 (vst3Bundle, 48000.0, 256);
    ASSERT_TRUE (vst3.isLoaded()) << vst3.error();
    ASSERT_TRUE (vst3.restoreState (tinePiano));
    Lv2Instance lv2 (world(), *plugin(), 48000.0, 256);
    ASSERT_TRUE (lv2.isLoaded());
    ASSERT_EQ (loadPreset (lv2, tinePiano), 0);

    for (int row = 0; row < numParams; ++row)
    {
        // The VST3 value goes through text with six decimal places, while the LV2 value goes to
        // its port as a float.
        ASSERT_TRUE (vst3.setParameterFromText (paramInfos[row].id, juce::String (automatedValue (row), 6)));
        lv2.setParameter (paramInfos[row].id, automatedValue (row));
    }
    juce::AudioBuffer<float> audio (2, 256);
    vst3.render (chord(), audio);
    // 256 / 48000 s is one 256-sample block. LV2 control port values reach the plug-in only when
    // it runs.
    renderLv2 (lv2, chord(), 256 / 48000.0, 48000.0);

    const auto vst3HostState = vst3.saveState();
    // The VST3 wrapper's data is trimmed off, leaving the plug-in's own block for comparison.
    const auto vst3Block = pluginBlockIn (vst3HostState);
    const auto lv2Block = lv2.stateBlock();
    ASSERT_FALSE (lv2Block.isEmpty());
    // The two states must match byte for byte.
    EXPECT_EQ (lv2Block, vst3Block) << lv2Block.toString() << "\n" << vst3Block.toString();

    const auto saved = juce::AudioProcessor::getXmlFromBinary (lv2Block.getData(), static_cast<int> (lv2Block.getSize()));
    ASSERT_NE (saved, nullptr);
    ASSERT_NE (saved->getChildByName ("PROGRAM"), nullptr);
    EXPECT_EQ (saved->getChildByName ("PROGRAM")->getStringAttribute ("NAME"), "Tine Piano");
    for (int row = 0; row < numParams; ++row)
    {
        const auto* param = saved->getChildByAttribute ("id", paramInfos[row].id);
        ASSERT_NE (param, nullptr) << paramInfos[row].id;
        // The saved values must equal what the host set after the preset loaded, not the preset's
        // own values.
        EXPECT_FLOAT_EQ (static_cast<float> (param->getDoubleAttribute ("value")), automatedValue (row)) << paramInfos[row].id;
    }

    // A project saved, closed and opened again.
    const auto project = lv2.saveHostState();
    ASSERT_FALSE (project.empty());
    {
        // Reopened at another rate and block size, which must not change the saved block.
        Lv2Instance reopened (world(), *plugin(), 44100.0, 333);
        ASSERT_TRUE (reopened.restoreHostState (project));
        EXPECT_EQ (reopened.stateBlock(), lv2Block);
    }

    // A state the VST3 build saved, with its wrapper's data after the
    // plug-in's block.
    Lv2Instance fromVst3 (world(), *plugin(), 48000.0, 512);
    // The wrapper's trailing data is passed in, and the restored state must equal the trimmed
    // block, so the bytes after it are ignored.
    ASSERT_EQ (fromVst3.restoreStateBlock (pluginBlockIn (vst3HostState, true)), 0);
    EXPECT_EQ (fromVst3.stateBlock(), vst3Block);
}

TEST_F (Lv2Bundle, AProjectReopensWithItsSoundWhicheverTheHostRestoresFirst)
{
    // A preset, then every control moved by the host (noise and reverb
    // off, whose sound is drawn at random).
    Lv2Instance saved (world(), *plugin(), 48000.0, 256);
    ASSERT_TRUE (saved.isLoaded());
    ASSERT_EQ (loadPreset (saved, presetBlock ("Keys/Tine Piano.xml")), 0);
    for (int row = 0; row < numParams; ++row)
        saved.setParameter (paramInfos[row].id, automatedValue (row));
    // Set after the loop, overriding the automated values of these two rows.
    saved.setParameter ("noise", 0.0f);
    saved.setParameter ("reverb", 0.0f);
    // Renders so the values on the ports are taken in before the state is saved.
    renderLv2 (saved, chord(), 0.05, 48000.0);
    const auto project = saved.saveHostState();
    const auto savedBlock = saved.stateBlock();
    ASSERT_FALSE (project.empty());

    std::vector<juce::AudioBuffer<float>> sounds;
    for (const bool portsFirst : { true, false })
    {
        SCOPED_TRACE (portsFirst ? "ports first" : "state first");
        Lv2Instance reopened (world(), *plugin(), 48000.0, 256);
        // portsFirst picks whether the host applies the port values before or after the state
        // block.
        ASSERT_TRUE (reopened.restoreHostState (project, portsFirst));
        // 480 samples of silence, so the instance runs before its state and ports are read back.
        renderLv2 (reopened, {}, 0.01, 48000.0);
        EXPECT_EQ (reopened.stateBlock(), savedBlock);
        // The two orders must later give bit-identical sound, checked with sameSamples.
        sounds.push_back (renderLv2 (reopened, repeatablePhrase(), 3.0, 48000.0));
        for (int row = 0; row < numParams; ++row)
            EXPECT_EQ (reopened.parameter (paramInfos[row].id), saved.parameter (paramInfos[row].id)) << paramInfos[row].id;
    }

    // A host that plays the ports for a while before it restores the state.
    Lv2Instance late (world(), *plugin(), 48000.0, 256);
    ASSERT_TRUE (late.isLoaded());
    for (int row = 0; row < numParams; ++row)
        late.setParameter (paramInfos[row].id, saved.parameter (paramInfos[row].id));
    renderLv2 (late, {}, 0.1, 48000.0);
    ASSERT_TRUE (late.restoreHostState (project));
    EXPECT_EQ (late.stateBlock(), savedBlock);

    EXPECT_TRUE (sameSamples (sounds[0], sounds[1]));
    // The sound must be louder than 0.05, so that two silent renders cannot count as matching.
    EXPECT_GT (sounds[0].getMagnitude (0, sounds[0].getNumSamples()), 0.05f);
}

TEST_F (Lv2Bundle, BadInputFromTheHostLeavesItPlaying)
{
    Lv2Instance lv2 (world(), *plugin(), 44100.0, 512);
    ASSERT_TRUE (lv2.isLoaded());
    lv2.setParameter ("time", 700.0f);
    renderLv2 (lv2, {}, 0.02, 44100.0);
    // The state after the valid setup. No corrupt input below may change it.
    const auto before = lv2.stateBlock();

    const auto valid = presetBlock ("Keys/Tine Piano.xml");
    auto& urids = world().urids;
    const auto stringType = urids.map (LV2_ATOM__String);

    struct Corrupt { const char* what; juce::MemoryBlock block; };
    // Eight bytes hold only a header. Half a block has a truncated text. A changed first byte no
    // longer matches the binary form. The random bytes come from a fixed seed, so every run sees
    // the same ones.
    const std::vector<Corrupt> corrupt {
        { "eight bytes", juce::MemoryBlock (valid.getData(), 8) },
        { "cut short", juce::MemoryBlock (valid.getData(), valid.getSize() / 2) },
        { "another magic", [&] { auto b = valid; b[0] = 'X'; return b; }() },
        { "random bytes", [] { juce::MemoryBlock b (4000); juce::Random r (7); r.fillBitsRandomly (b.getData(), b.getSize()); return b; }() },
    };
    for (const auto& c : corrupt)
    {
        // The status is not checked. What is required is unchanged state and finite output.
        lv2.restoreStateBlock (c.block);
        EXPECT_TRUE (allFinite (renderLv2 (lv2, chord(), 0.05, 44100.0))) << c.what;
        EXPECT_EQ (lv2.stateBlock(), before) << c.what;
    }

    // Values the plug-in never wrote: not its encoding, no text, another type.
    const std::string notEncoded = "not a state";
    // Counted with its terminating zero, like a string atom.
    lv2.restoreStateValue (notEncoded.c_str(), notEncoded.size() + 1, stringType);
    lv2.restoreStateValue ("", 0, stringType);
    const int32_t number = 42;
    // A value of integer type must be refused with a non-zero status.
    EXPECT_NE (lv2.restoreStateValue (&number, sizeof (number), urids.map (LV2_ATOM__Int)), 0);
    EXPECT_TRUE (allFinite (renderLv2 (lv2, chord(), 0.05, 44100.0)));
    EXPECT_EQ (lv2.stateBlock(), before);

    // Non-finite automation of every parameter.
    for (const float bad : { INFINITY, -INFINITY, std::numeric_limits<float>::quiet_NaN() })
    {
        for (int row = 0; row < numParams; ++row)
            lv2.setParameter (paramInfos[row].id, bad);
        EXPECT_TRUE (allFinite (renderLv2 (lv2, chord(), 0.5, 44100.0))) << bad;

        const auto block = lv2.stateBlock();
        const auto state = juce::AudioProcessor::getXmlFromBinary (block.getData(), static_cast<int> (block.getSize()));
        ASSERT_NE (state, nullptr);
        for (int row = 0; row < numParams; ++row)
        {
            const auto* param = state->getChildByAttribute ("id", paramInfos[row].id);
            ASSERT_NE (param, nullptr);
            EXPECT_TRUE (std::isfinite (param->getDoubleAttribute ("value"))) << paramInfos[row].id << " after " << bad;
        }
    }
}

TEST_F (Lv2Bundle, FindsItsFactoryPresetsAndPicturesInItsBundle)
{
    // A copy of the build's LV2 folder, so the bundle stays as it was built.
    const juce::File built { juce::String (VELMORA_LV2_BUNDLE) };
    const auto scratch = makeScratchFolder ("velmora-lv2");
    const auto copy = scratch.getChildFile (built.getFileName());
    // The copy lives in a scratch folder so the checks and the added preset below leave the built
    // bundle untouched.
    ASSERT_TRUE (built.copyDirectoryTo (copy));

    for (const auto* name : { "picture_key.png", "plain_key.png" })
        EXPECT_TRUE (copy.getChildFile (name).existsAsFile()) << name;
    EXPECT_TRUE (copy.getChildFile ("Presets/Keys/Tine Piano.xml").hasIdenticalContentTo (
        juce::File (juce::String (VELMORA_FACTORY_PRESETS)).getChildFile ("Keys/Tine Piano.xml")));

    const auto factoryPreset = copy.getChildFile ("Presets/Keys/Factory Test.xml");
    // A preset that exists only in the copy, so finding it later shows that it came from this
    // bundle.
    ASSERT_TRUE (factoryPreset.replaceWithText (R"(<velmora_key><PROGRAM NAME="Factory Test" TYPE="Keys"/></velmora_key>)"));
    const auto presetFolder = juce::File::getSpecialLocation (juce::File::userMusicDirectory).getChildFile ("velmora_key");
    // Deleted before the instance is made, so whatever appears here afterwards came from
    // instantiating the copy.
    presetFolder.deleteRecursively();

    {
        // A world of its own that searches the scratch folder in place of the build's. The braces
        // end the instance before the world, and both end before the check below.
        Lv2World copyWorld (lv2Path (scratch.getFullPathName()));
        const auto* copied = copyWorld.find (pluginUri);
        ASSERT_NE (copied, nullptr);
        Lv2Instance instance (copyWorld, *copied, 48000.0, 512);
        ASSERT_TRUE (instance.isLoaded());
    }

    // Instantiating copied the bundle's factory preset, unchanged, into the user's preset folder.
    EXPECT_EQ (presetFolder.getChildFile ("Keys/Factory Test.xml").loadFileAsString(), factoryPreset.loadFileAsString());
    presetFolder.deleteRecursively();
    scratch.deleteRecursively();
}

// The LV2 bundle's editor in X windows of a small lilv host of our own, as
// an LV2 host embeds it: the host gives a parent window, instance access,
// idle calls, a write function and touch; the editor asks for its size,
// follows the host's resize and closes, with two instances open, and sends
// the host what changes inside the plug-in, but nothing the host changed.
//
// Needs a display (run under xvfb-run); skipped without one.

#include "Lv2Host.h"

#include "engine/ParamInfo.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <lv2/instance-access/instance-access.h>
#include <lv2/ui/ui.h>

// Before Xlib, whose macros (None, Bool) clash with its names.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <dlfcn.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace
{
    constexpr const char* pluginUri = VELMORA_LV2_URI;

    Lv2World& world() { return builtBundleWorld (VELMORA_LV2_BUNDLE); }

    // The X11 UI's descriptor, from the binary the bundle names for it.
    struct UiLibrary
    {
        void* library = nullptr;
        const LV2UI_Descriptor* descriptor = nullptr;
        std::string bundlePath;

        UiLibrary()
        {
            const auto* plugin = world().find (pluginUri);
            if (plugin == nullptr)
                return;

            LilvUIs* uis = lilv_plugin_get_uis (plugin);
            LilvNode* x11 = lilv_new_uri (world().world, LV2_UI__X11UI);
            LILV_FOREACH (uis, i, uis)
            {
                const auto* ui = lilv_uis_get (uis, i);
                if (! lilv_ui_is_a (ui, x11))
                    continue;

                char* binary = lilv_file_uri_parse (lilv_node_as_uri (lilv_ui_get_binary_uri (ui)), nullptr);
                char* bundle = lilv_file_uri_parse (lilv_node_as_uri (lilv_ui_get_bundle_uri (ui)), nullptr);
                bundlePath = bundle;
                library = dlopen (binary, RTLD_NOW);
                lilv_free (binary);
                lilv_free (bundle);

                using Entry = const LV2UI_Descriptor* (*) (uint32_t);
                if (auto entry = library != nullptr ? reinterpret_cast<Entry> (dlsym (library, "lv2ui_descriptor")) : nullptr)
                    descriptor = entry (0);
                if (descriptor != nullptr && std::string (descriptor->URI) != lilv_node_as_uri (lilv_ui_get_uri (ui)))
                    descriptor = nullptr;
            }
            lilv_node_free (x11);
            lilv_uis_free (uis);
        }

        ~UiLibrary()
        {
            if (library != nullptr)
                dlclose (library);
        }
    };

    // What the editor told the host, in order: a touch, a value, a release.
    struct Told
    {
        char what;
        uint32_t port;
        float value;
        bool operator== (const Told& other) const { return what == other.what && port == other.port && value == other.value; }
    };

    std::ostream& operator<< (std::ostream& out, const Told& told)
    {
        return out << told.what << " " << told.port << " " << told.value;
    }

    // One editor in a parent window of its own.
    struct HostedEditor
    {
        Display* display;
        const UiLibrary& ui;
        Lv2Instance& plugin;
        Window parent;
        LV2UI_Widget widget = nullptr;
        LV2UI_Handle handle = nullptr;
        int requestedWidth = 0, requestedHeight = 0;
        std::vector<Told> told;
        bool malformedWrite = false;

        LV2UI_Touch hostTouch { this, [] (LV2UI_Feature_Handle h, uint32_t port, bool grabbed) {
            static_cast<HostedEditor*> (h)->told.push_back ({ grabbed ? 't' : 'r', port, 0.0f });
        } };

        // As hosts do, a value the editor writes goes to the plug-in's port.
        static void write (LV2UI_Controller controller, uint32_t port, uint32_t size, uint32_t protocol, const void* buffer)
        {
            auto& self = *static_cast<HostedEditor*> (controller);
            if (size != sizeof (float) || protocol != 0 || buffer == nullptr)
            {
                self.malformedWrite = true;
                return;
            }
            const float value = *static_cast<const float*> (buffer);
            self.told.push_back ({ 'v', port, value });
            self.plugin.setParameter (self.plugin.portSymbol (port), value);
        }

        LV2UI_Resize hostResize { this, [] (LV2UI_Feature_Handle h, int width, int height) {
            auto* self = static_cast<HostedEditor*> (h);
            self->requestedWidth = width;
            self->requestedHeight = height;
            return 0;
        } };

        HostedEditor (Display* d, const UiLibrary& library, Lv2Instance& instance)
            : display (d), ui (library), plugin (instance)
        {
            parent = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 1000, 600, 0, 0, 0);
            XMapWindow (display, parent);
            XSync (display, False);

            const LV2_Feature map { LV2_URID__map, &world().urids.mapFeature };
            const LV2_Feature parentFeature { LV2_UI__parent, reinterpret_cast<void*> (parent) };
            const LV2_Feature instanceAccess { LV2_INSTANCE_ACCESS_URI, lilv_instance_get_handle (plugin.lilvInstance()) };
            const LV2_Feature idle { LV2_UI__idleInterface, nullptr };
            const LV2_Feature resize { LV2_UI__resize, &hostResize };
            const LV2_Feature touch { LV2_UI__touch, &hostTouch };
            const LV2_Feature* features[] { &map, &parentFeature, &instanceAccess, &idle, &resize, &touch, nullptr };

            handle = ui.descriptor->instantiate (ui.descriptor, pluginUri, ui.bundlePath.c_str(), write, this, &widget, features);
        }

        ~HostedEditor()
        {
            if (handle != nullptr)
                ui.descriptor->cleanup (handle);
            XDestroyWindow (display, parent);
            XSync (display, False);
        }

        // The host's idle calls, which run the editor's events, until done()
        // holds; false when a generous guard ran out first, which only
        // turns a hang into a failure.
        bool idleUntil (const std::function<bool()>& done)
        {
            const auto* idleInterface = static_cast<const LV2UI_Idle_Interface*> (ui.descriptor->extension_data (LV2_UI__idleInterface));
            const auto giveUpAt = std::chrono::steady_clock::now() + std::chrono::seconds (60);
            while (! done())
            {
                if (std::chrono::steady_clock::now() > giveUpAt)
                    return false;
                XSync (display, False);
                idleInterface->idle (handle);
            }
            return true;
        }

        // Shown in the host's window at this size.
        bool shows (int width, int height) const
        {
            const auto shown = widgetAttributes();
            return shown.width == width && shown.height == height && shown.map_state == IsViewable;
        }

        // A click of the left button at a point of the editor, made by the
        // X server's test extension as if by the mouse.
        void click (int x, int y)
        {
            int rootX = 0, rootY = 0;
            Window child = 0;
            XTranslateCoordinates (display, reinterpret_cast<Window> (widget), DefaultRootWindow (display), x, y, &rootX, &rootY, &child);
            // The server delivers them in this order.
            XTestFakeMotionEvent (display, -1, rootX, rootY, 0);
            XTestFakeButtonEvent (display, 1, True, 0);
            XTestFakeButtonEvent (display, 1, False, 0);
            XSync (display, False);
        }

        // One idle call: the editor runs the messages waiting for it, takes
        // the host's values and sends the host what changed until then.
        void idleOnce()
        {
            const auto* idleInterface = static_cast<const LV2UI_Idle_Interface*> (ui.descriptor->extension_data (LV2_UI__idleInterface));
            XSync (display, False);
            idleInterface->idle (handle);
        }

        // Idle calls with a block of audio before each, as a host makes
        // them, until the editor has told the host count things.
        bool playUntilTold (size_t count)
        {
            return idleUntil ([&] {
                plugin.renderSilence (256);
                return told.size() >= count;
            });
        }

        XWindowAttributes widgetAttributes() const
        {
            XWindowAttributes attributes {};
            XGetWindowAttributes (display, reinterpret_cast<Window> (widget), &attributes);
            return attributes;
        }
    };

    // A display, the editor's binary and the plug-in, or the test skips.
    struct Lv2Editor : testing::Test
    {
        Display* display = XOpenDisplay (nullptr);
        const UiLibrary ui;
        const LilvPlugin* plugin = world().find (pluginUri);

        void SetUp() override
        {
            if (display == nullptr)
                GTEST_SKIP() << "no display";
            ASSERT_NE (ui.descriptor, nullptr);
            ASSERT_NE (plugin, nullptr);
        }

        ~Lv2Editor() override
        {
            if (display != nullptr)
                XCloseDisplay (display);
        }
    };
}

TEST_F (Lv2Editor, OpensInTheHostsWindowFollowsItsResizeAndCloses)
{
    Lv2Instance first (world(), *plugin, 48000.0, 512);
    Lv2Instance second (world(), *plugin, 48000.0, 512);
    ASSERT_TRUE (first.isLoaded() && second.isLoaded());

    {
        HostedEditor firstEditor (display, ui, first);
        ASSERT_NE (firstEditor.handle, nullptr);
        ASSERT_NE (firstEditor.widget, nullptr);

        {
            HostedEditor secondEditor (display, ui, second);
            ASSERT_NE (secondEditor.handle, nullptr);
            // A fresh home: the editor opens at its first width, 880 x 486.
            for (auto* editor : { &firstEditor, &secondEditor })
            {
                EXPECT_TRUE (editor->idleUntil ([editor] { return editor->shows (880, 486); }))
                    << editor->widgetAttributes().width << " x " << editor->widgetAttributes().height;
                EXPECT_EQ (editor->requestedWidth, 880);
                EXPECT_EQ (editor->requestedHeight, 486);
            }
        }

        // The second editor closed; the first still follows the host.
        const auto* resize = static_cast<const LV2UI_Resize*> (ui.descriptor->extension_data (LV2_UI__resize));
        ASSERT_NE (resize, nullptr);
        resize->ui_resize (firstEditor.handle, 1320, 729);
        EXPECT_TRUE (firstEditor.idleUntil ([&] { return firstEditor.shows (1320, 729); }))
            << firstEditor.widgetAttributes().width << " x " << firstEditor.widgetAttributes().height;
    }
}

TEST_F (Lv2Editor, SendsTheHostWhatChangesInsideThePluginAndNothingTheHostChanged)
{
    Lv2Instance instance (world(), *plugin, 48000.0, 256);
    ASSERT_TRUE (instance.isLoaded());

    {
        HostedEditor editor (display, ui, instance);
        ASSERT_NE (editor.handle, nullptr);
        ASSERT_TRUE (editor.idleUntil ([&] { return editor.widgetAttributes().map_state == IsViewable; }));
        editor.idleOnce();
        EXPECT_TRUE (editor.told.empty()) << "nothing changed yet";

        // A click on the octaver's switch, at the left of the top row: at
        // (22, 42) of the editor at its first width, 880, which an earlier
        // resize of the editor may have changed.
        constexpr uint32_t bp1 = 2;
        const double scale = editor.widgetAttributes().width / 880.0;
        editor.click (juce::roundToInt (22 * scale), juce::roundToInt (42 * scale));
        EXPECT_TRUE (editor.playUntilTold (3));
        EXPECT_EQ (editor.told, (std::vector<Told> { { 't', bp1, 0.0f }, { 'v', bp1, 1.0f }, { 'r', bp1, 0.0f } }));
        EXPECT_FALSE (editor.malformedWrite);
        editor.told.clear();

        // The host moves controls of its own: the next block plays them and
        // the next idle call would send anything back.
        instance.setParameter ("bp1", 0.0f);
        instance.setParameter ("time", 1234.0f);
        instance.renderSilence (256);
        editor.idleOnce();
        EXPECT_TRUE (editor.told.empty()) << editor.told.size() << " told, first " << editor.told.front();

        // A state restored while the editor is open: each value that differs
        // from the host's goes to it, each a touch of its own.
        const auto preset = juce::parseXML (juce::File (juce::String (VELMORA_FACTORY_PRESETS)).getChildFile ("Keys/Tine Piano.xml"));
        ASSERT_NE (preset, nullptr);
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (*preset, block);
        ASSERT_EQ (instance.restoreStateBlock (block), 0);
        ASSERT_TRUE (editor.playUntilTold (1));
        ASSERT_EQ (editor.told.size() % 3, 0u);
        for (size_t i = 0; i + 2 < editor.told.size(); i += 3)
        {
            const auto port = editor.told[i].port;
            EXPECT_EQ (editor.told[i], (Told { 't', port, 0.0f }));
            EXPECT_EQ (editor.told[i + 1].what, 'v');
            EXPECT_EQ (editor.told[i + 2], (Told { 'r', port, 0.0f }));
            const auto symbol = instance.portSymbol (port);
            const auto* saved = preset->getChildByAttribute ("id", symbol);
            ASSERT_NE (saved, nullptr) << symbol;
            EXPECT_FLOAT_EQ (editor.told[i + 1].value, static_cast<float> (saved->getDoubleAttribute ("value"))) << symbol;
        }
    }
}

TEST_F (Lv2Editor, AStateSavedOnTheEditorsThreadHoldsEveryValueTheHostSet)
{
    // The host's thread of the editor is the message thread while it is
    // open; hosts save their projects there.
    Lv2Instance instance (world(), *plugin, 48000.0, 256);
    ASSERT_TRUE (instance.isLoaded());
    HostedEditor editor (display, ui, instance);
    ASSERT_NE (editor.handle, nullptr);
    ASSERT_TRUE (editor.idleUntil ([&] { return editor.widgetAttributes().map_state == IsViewable; }));

    for (const float step : { 0.4f, 0.5f, 0.6f })
    {
        instance.setParameter ("time", step * 1000.0f);
        instance.setParameter ("fdbk", step - 0.1f);
        instance.renderSilence (256);
        editor.idleOnce();
    }

    const auto block = instance.stateBlock();
    const auto state = juce::AudioProcessor::getXmlFromBinary (block.getData(), static_cast<int> (block.getSize()));
    ASSERT_NE (state, nullptr);
    EXPECT_FLOAT_EQ (static_cast<float> (state->getChildByAttribute ("id", "time")->getDoubleAttribute ("value")), 600.0f);
    EXPECT_FLOAT_EQ (static_cast<float> (state->getChildByAttribute ("id", "fdbk")->getDoubleAttribute ("value")), 0.5f);
    EXPECT_TRUE (editor.told.empty()) << "the host's own values went back to it";
}

TEST_F (Lv2Editor, RefusesAHostWithoutAUriMap)
{
    Lv2Instance instance (world(), *plugin, 48000.0, 256);
    ASSERT_TRUE (instance.isLoaded());
    const Window parent = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 100, 100, 0, 0, 0);

    const LV2_Feature parentFeature { LV2_UI__parent, reinterpret_cast<void*> (parent) };
    const LV2_Feature instanceAccess { LV2_INSTANCE_ACCESS_URI, lilv_instance_get_handle (instance.lilvInstance()) };
    const LV2_Feature idle { LV2_UI__idleInterface, nullptr };
    const LV2_Feature* features[] { &parentFeature, &instanceAccess, &idle, nullptr };
    LV2UI_Widget widget = nullptr;
    const auto write = [] (LV2UI_Controller, uint32_t, uint32_t, uint32_t, const void*) {};

    auto* handle = ui.descriptor->instantiate (ui.descriptor, pluginUri, ui.bundlePath.c_str(), write, nullptr, &widget, features);
    EXPECT_EQ (handle, nullptr);
    if (handle != nullptr)
        ui.descriptor->cleanup (handle);
    XDestroyWindow (display, parent);
}

// ----------------------------------------------------------------- seeded

namespace
{
    // The values a state block holds, by row.
    std::vector<float> valuesIn (const juce::MemoryBlock& block)
    {
        std::vector<float> values (static_cast<size_t> (numParams), std::nanf (""));
        if (const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), static_cast<int> (block.getSize())))
            for (int row = 0; row < numParams; ++row)
                if (const auto* param = xml->getChildByAttribute ("id", paramInfos[row].id))
                    values[static_cast<size_t> (row)] = static_cast<float> (param->getDoubleAttribute ("value"));
        return values;
    }

    // What plays (a state saved now holds it) against what the ports hold,
    // as the parameters hold it: within its range, on its steps.
    std::string firstMismatch (Lv2Instance& instance)
    {
        const auto playing = valuesIn (instance.stateBlock());
        for (int row = 0; row < numParams; ++row)
        {
            const auto held = playing[static_cast<size_t> (row)];
            const auto port = instance.parameter (paramInfos[row].id);
            const auto& info = paramInfos[row];
            auto expected = juce::jlimit (static_cast<float> (info.minValue), static_cast<float> (info.maxValue), port);
            if (info.interval > 0.0)
                expected = static_cast<float> (info.minValue + std::round ((expected - info.minValue) / info.interval) * info.interval);
            if (std::abs (held - expected) > 1.0e-5f * std::max (1.0f, std::abs (expected)))
                return std::string (info.id) + " plays " + std::to_string (held) + ", its port holds " + std::to_string (port);
        }
        return {};
    }

    int seedsToRun (int fallback)
    {
        const char* text = std::getenv ("VELMORA_LV2_SEEDS");
        return text != nullptr && *text != 0 ? std::atoi (text) : fallback;
    }
}

// A host that drives the plug-in with its editor open, from a seeded script:
// blocks of any length, ports written, the mod wheel, projects saved (on the
// editor's thread, as hosts save there) and restored in either order with
// the ports. Once the host has run the plug-in and called the editor's idle,
// what plays (which a saved state holds) is what the ports hold: the host's
// own values, and those the plug-in changed and sent it.
TEST_F (Lv2Editor, SeededHostsWithTheEditorOpenAgreeWithThePlugin)
{
    const int seeds = seedsToRun (20);
    int failures = 0;

    for (int seed = 1; seed <= seeds && failures < 3; ++seed)
    {
        std::mt19937 random (static_cast<uint32_t> (seed));
        const auto upTo = [&] (int last) { return std::uniform_int_distribution<int> (0, last) (random); };
        const int maximumBlock = 1 << upTo (10);

        Lv2Instance instance (world(), *plugin, 48000.0, maximumBlock);
        ASSERT_TRUE (instance.isLoaded());
        HostedEditor editor (display, ui, instance);
        ASSERT_NE (editor.handle, nullptr);
        ASSERT_TRUE (editor.idleUntil ([&] { return editor.widgetAttributes().map_state == IsViewable; }));

        std::vector<std::string> projects;
        std::string failure;
        juce::MidiBuffer events;

        const auto settle = [&] {
            editor.idleOnce();
            instance.run (1 + upTo (maximumBlock - 1), events);
            events.clear();
            editor.idleOnce();
        };

        for (int step = 0; step < 60 && failure.empty(); ++step)
        {
            const int kind = upTo (9);
            std::string what;
            if (kind < 4)
            {
                what = "ports written";
                for (int i = upTo (3); i >= 0; --i)
                {
                    const auto& info = paramInfos[upTo (numParams - 1)];
                    instance.setParameter (info.id, static_cast<float> (info.minValue + (info.maxValue - info.minValue) * upTo (1000) / 1000.0));
                }
            }
            else if (kind < 6)
            {
                what = "the mod wheel";
                events.addEvent (juce::MidiMessage::controllerEvent (1, 1, upTo (127)), upTo (maximumBlock - 1));
            }
            else if (kind < 8)
            {
                what = "a save";
                projects.push_back (instance.saveHostState());
            }
            else if (! projects.empty())
            {
                const bool portsFirst = upTo (1) == 0;
                what = portsFirst ? "a restore, ports first" : "a restore, state first";
                if (! instance.restoreHostState (projects[static_cast<size_t> (upTo (static_cast<int> (projects.size()) - 1))], portsFirst))
                    failure = "the project did not restore";
            }

            settle();

            // A host value that crossed a value the plug-in sent gives way
            // to the host's within half a second.
            auto mismatch = firstMismatch (instance);
            if (! mismatch.empty())
            {
                for (int played = 0; played < 30000; played += maximumBlock)
                    instance.run (maximumBlock, events);
                editor.idleOnce();
                mismatch = firstMismatch (instance);
            }
            if (! mismatch.empty() && failure.empty())
                failure = "step " + std::to_string (step) + " (" + what + "): " + mismatch;
        }

        if (! failure.empty())
        {
            ++failures;
            ADD_FAILURE() << "seed " << seed << " (VELMORA_LV2_SEEDS=" << seed << " runs it last): " << failure;
        }
    }
}

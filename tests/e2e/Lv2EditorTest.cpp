// The LV2 bundle's editor in X windows of a small lilv host of our own, as
// an LV2 host embeds it: the host gives a parent window, instance access
// and idle calls; the editor asks for its size, follows the host's resize,
// and closes, with two instances open.
//
// Needs a display (run under xvfb-run); skipped without one.

#include "Lv2Host.h"

#include <lv2/instance-access/instance-access.h>
#include <lv2/ui/ui.h>

// Before Xlib, whose macros (None, Bool) clash with its names.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <dlfcn.h>

#include <chrono>
#include <functional>

namespace
{
    constexpr const char* pluginUri = VELMORA_LV2_URI;

    Lv2World& world()
    {
        // The build's folder in place of the user's, then the system's.
        static Lv2World w ((juce::File (juce::String (VELMORA_LV2_BUNDLE)).getParentDirectory().getFullPathName()
                            + ":/usr/local/lib/lv2:/usr/lib/lv2").toStdString());
        return w;
    }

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

    // One editor in a parent window of its own.
    struct HostedEditor
    {
        Display* display;
        const UiLibrary& ui;
        Window parent;
        LV2UI_Widget widget = nullptr;
        LV2UI_Handle handle = nullptr;
        int requestedWidth = 0, requestedHeight = 0;

        LV2UI_Resize hostResize { this, [] (LV2UI_Feature_Handle h, int width, int height) {
            auto* self = static_cast<HostedEditor*> (h);
            self->requestedWidth = width;
            self->requestedHeight = height;
            return 0;
        } };

        HostedEditor (Display* d, const UiLibrary& library, Lv2Instance& plugin)
            : display (d), ui (library)
        {
            parent = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 1000, 600, 0, 0, 0);
            XMapWindow (display, parent);
            XSync (display, False);

            const LV2_Feature map { LV2_URID__map, &world().urids.mapFeature };
            const LV2_Feature parentFeature { LV2_UI__parent, reinterpret_cast<void*> (parent) };
            const LV2_Feature instanceAccess { LV2_INSTANCE_ACCESS_URI, lilv_instance_get_handle (plugin.lilvInstance()) };
            const LV2_Feature idle { LV2_UI__idleInterface, nullptr };
            const LV2_Feature resize { LV2_UI__resize, &hostResize };
            const LV2_Feature* features[] { &map, &parentFeature, &instanceAccess, &idle, &resize, nullptr };

            auto write = [] (LV2UI_Controller, uint32_t, uint32_t, uint32_t, const void*) {};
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

        XWindowAttributes widgetAttributes() const
        {
            XWindowAttributes attributes {};
            XGetWindowAttributes (display, reinterpret_cast<Window> (widget), &attributes);
            return attributes;
        }
    };
}

TEST (Lv2Editor, OpensInTheHostsWindowFollowsItsResizeAndCloses)
{
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        GTEST_SKIP() << "no display";

    const UiLibrary ui;
    ASSERT_NE (ui.descriptor, nullptr);
    const auto* plugin = world().find (pluginUri);
    ASSERT_NE (plugin, nullptr);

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

    XCloseDisplay (display);
}

// The LV2 entry points of the plug-in and of its editor. Nothing thrown may
// reach the host: a failure to start is an instance or editor that is not
// there.

#include "Lv2Editor.h"
#include "Lv2Plugin.h"
#include "Lv2Turtle.h"

#include <lv2/buf-size/buf-size.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/options/options.h>

#include <cstring>

namespace lv2client
{
namespace
{
    // Returns the feature's data, or the feature itself when its data is null, so a feature that
    // carries no data still counts as present. Returns nullptr only when the URI is absent or the
    // list itself is null.
    const void* findFeature (const LV2_Feature* const* features, const char* uri)
    {
        for (auto* const* feature = features; feature != nullptr && *feature != nullptr; ++feature)
            if (std::strcmp ((*feature)->URI, uri) == 0)
                return (*feature)->data != nullptr ? (*feature)->data : *feature;
        return nullptr;
    }

    // Unlike findFeature, a listed feature whose data is null looks the same as an absent one.
    // Callers use this when they need the data itself.
    const void* findFeatureData (const LV2_Feature* const* features, const char* uri)
    {
        for (auto* const* feature = features; feature != nullptr && *feature != nullptr; ++feature)
            if (std::strcmp ((*feature)->URI, uri) == 0)
                return (*feature)->data;
        return nullptr;
    }

    // A numeric option of the instance, or nothing.
    juce::Optional<double> numericOption (const LV2_Options_Option* options, const LV2_URID_Map& map, const char* key)
    {
        if (options == nullptr)
            return {};

        // The key and the four accepted types are mapped through the host's map on every call.
        const auto wanted = map.map (map.handle, key);
        const auto intType = map.map (map.handle, LV2_ATOM__Int);
        const auto longType = map.map (map.handle, LV2_ATOM__Long);
        const auto floatType = map.map (map.handle, LV2_ATOM__Float);
        const auto doubleType = map.map (map.handle, LV2_ATOM__Double);

        // The list ends at the entry whose key is 0 and whose value is null. The first entry for
        // the key with an accepted type and a large enough size wins, and entries of any other
        // type are skipped.
        for (auto* option = options; option->key != 0 || option->value != nullptr; ++option)
        {
            if (option->key != wanted || option->value == nullptr)
                continue;

            // Each size check keeps the read within the option's bytes.
            if (option->type == intType && option->size >= sizeof (int32_t))
                return static_cast<double> (*static_cast<const int32_t*> (option->value));
            if (option->type == longType && option->size >= sizeof (int64_t))
                return static_cast<double> (*static_cast<const int64_t*> (option->value));
            if (option->type == floatType && option->size >= sizeof (float))
                return static_cast<double> (*static_cast<const float*> (option->value));
            if (option->type == doubleType && option->size >= sizeof (double))
                return *static_cast<const double*> (option->value);
        }

        return {};
    }

    // Returns null, which tells the host that instantiation failed, when the URID map or the
    // bounded block length feature is missing, when the rate is not positive, or when the maximum
    // block length is absent or out of range.
    LV2_Handle instantiate (const LV2_Descriptor*, double sampleRate, const char*, const LV2_Feature* const* features)
    {
        const auto* map = static_cast<const LV2_URID_Map*> (findFeatureData (features, LV2_URID__map));
        const auto* options = static_cast<const LV2_Options_Option*> (findFeatureData (features, LV2_OPTIONS__options));

        // The negated comparison also rejects a NaN rate.
        if (map == nullptr || findFeature (features, LV2_BUF_SIZE__boundedBlockLength) == nullptr
            || ! (sampleRate > 0.0))
            return nullptr;

        const auto maximumBlock = numericOption (options, *map, LV2_BUF_SIZE__maxBlockLength);
        // The maximum block must lie between 1 and 16,777,216 samples. A NaN fails both
        // comparisons and is rejected.
        if (! maximumBlock.hasValue() || ! (*maximumBlock >= 1.0 && *maximumBlock <= 1 << 24))
            return nullptr;

        // The size of the event buffers, where the host tells it.
        juce::Optional<int> sequenceBytes;
        // An absent sequence size, or one outside 1 to 67,108,864 bytes, leaves sequenceBytes
        // empty, and instantiation carries on.
        if (const auto size = numericOption (options, *map, LV2_BUF_SIZE__sequenceSize);
            size.hasValue() && *size >= 1.0 && *size <= 1 << 26)
            sequenceBytes = static_cast<int> (*size);

        try
        {
            // The block length is truncated to an int, so 512.9 becomes 512. Any exception from
            // construction becomes a null handle.
            return new Lv2Plugin (sampleRate, static_cast<int> (*maximumBlock), *map, sequenceBytes);
        }
        catch (...)
        {
            return nullptr;
        }
    }

    // Valid only for handles returned by instantiate.
    Lv2Plugin& pluginOf (LV2_Handle handle) { return *static_cast<Lv2Plugin*> (handle); }

    // The build's Turtle writer, called by the framework's helper program
    // with the path of the built binary.
    struct TurtleRecall
    {
        // Returns 0 when the Turtle files were written and 1 on failure or on any exception. A
        // relative path is resolved against the current working directory.
        int (*doRecall) (const char*) = [] (const char* libraryPath) -> int {
            try
            {
                const juce::String path = juce::CharPointer_UTF8 (libraryPath);
                const auto binary = juce::File::isAbsolutePath (path) ? juce::File (path)
                                                                      : juce::File::getCurrentWorkingDirectory().getChildFile (path);
                return writeTurtleFiles (binary) ? 0 : 1;
            }
            catch (...)
            {
                return 1;
            }
        };
    };

    const void* extensionData (const char* uri)
    {
        // These are built once, on the first call, and every instance gets the same addresses; the
        // handle passed in picks the plug-in. Exceptions from save and restore become
        // LV2_STATE_ERR_UNKNOWN.
        static const LV2_State_Interface state {
            [] (LV2_Handle handle, LV2_State_Store_Function store, LV2_State_Handle stateHandle, uint32_t,
                const LV2_Feature* const*) -> LV2_State_Status {
                try { return pluginOf (handle).save (store, stateHandle); }
                catch (...) { return LV2_STATE_ERR_UNKNOWN; }
            },
            [] (LV2_Handle handle, LV2_State_Retrieve_Function retrieve, LV2_State_Handle stateHandle, uint32_t,
                const LV2_Feature* const*) -> LV2_State_Status {
                try { return pluginOf (handle).restore (retrieve, stateHandle); }
                catch (...) { return LV2_STATE_ERR_UNKNOWN; }
            }
        };
        static TurtleRecall recall;

        // An unknown URI gives nullptr, which tells the host the extension is not supported.
        if (std::strcmp (uri, LV2_STATE__interface) == 0)
            return &state;
        if (std::strcmp (uri, "https://lv2-extensions.juce.com/turtle_recall") == 0)
            return &recall;
        return nullptr;
    }

    // ----------------------------------------------------------------- editor

    Lv2Editor& editorOf (LV2UI_Handle handle) { return *static_cast<Lv2Editor*> (handle); }

    // Only a positive scale yields a value. Otherwise the editor starts with no scale and uses
    // 1.0.
    juce::Optional<float> scaleFactorOf (const LV2_Feature* const* features, const LV2_URID_Map* map)
    {
        if (map == nullptr)
            return {};
        const auto* options = static_cast<const LV2_Options_Option*> (findFeatureData (features, LV2_OPTIONS__options));
        if (const auto scale = numericOption (options, *map, LV2_UI__scaleFactor); scale.hasValue() && *scale > 0.0)
            return static_cast<float> (*scale);
        return {};
    }

    LV2UI_Handle instantiateEditor (const LV2UI_Descriptor*, const char*, const char*, LV2UI_Write_Function write,
                                    LV2UI_Controller controller, LV2UI_Widget* widget, const LV2_Feature* const* features)
    {
        // The instance-access data is the handle from instantiate. Without it, or without a parent
        // window, a widget pointer or a URID map, no editor is made.
        auto* plugin = static_cast<Lv2Plugin*> (const_cast<void*> (findFeatureData (features, LV2_INSTANCE_ACCESS_URI)));
        auto* parent = const_cast<void*> (findFeatureData (features, LV2_UI__parent));
        const auto* map = static_cast<const LV2_URID_Map*> (findFeatureData (features, LV2_URID__map));
        if (plugin == nullptr || parent == nullptr || widget == nullptr || map == nullptr)
            return nullptr;

        Lv2Editor::HostFunctions host;
        host.write = write;
        host.controller = controller;
        // Resize and touch are optional, so they stay null when absent, and Lv2Editor checks them
        // before each use.
        host.resize = static_cast<const LV2UI_Resize*> (findFeatureData (features, LV2_UI__resize));
        host.touch = static_cast<const LV2UI_Touch*> (findFeatureData (features, LV2_UI__touch));

        try
        {
            // The host's thread is the message thread from here on, the
            // editor's window included.
            const HostDrivenMessages hostDriven;
            // The editor also holds its own HostDrivenMessages member, which keeps the host's
            // thread as the message thread after this scope ends.
            auto editor = std::make_unique<Lv2Editor> (*plugin, parent, host, *map, scaleFactorOf (features, map));
            *widget = editor->getWidget();
            // Ownership passes to the host, which returns the handle to the cleanup function in
            // lv2ui_descriptor.
            return editor.release();
        }
        catch (...)
        {
            return nullptr;
        }
    }

    const void* editorExtensionData (const char* uri)
    {
        // The host calls ui_resize with the editor's handle, so the struct's own handle field is
        // left null.
        static const LV2UI_Resize resize { nullptr, [] (LV2UI_Feature_Handle handle, int width, int height) {
            return editorOf (handle).resizeFromHost (width, height);
        } };
        static const LV2UI_Idle_Interface idle { [] (LV2UI_Handle handle) {
            editorOf (handle).idle();
            // Returning 0 keeps the host calling idle; a non-zero value would tell the host the
            // editor's window was closed.
            return 0;
        } };
        // The handle typed LV2_Handle here is the editor handle from instantiateEditor.
        static const LV2_Options_Interface options {
            [] (LV2_Handle handle, LV2_Options_Option* requested) { return editorOf (handle).getOptions (requested); },
            [] (LV2_Handle handle, const LV2_Options_Option* given) { return editorOf (handle).setOptions (given); }
        };

        if (std::strcmp (uri, LV2_UI__resize) == 0)
            return &resize;
        if (std::strcmp (uri, LV2_UI__idleInterface) == 0)
            return &idle;
        if (std::strcmp (uri, LV2_OPTIONS__interface) == 0)
            return &options;
        return nullptr;
    }
}
}

extern "C"
{
    LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)
    {
        using namespace lv2client;

        // Activate swallows exceptions because the host cannot receive them. Deactivate does
        // nothing, and cleanup deletes the instance made by instantiate.
        static const LV2_Descriptor descriptor {
            JucePlugin_LV2URI,
            instantiate,
            [] (LV2_Handle handle, uint32_t port, void* data) { pluginOf (handle).connect (port, data); },
            [] (LV2_Handle handle) {
                try { pluginOf (handle).activate(); }
                catch (...) {}
            },
            [] (LV2_Handle handle, uint32_t numSamples) { pluginOf (handle).run (numSamples); },
            [] (LV2_Handle) {},
            [] (LV2_Handle handle) { delete static_cast<Lv2Plugin*> (handle); },
            extensionData
        };

        // Index 0 is the only plug-in in the binary.
        return index == 0 ? &descriptor : nullptr;
    }

    LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor (uint32_t index)
    {
        using namespace lv2client;

        // The string is kept in a static so the pointer from toRawUTF8 stays valid for as long as
        // the descriptor does.
        static const juce::String uri = editorUri();
        static const LV2UI_Descriptor descriptor {
            uri.toRawUTF8(),
            instantiateEditor,
            [] (LV2UI_Handle handle) {
                // Until its window is gone.
                const HostDrivenMessages hostDriven;
                // The editor's own HostDrivenMessages member is destroyed as part of this delete,
                // so this outer one carries the teardown.
                delete static_cast<Lv2Editor*> (handle);
            },
            [] (LV2UI_Handle, uint32_t, uint32_t, uint32_t, const void*) {
                // Values from the host reach the editor through the plug-in.
            },
            editorExtensionData
        };

        return index == 0 ? &descriptor : nullptr;
    }
}

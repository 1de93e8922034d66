#pragma once

#include "Lv2Plugin.h"

#include <lv2/options/options.h>
#include <lv2/ui/ui.h>

namespace lv2client
{
    // The plug-in's editor in a window the host gives, for X11 hosts with
    // instance access. It runs the framework's messages in the host's idle
    // calls, and sends the host what changed inside the plug-in as control
    // port values.
    class Lv2Editor : private juce::Component,
                      private juce::ComponentListener,
                      private HostControlPorts::Host
    {
    public:
        struct HostFunctions
        {
            LV2UI_Write_Function write = nullptr;
            LV2UI_Controller controller = nullptr;
            const LV2UI_Resize* resize = nullptr;   // optional
            const LV2UI_Touch* touch = nullptr;     // optional
        };

        Lv2Editor (Lv2Plugin& plugin, void* parentWindow, const HostFunctions& host,
                   const LV2_URID_Map& map, juce::Optional<float> scaleFactor);
        ~Lv2Editor() override;

        LV2UI_Widget getWidget() { return getWindowHandle(); }

        // The host's idle call: runs the messages, then sends the changes.
        void idle();

        // The host resizes its window.
        int resizeFromHost (int width, int height);

        uint32_t getOptions (LV2_Options_Option* options);
        uint32_t setOptions (const LV2_Options_Option* options);

    private:
        void resized() override;
        void paint (juce::Graphics& g) override;
        void componentMovedOrResized (juce::Component&, bool, bool wasResized) override;

        void touch (int row, bool grabbed) override;
        void write (int row, float value) override;

        void applyScale();
        void askHostForSize();

        HostDrivenMessages messages;
        Lv2Plugin& plugin;
        HostFunctions host;
        const LV2_URID_Map& map;
        juce::Optional<float> scaleFactor;
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        bool resizingForHost = false;

        JUCE_DECLARE_NON_COPYABLE (Lv2Editor)
    };
}

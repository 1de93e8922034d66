// The framework's Linux message thread for plug-ins needs its X11 window
// system, declared only where the X11 headers are included: this file keeps
// them away from the rest of the LV2 client.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_plugin_client/utility/juce_LinuxMessageThread.h>

#include "Lv2MessageThread.h"

namespace lv2client
{
    struct PluginMessageThread::Running
    {
        juce::SharedResourcePointer<juce::MessageThread> thread;
    };

    PluginMessageThread::PluginMessageThread() : running (std::make_unique<Running>()) {}
    PluginMessageThread::~PluginMessageThread() = default;

    struct HostDrivenMessages::Driven
    {
        juce::SharedResourcePointer<juce::HostDrivenEventLoop> loop;
    };

    HostDrivenMessages::HostDrivenMessages() : driven (std::make_unique<Driven>()) {}
    HostDrivenMessages::~HostDrivenMessages() = default;

    void HostDrivenMessages::processMessages()
    {
        driven->loop->processPendingEvents();
    }
}

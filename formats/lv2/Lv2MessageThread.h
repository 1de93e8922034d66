#pragma once

#include <memory>

// Where the framework's messages run inside an LV2 host on Linux. The host
// has no message loop the framework knows: while no editor is open, a thread
// of the plug-in's own runs them; while an editor is open, the host's editor
// thread runs them from its idle calls, and the plug-in's thread rests.
namespace lv2client
{
    // Held by every plug-in instance: the plug-in's own message thread
    // runs while any instance lives and no editor drives the messages.
    class PluginMessageThread
    {
    public:
        PluginMessageThread();
        ~PluginMessageThread();

    private:
        struct Running;
        std::unique_ptr<Running> running;
    };

    // Held by every open editor: the host's editor thread becomes the
    // message thread and runs the messages when it calls processMessages.
    class HostDrivenMessages
    {
    public:
        HostDrivenMessages();
        ~HostDrivenMessages();

        void processMessages();

    private:
        struct Driven;
        std::unique_ptr<Driven> driven;
    };
}

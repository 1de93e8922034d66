// A small VST3 host of its own, written against the SDK's interfaces alone
// (no framework hosting, whose windows each bring their own run loop): it
// loads the built bundle, opens the editors of two instances in X windows
// that share ONE Linux run loop, as Ardour does, removes the second view and
// checks that the first is still served: the plug-in's file descriptors stay
// on the run loop, the first editor repaints what another window uncovered,
// and a click on it still reaches the plug-in.
//
// Needs a display (run under xvfb-run); skipped without one.

#define INIT_CLASS_IID
#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivsthostapplication.h"
#include "pluginterfaces/vst/ivstmessage.h"

// Before Xlib, whose macros (None, Bool) clash with its names.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <dlfcn.h>
#include <poll.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

using namespace Steinberg;

namespace
{
    namespace fs = std::filesystem;

    bool sameId (const TUID a, const TUID b) { return std::memcmp (a, b, sizeof (TUID)) == 0; }

    // Answers an interface query with object when the wanted interface is
    // one of ids.
    tresult answerQuery (const TUID wanted, void** obj, void* object, std::initializer_list<const int8*> ids)
    {
        for (const auto* id : ids)
            if (sameId (wanted, id))
            {
                *obj = object;
                return kResultOk;
            }
        *obj = nullptr;
        return kNoInterface;
    }

    // The host's objects live for the whole test; reference counts don't
    // matter for them.
#define VELMORA_HOST_OBJECT_REFCOUNT \
    uint32 PLUGIN_API addRef() override { return 1; } \
    uint32 PLUGIN_API release() override { return 1; }

    struct HostApplication final : Vst::IHostApplication
    {
        tresult PLUGIN_API queryInterface (const TUID wanted, void** obj) override
        {
            return answerQuery (wanted, obj, this, { FUnknown_iid, Vst::IHostApplication_iid });
        }
        VELMORA_HOST_OBJECT_REFCOUNT

        tresult PLUGIN_API getName (Vst::String128 name) override
        {
            const std::u16string text = u"shared run loop host";
            std::copy (text.begin(), text.end(), name);
            name[text.size()] = 0;
            return kResultOk;
        }

        tresult PLUGIN_API createInstance (TUID, TUID, void** obj) override
        {
            *obj = nullptr;
            return kResultFalse;
        }
    };

    // Counts the parameter changes the plug-in reports, as a host records
    // automation.
    struct ComponentHandler final : Vst::IComponentHandler
    {
        tresult PLUGIN_API queryInterface (const TUID wanted, void** obj) override
        {
            return answerQuery (wanted, obj, this, { FUnknown_iid, Vst::IComponentHandler_iid });
        }
        VELMORA_HOST_OBJECT_REFCOUNT

        tresult PLUGIN_API beginEdit (Vst::ParamID) override { return kResultOk; }
        tresult PLUGIN_API performEdit (Vst::ParamID, Vst::ParamValue) override { ++edits; return kResultOk; }
        tresult PLUGIN_API endEdit (Vst::ParamID) override { return kResultOk; }
        tresult PLUGIN_API restartComponent (int32) override { return kResultOk; }

        int edits = 0;
    };

    // The host's one run loop, which it hands to every view.
    struct SharedRunLoop final : Linux::IRunLoop
    {
        tresult PLUGIN_API queryInterface (const TUID wanted, void** obj) override
        {
            return answerQuery (wanted, obj, this, { FUnknown_iid, Linux::IRunLoop_iid });
        }
        VELMORA_HOST_OBJECT_REFCOUNT

        tresult PLUGIN_API registerEventHandler (Linux::IEventHandler* handler, Linux::FileDescriptor fd) override
        {
            handlers.push_back ({ handler, fd });
            return kResultTrue;
        }

        tresult PLUGIN_API unregisterEventHandler (Linux::IEventHandler* handler) override
        {
            forget (handlers, handler);
            return kResultTrue;
        }

        tresult PLUGIN_API registerTimer (Linux::ITimerHandler* handler, Linux::TimerInterval ms) override
        {
            timers.push_back ({ handler, ms, now() + ms });
            return kResultTrue;
        }

        tresult PLUGIN_API unregisterTimer (Linux::ITimerHandler* handler) override
        {
            forget (timers, handler);
            return kResultTrue;
        }

        // Drops every entry of a handler, as the interface asks.
        template <typename Entries, typename Handler>
        static void forget (Entries& entries, Handler* handler)
        {
            entries.erase (std::remove_if (entries.begin(), entries.end(),
                                           [handler] (const auto& e) { return e.handler == handler; }),
                           entries.end());
        }

        size_t numRegistered() const { return handlers.size() + timers.size(); }

        // Serves the registered descriptors and timers, as the host's GUI
        // thread does, until done() holds; onIdle runs on every turn. False
        // when a generous guard ran out first, which only turns a hang into
        // a failure.
        bool runUntil (const std::function<bool()>& done, const std::function<void()>& onIdle = {})
        {
            const auto giveUpAt = now() + guardMs;
            while (! done())
            {
                if (now() > giveUpAt)
                    return false;

                std::vector<pollfd> fds;
                for (const auto& h : handlers)
                    fds.push_back ({ h.fd, POLLIN, 0 });

                ::poll (fds.data(), fds.size(), 5);

                for (const auto& fd : fds)
                    if ((fd.revents & POLLIN) != 0)
                        for (const auto& h : std::vector (handlers))
                            if (h.fd == fd.fd)
                                h.handler->onFDIsSet (fd.fd);

                for (auto& t : std::vector (timers))
                    if (now() >= t.due)
                    {
                        t.handler->onTimer();
                        for (auto& mine : timers)
                            if (mine.handler == t.handler)
                                mine.due = now() + mine.interval;
                    }

                if (onIdle)
                    onIdle();
            }
            return true;
        }

        static constexpr uint64 guardMs = 60000;

        static uint64 now()
        {
            using namespace std::chrono;
            return (uint64) duration_cast<milliseconds> (steady_clock::now().time_since_epoch()).count();
        }

        struct Watch { Linux::IEventHandler* handler; Linux::FileDescriptor fd; };
        struct Timer { Linux::ITimerHandler* handler; uint64 interval, due; };
        std::vector<Watch> handlers;
        std::vector<Timer> timers;
    };

    // An X window of the host's that holds one editor view.
    struct HostWindow
    {
        HostWindow (Display* d, int x, int y) : display (d)
        {
            const auto screen = DefaultScreen (display);
            window = XCreateSimpleWindow (display, RootWindow (display, screen), x, y, 880, 486, 0,
                                          BlackPixel (display, screen), 0x808080);
            XMapWindow (display, window);
            XSync (display, False);
        }

        ~HostWindow() { XDestroyWindow (display, window); XSync (display, False); }

        // The window the plug-in made inside ours.
        Window editorWindow() const
        {
            Window root = 0, parent = 0, *children = nullptr;
            unsigned int count = 0;
            XQueryTree (display, window, &root, &parent, &children, &count);
            const Window child = count > 0 ? children[0] : 0;
            if (children != nullptr)
                XFree (children);
            return child;
        }

        std::vector<unsigned long> capture() const
        {
            XWindowAttributes attributes {};
            XGetWindowAttributes (display, window, &attributes);
            std::vector<unsigned long> pixels;
            if (auto* image = XGetImage (display, window, 0, 0, (unsigned) attributes.width, (unsigned) attributes.height,
                                         AllPlanes, ZPixmap))
            {
                for (int y = 0; y < attributes.height; ++y)
                    for (int x = 0; x < attributes.width; ++x)
                        pixels.push_back (XGetPixel (image, x, y));
                XDestroyImage (image);
            }
            return pixels;
        }

        Display* display;
        Window window = 0;
    };

    // The frame of one view: it resizes the host's window and gives the view
    // the host's shared run loop.
    struct Frame final : IPlugFrame
    {
        Frame (SharedRunLoop& l, HostWindow& w) : loop (l), window (w) {}

        tresult PLUGIN_API queryInterface (const TUID wanted, void** obj) override
        {
            if (answerQuery (wanted, obj, &loop, { Linux::IRunLoop_iid }) == kResultOk)
                return kResultOk;
            return answerQuery (wanted, obj, this, { FUnknown_iid, IPlugFrame_iid });
        }
        VELMORA_HOST_OBJECT_REFCOUNT

        tresult PLUGIN_API resizeView (IPlugView* view, ViewRect* size) override
        {
            XResizeWindow (window.display, window.window, (unsigned) size->getWidth(), (unsigned) size->getHeight());
            XSync (window.display, False);
            return view->onSize (size);
        }

        SharedRunLoop& loop;
        HostWindow& window;
    };

    // The bundle's library, entered as a host enters it.
    struct Module
    {
        explicit Module (const fs::path& bundle)
        {
            for (const auto& entry : fs::recursive_directory_iterator (bundle / "Contents"))
                if (entry.path().extension() == ".so")
                    handle = dlopen (entry.path().c_str(), RTLD_NOW | RTLD_LOCAL);
            if (handle == nullptr)
                return;

            auto* enter = (bool (*) (void*)) dlsym (handle, "ModuleEntry");
            auto* getFactory = (IPluginFactory * (*) ()) dlsym (handle, "GetPluginFactory");
            if (enter != nullptr && getFactory != nullptr && enter (handle))
                factory = getFactory();
        }

        ~Module()
        {
            if (factory != nullptr)
                factory->release();
            if (auto* leave = (bool (*)()) (handle != nullptr ? dlsym (handle, "ModuleExit") : nullptr))
                leave();
            // The library stays loaded: the framework leaves threads and
            // handlers behind that would outlive its code.
        }

        void* handle = nullptr;
        IPluginFactory* factory = nullptr;
    };

    // One plug-in instance: its component and its edit controller, connected.
    struct Instance
    {
        Instance (IPluginFactory& factory, FUnknown* host, Vst::IComponentHandler& handler)
        {
            for (int32 i = 0; i < factory.countClasses(); ++i)
            {
                PClassInfo info;
                if (factory.getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, "Audio Module Class") == 0)
                    factory.createInstance (info.cid, Vst::IComponent_iid, (void**) &component);
            }
            if (component == nullptr || component->initialize (host) != kResultOk)
                return;

            TUID controllerId;
            if (component->getControllerClassId (controllerId) != kResultOk
                || factory.createInstance (controllerId, Vst::IEditController_iid, (void**) &controller) != kResultOk
                || controller->initialize (host) != kResultOk)
                return;

            controller->setComponentHandler (&handler);
            component->queryInterface (Vst::IConnectionPoint_iid, (void**) &componentPoint);
            controller->queryInterface (Vst::IConnectionPoint_iid, (void**) &controllerPoint);
            if (componentPoint != nullptr && controllerPoint != nullptr)
            {
                componentPoint->connect (controllerPoint);
                controllerPoint->connect (componentPoint);
            }
        }

        ~Instance()
        {
            if (componentPoint != nullptr && controllerPoint != nullptr)
            {
                componentPoint->disconnect (controllerPoint);
                controllerPoint->disconnect (componentPoint);
            }
            for (FUnknown* point : { (FUnknown*) componentPoint, (FUnknown*) controllerPoint })
                if (point != nullptr)
                    point->release();
            if (controller != nullptr)
            {
                controller->setComponentHandler (nullptr);
                controller->terminate();
                controller->release();
            }
            if (component != nullptr)
            {
                component->terminate();
                component->release();
            }
        }

        bool isReady() const { return controller != nullptr && componentPoint != nullptr && controllerPoint != nullptr; }

        Vst::IComponent* component = nullptr;
        Vst::IEditController* controller = nullptr;
        Vst::IConnectionPoint* componentPoint = nullptr;
        Vst::IConnectionPoint* controllerPoint = nullptr;
    };

    // An editor view shown in a host window.
    struct View
    {
        View (Instance& instance, Frame& f) : frame (f)
        {
            view = instance.controller->createView (Vst::ViewType::kEditor);
            if (view == nullptr)
                return;
            view->setFrame (&frame);
            attached = view->attached ((void*) frame.window.window, kPlatformTypeX11EmbedWindowID) == kResultTrue;
        }

        ~View() { remove(); }

        void remove()
        {
            if (view == nullptr)
                return;
            if (attached)
                view->removed();
            view->setFrame (nullptr);
            view->release();
            view = nullptr;
        }

        Frame& frame;
        IPlugView* view = nullptr;
        bool attached = false;
    };

    size_t countDifferent (const std::vector<unsigned long>& a, const std::vector<unsigned long>& b)
    {
        if (a.size() != b.size())
            return std::max (a.size(), b.size());
        size_t different = 0;
        for (size_t i = 0; i < a.size(); ++i)
            different += a[i] != b[i] ? 1 : 0;
        return different;
    }

    // Whether at most one pixel in a hundred of a capture has the colour.
    bool hardlyAny (const std::vector<unsigned long>& pixels, unsigned long colour)
    {
        return ! pixels.empty() && (size_t) std::count (pixels.begin(), pixels.end(), colour) <= pixels.size() / 100;
    }

    // The host window's own background, and that of windows that cover the
    // editor for a while.
    constexpr unsigned long hostGrey = 0x808080, coverRed = 0xff0000;

    // Covers the window with another, solid red one and takes it away again
    // once it shows, as a closing editor window uncovers what lies below it.
    bool coverAndUncover (const HostWindow& w, SharedRunLoop& loop)
    {
        const auto shown = w.capture();
        XWindowAttributes attributes {};
        XGetWindowAttributes (w.display, w.window, &attributes);
        XSetWindowAttributes overlay {};
        overlay.override_redirect = True;
        overlay.background_pixel = coverRed;
        const auto screen = DefaultScreen (w.display);
        const auto cover = XCreateWindow (w.display, RootWindow (w.display, screen), attributes.x, attributes.y,
                                          (unsigned) attributes.width, (unsigned) attributes.height, 0,
                                          CopyFromParent, InputOutput, nullptr,
                                          CWOverrideRedirect | CWBackPixel, &overlay);
        XMapRaised (w.display, cover);
        XSync (w.display, False);
        const auto covered = loop.runUntil ([&] { return countDifferent (shown, w.capture()) > shown.size() / 2; });
        XDestroyWindow (w.display, cover);
        XSync (w.display, False);
        return covered;
    }

    // A left click at a point of the editor's own window, in the editor's
    // design pixels (880 wide).
    void click (const HostWindow& w, float designX, float designY)
    {
        const auto target = w.editorWindow();
        XWindowAttributes attributes {};
        XGetWindowAttributes (w.display, target, &attributes);
        const auto scale = (float) attributes.width / 880.0f;

        XEvent event {};
        auto& button = event.xbutton;
        button.display = w.display;
        button.window = target;
        button.root = attributes.root;
        button.x = (int) (designX * scale);
        button.y = (int) (designY * scale);
        button.same_screen = True;
        button.button = Button1;

        event.type = ButtonPress;
        XSendEvent (w.display, target, True, ButtonPressMask, &event);
        event.type = ButtonRelease;
        button.state = Button1Mask;
        XSendEvent (w.display, target, True, ButtonReleaseMask, &event);
        XSync (w.display, False);
    }
}

TEST (SharedRunLoop, RemovingOneEditorLeavesTheOtherWorking)
{
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        GTEST_SKIP() << "no display";

    // Like the toolkits hosts are built on, the host takes X errors in its
    // stride; the default handler would end the process at the first one.
    XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });

    // A first run: no settings or presets of a user's.
    const auto home = fs::temp_directory_path() / ("velmora-runloop-" + std::to_string (::getpid()));
    fs::create_directories (home);
    ::setenv ("HOME", home.c_str(), 1);

    {
        Module module { fs::path (VELMORA_VST3_BUNDLE) };
        ASSERT_NE (module.factory, nullptr) << "cannot load " << VELMORA_VST3_BUNDLE;

        HostApplication host;
        ComponentHandler firstHandler, secondHandler;
        SharedRunLoop loop;

        Instance first (*module.factory, &host, firstHandler);
        Instance second (*module.factory, &host, secondHandler);
        ASSERT_TRUE (first.isReady() && second.isReady());

        HostWindow firstWindow (display, 0, 0);
        HostWindow secondWindow (display, 200, 100);
        Frame firstFrame (loop, firstWindow), secondFrame (loop, secondWindow);

        const auto drainOwnEvents = [display] {
            while (XPending (display) > 0)
            {
                XEvent e;
                XNextEvent (display, &e);
            }
        };
        const auto shows = [&] (const HostWindow& w) { return hardlyAny (w.capture(), hostGrey); };

        View firstView (first, firstFrame);
        ASSERT_TRUE (firstView.attached);
        View secondView (second, secondFrame);
        ASSERT_TRUE (secondView.attached);
        EXPECT_TRUE (loop.runUntil ([&] { return shows (firstWindow) && shows (secondWindow); }, drainOwnEvents))
            << "the editors never showed";

        const auto servedWithBoth = loop.numRegistered();
        ASSERT_GT (servedWithBoth, 0u);

        // The second window goes solid red once its editor has gone, and
        // then away: until the first editor repaints the part it uncovers,
        // that part still shows red (the editor's window has no background
        // that the server would fill it with).
        secondView.remove();
        XSetWindowBackground (display, secondWindow.window, coverRed);
        XClearWindow (display, secondWindow.window);
        XUnmapWindow (display, secondWindow.window);
        XSync (display, False);

        EXPECT_EQ (loop.numRegistered(), servedWithBoth) << "the plug-in's handlers left the shared run loop";

        // The first editor repaints what the second window uncovered, and
        // what a window over it uncovers...
        const auto repainted = [&] { return hardlyAny (firstWindow.capture(), coverRed); };
        EXPECT_TRUE (loop.runUntil (repainted, drainOwnEvents)) << "the first editor never repainted what the second window uncovered";
        ASSERT_TRUE (coverAndUncover (firstWindow, loop)) << "the covering window never showed";
        EXPECT_TRUE (loop.runUntil (repainted, drainOwnEvents)) << "the first editor no longer repaints";

        // ...and still takes clicks: the "T" switch (tempo sync) reports its
        // parameter to the host.
        const auto editsBefore = firstHandler.edits;
        click (firstWindow, 440.0f, 199.0f);
        EXPECT_TRUE (loop.runUntil ([&] { return firstHandler.edits > editsBefore; }, drainOwnEvents))
            << "the first editor no longer takes clicks";

        firstView.remove();
    }

    XCloseDisplay (display);
    fs::remove_all (home);
}

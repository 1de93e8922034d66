#include "HelperProcess.h"
#include "ScratchFolder.h"
#include <juce_gui_basics/juce_gui_basics.h>
#include <gtest/gtest.h>

#include <cstdlib>

#if VELMORA_TESTS_USE_DISPLAY
 #include <X11/Xlib.h>
#endif

// Every test binary runs with its own home folder, so the data and preset
// folders the plug-in creates land in a throw-away place rather than in the
// home of whoever runs the tests.
static juce::File makeScratchHome()
{
    auto home = makeScratchFolder ("velmora-test-home");
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    unsetenv ("XDG_CONFIG_HOME");
    unsetenv ("XDG_MUSIC_DIR");
   #if ! VELMORA_TESTS_USE_DISPLAY
    // Tests draw into images and never open windows: run them headless
    // whatever the caller's session has.
    unsetenv ("DISPLAY");
    unsetenv ("WAYLAND_DISPLAY");
   #endif
    return home;
}

int main (int argc, char** argv)
{
    const auto helper = helperprocess::isHelper (argc, argv);
    if (! helper)
        testing::InitGoogleTest (&argc, argv);

    const auto home = makeScratchHome();

   #if VELMORA_TESTS_USE_DISPLAY
    // A host, not a plug-in, answers for X errors; the framework installs
    // no handler outside its own applications. Without one, a request that
    // a bare display (no window manager, as under xvfb-run) refuses would end
    // the process.
    XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
   #endif
    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = helper ? helperprocess::runWork (argc, argv) : RUN_ALL_TESTS();
    }
    home.deleteRecursively();
    return result;
}

// Builds the real editor on a processor and writes what it shows as PNGs:
// editor-440.png, editor-880.png and editor-1760.png (the editor at those
// widths) and editor-880-browser.png (with the preset browser open).
//
//   velmora_screenshot <output folder>
//
// Runs without a display. It works in a throw-away home folder, so its data,
// settings and preset folders are scratch ones; the factory presets are
// copied into the scratch preset folder so the browser has something to show.

#include <JuceHeader.h>

#include "editor/LumiskAudioProcessorEditor.h"
#include "tools/StoredEditorWidth.h"

#include <cstdlib>
#include <iostream>

namespace
{
    juce::File makeScratchHome()
    {
        auto home = juce::File::getSpecialLocation (juce::File::tempDirectory)
                        .getChildFile ("velmora-screenshot-" + juce::Uuid().toString());
        home.createDirectory();
        setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        unsetenv ("XDG_CONFIG_HOME");
        unsetenv ("XDG_MUSIC_DIR");
        unsetenv ("DISPLAY");
        unsetenv ("WAYLAND_DISPLAY");
        return home;
    }

    bool writePng (const juce::Image& image, const juce::File& file)
    {
        file.deleteFile();
        juce::FileOutputStream out (file);
        return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
    }

    bool shoot (BrisfoldAudioProcessor& processor, int width, bool browserOpen, const juce::File& file)
    {
        storeEditorWidth (processor.dataFolderPath, width);
        LumiskAudioProcessorEditor editor (processor);

        if (browserOpen)
            editor.mainWindow->toolbar.nameButton.triggerClick();

        // Let clicks, the toolbar's timer and asynchronous updates settle.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (200);

        const auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
        const bool ok = writePng (image, file);
        std::cout << file.getFullPathName() << ": " << image.getWidth() << " x " << image.getHeight()
                  << (ok ? "" : " (not written)") << "\n";
        return ok;
    }
}

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: velmora_screenshot <output folder>\n";
        return 2;
    }

    const auto output = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    output.createDirectory();

    const auto home = makeScratchHome();
    bool ok = true;
    {
        juce::ScopedJuceInitialiser_GUI gui;

        const auto presets = juce::File::getSpecialLocation (juce::File::userMusicDirectory).getChildFile ("velmora_key");
        juce::File (VELMORA_FACTORY_PRESETS).copyDirectoryTo (presets);

        auto processor = std::make_unique<BrisfoldAudioProcessor>();

        for (const auto width : { 440, 880, 1760 })
            ok = shoot (*processor, width, false, output.getChildFile ("editor-" + juce::String (width) + ".png")) && ok;

        ok = shoot (*processor, 880, true, output.getChildFile ("editor-880-browser.png")) && ok;
    }
    home.deleteRecursively();
    return ok ? 0 : 1;
}

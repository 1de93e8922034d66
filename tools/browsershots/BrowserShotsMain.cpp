// Builds the preset toolbar on a processor whose preset folder holds the
// factory presets, opens each of its panels in turn and draws what an
// editor of 880 x 486 would show into PNGs, at scale 1 and 2.
//
//   velmora_browser_shots <output-folder>
//
// Runs without a display: everything is painted into images. The processor
// works in a throw-away home folder, so no real preset is touched.

#include <JuceHeader.h>

#include "engine/BrisfoldAudioProcessor.h"
#include "lookandfeel/CorvexLookAndFeel_V1.h"
#include "lookandfeel/LookAndFeel_SimplyCenteredTextButtons.h"
#include "presets/PresetsToolbar.h"

#include <cstdlib>
#include <iostream>
#include <memory>

namespace
{
// A stand-in for the editor's main window: its size, its background and the
// toolbar where the editor places it.
struct EditorStandIn : public juce::Component
{
    void paint (juce::Graphics& g) override
    {
        g.fillAll (findColour (juce::ResizableWindow::backgroundColourId));
    }
};

bool writePng (const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream out (file);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
}

// Ends every running fade at once: snapshots show what the user sees once
// the panels are in.
void finishFades()
{
    auto& animator = juce::Desktop::getInstance().getAnimator();
    while (animator.isAnimating())
        animator.cancelAllAnimations (true);
}

// A throw-away home with the factory presets in its preset folder, so that
// the processor's own manager finds them as on a first start.
juce::File makeScratchHome()
{
    const auto home = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile ("velmora-browser-shots-" + juce::Uuid().toString());
    home.createDirectory();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    unsetenv ("XDG_CONFIG_HOME");
    unsetenv ("XDG_MUSIC_DIR");

    const auto presets = home.getChildFile ("Music").getChildFile ("velmora_key");
    juce::File (VELMORA_FACTORY_PRESETS).copyDirectoryTo (presets);
    return home;
}

void setParameter (BrisfoldAudioProcessor& processor, const char* id, float value)
{
    auto* parameter = processor.parameters.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));

    // What the parameter state's own timer would do: the change reaches the
    // tree and the undo history as one transaction.
    processor.parameters.copyState();
    processor.undoManager.beginNewTransaction();
}

class Shots
{
public:
    explicit Shots (const juce::File& folder) : outputFolder (folder) {}

    void take (juce::Component& component, const juce::String& name)
    {
        // The tree view lays its items out on the message loop.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        finishFades();

        for (const auto scale : { 1.0f, 2.0f })
        {
            const auto image = component.createComponentSnapshot (component.getLocalBounds(), true, scale);
            const auto file = outputFolder.getChildFile (name + (scale > 1.0f ? "@2x" : "") + ".png");

            if (! writePng (image, file))
            {
                std::cerr << "could not write " << file.getFullPathName() << "\n";
                failed = true;
                continue;
            }

            std::cout << file.getFullPathName() << "\n";
        }
    }

    bool failed = false;

private:
    juce::File outputFolder;
};

int run (const juce::File& outputFolder)
{
    if (! outputFolder.createDirectory())
    {
        std::cerr << "cannot create " << outputFolder.getFullPathName() << "\n";
        return 1;
    }

    kestrune::CorvexLookAndFeel_V1 style;
    kestrune::LookAndFeel_SimplyCenteredTextButtons toolbarStyle;
    juce::LookAndFeel::setDefaultLookAndFeel (&style);

    int result = 0;
    {
        BrisfoldAudioProcessor processor;
        auto& manager = processor.presetManager;

        EditorStandIn editor;
        kestrune::PresetsToolbar toolbar (manager, &processor.undoManager);
        toolbar.setLookAndFeel (&toolbarStyle);
        toolbar.unitsPerModification = 90;
        editor.addAndMakeVisible (toolbar);
        toolbar.setBounds (52, 404, 776, 24);
        editor.setSize (880, 486);
        manager.reloadPresets();

        Shots shots (outputFolder);

        // A preset chosen with "next", then three edits.
        toolbar.nextButton.triggerClick();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        setParameter (processor, "timbre", 0.8f);
        setParameter (processor, "attack", 1.2f);
        setParameter (processor, "volume", 0.5f);
        toolbar.timerCallback();
        shots.take (toolbar, "toolbar");

        toolbar.presetsPanel.toggleVisibility();
        shots.take (editor, "browser");

        // A filter on one type and a pending edit of one cell.
        auto& panel = toolbar.presetsPanel;
        if (auto* types = panel.filterTree.rootItem->getSubItem (0))
            if (types->getNumSubItems() > 1)
                types->getSubItem (1)->setSelected (true, true, juce::sendNotification);
        panel.metadataTable.listBox.selectRow (1);
        if (! panel.metadataTable.rows.empty())
        {
            panel.metadataTable.pendingEdits[panel.metadataTable.rows.front()->file].notes = "brighter attack, less noise";
            panel.metadataTable.onEdit();
        }
        panel.repaint();
        shots.take (editor, "browser-filtered");

        panel.helpButton.triggerClick();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        shots.take (editor, "browser-help");

        // "save" comes back at the toolbar's next tick after the browser closed.
        panel.toggleVisibility();
        toolbar.timerCallback();
        toolbar.saveButton.triggerClick();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        shots.take (editor, "program-panel");

        result = shots.failed ? 1 : 0;
        toolbar.setLookAndFeel (nullptr);
    }

    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    return result;
}
}

int main (int argc, char** argv)
{
    if (argc != 2 || juce::String (argv[1]).startsWith ("-"))
    {
        std::cerr << "usage: velmora_browser_shots <output-folder>\n";
        return 2;
    }

    const auto outputFolder = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    const auto home = makeScratchHome();

    // Headless whatever the caller's session has.
    unsetenv ("DISPLAY");
    unsetenv ("WAYLAND_DISPLAY");

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = run (outputFolder);
    }

    home.deleteRecursively();
    return result;
}

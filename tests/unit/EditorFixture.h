#pragma once

// A processor with a main window or a whole editor on it, built without a
// window on the desktop, with its background places in a scratch folder.

#include "../ScratchFolder.h"
#include "../MessageLoop.h"
#include "editor/LumiskAudioProcessorEditor.h"
#include "editor/MainWindow.h"

#include <JuceHeader.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace editortest
{
    inline juce::MouseEvent mouseEvent (juce::Component& c, juce::Point<float> position = { 4.0f, 4.0f },
                                        juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                                 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, position, now, 1, false);
    }

    inline void press (juce::Component& c, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        c.mouseDown (mouseEvent (c, { 4.0f, 4.0f }, mods));
        c.mouseUp (mouseEvent (c, { 4.0f, 4.0f }, mods));
    }

    // What counts as a popup-menu click on this platform (the right button;
    // on macOS also a click with Ctrl held).
    inline std::vector<juce::ModifierKeys> popupClicks()
    {
        std::vector<juce::ModifierKeys> clicks { juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier) };
        if (juce::ModifierKeys (juce::ModifierKeys::ctrlModifier).isPopupMenu())
            clicks.push_back (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier);
        return clicks;
    }

    inline juce::Image snapshot (juce::Component& c)
    {
        return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
    }
}

class EditorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Each test starts as on a first run: no settings, no stored choice.
        settingsFile().deleteFile();
        BackgroundLocations::forThisPlatform (processor->dataFolderPath).choiceFile.deleteFile();
    }

    void TearDown() override
    {
        editor.reset();
        window.reset();
        settingsFile().deleteFile();
        scratch.deleteRecursively();
    }

    juce::File settingsFile() const { return juce::File (processor->dataFolderPath + "Settings.xml"); }

    MainWindow& openWindow()
    {
        window = makeWindow (*processor);
        return *window;
    }

    // A main window at the design size on any instance's processor.
    std::unique_ptr<MainWindow> makeWindow (BrisfoldAudioProcessor& p) const
    {
        auto w = std::make_unique<MainWindow> (p, locations);
        w->setBounds (0, 0, 880, 486);
        w->setVisible (true);
        return w;
    }

    // On a screen with the given usable area; by default on none, as
    // headless, whatever display the tests run on.
    LumiskAudioProcessorEditor& openEditor (std::optional<juce::Rectangle<int>> screen = std::nullopt)
    {
        editor = std::make_unique<LumiskAudioProcessorEditor> (*processor, screen);
        return *editor;
    }

    void writeSettings (const juce::String& xml) { settingsFile().replaceWithText (xml); }

    float value (const char* id) const { return processor->parameters.getRawParameterValue (id)->load(); }

    void setValue (const char* id, float v)
    {
        auto* p = processor->parameters.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (v));
    }

    const juce::File scratch = makeScratchFolder ("velmora-editor");
    const BackgroundLocations locations { scratch.getChildFile ("pictures").getFullPathName(),
                                          scratch.getChildFile ("choice").getChildFile ("savedBkgrd.txt") };
    std::unique_ptr<BrisfoldAudioProcessor> processor = std::make_unique<BrisfoldAudioProcessor>();
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<LumiskAudioProcessorEditor> editor;
};

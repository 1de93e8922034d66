#pragma once

#include <JuceHeader.h>

#include <memory>
#include <optional>

#include "GlobalSettings.h"
#include "MainWindow.h"

// What the host gets as the plug-in's editor: the one main window, shown
// scaled to the editor's width, from half to four times the design size.
class LumiskAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    // Opens within the usable area of the display the user works on.
    explicit LumiskAudioProcessorEditor (BrisfoldAudioProcessor&);
    // Opens within usableScreenArea; without one (no display) only the
    // resize limits apply.
    LumiskAudioProcessorEditor (BrisfoldAudioProcessor&, std::optional<juce::Rectangle<int>> usableScreenArea);
    ~LumiskAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    BrisfoldAudioProcessor& processor;
    std::unique_ptr<MainWindow> mainWindow;
    GlobalSettings settings;

    // The usable area (without panels and docks) of the display under the
    // mouse pointer, or of the main display; none when there is no display.
    static std::optional<juce::Rectangle<int>> currentScreenArea();

private:
    // Whether the editor's width now is one the user chose, as opposed to
    // one the editor set itself or a host's rounding of it.
    bool isUsersResize() const;
    // The main window at the design size, scaled to the editor's width.
    void layOut();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LumiskAudioProcessorEditor)
};

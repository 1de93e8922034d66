#pragma once

#include <JuceHeader.h>

#include <memory>

#include "GlobalSettings.h"
#include "MainWindow.h"

// What the host gets as the plug-in's editor: the one main window, shown
// scaled to the editor's width, from half to four times the design size.
class LumiskAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit LumiskAudioProcessorEditor (BrisfoldAudioProcessor&);
    ~LumiskAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    BrisfoldAudioProcessor& processor;
    std::unique_ptr<MainWindow> mainWindow;
    GlobalSettings settings;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LumiskAudioProcessorEditor)
};

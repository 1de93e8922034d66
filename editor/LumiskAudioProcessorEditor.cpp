#include "LumiskAudioProcessorEditor.h"

#include "EditorSize.h"

LumiskAudioProcessorEditor::LumiskAudioProcessorEditor (BrisfoldAudioProcessor& p)
    : juce::AudioProcessorEditor (p), processor (p)
{
    setSize (EditorSize::baseWidth, EditorSize::baseHeight);
    setResizable (true, true);
    setResizeLimits (EditorSize::minWidth, EditorSize::minHeight, EditorSize::maxWidth, EditorSize::maxHeight);

    settings.folderPath = processor.dataFolderPath;
    settings.load();

    const auto width = EditorSize::limitWidth (settings.windowWidth);
    setSize (width, EditorSize::heightFor (width));

    mainWindow = std::make_unique<MainWindow> (processor);
    addAndMakeVisible (*mainWindow);
    resized();
}

LumiskAudioProcessorEditor::~LumiskAudioProcessorEditor() = default;

void LumiskAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::blue);
}

void LumiskAudioProcessorEditor::resized()
{
    if (mainWindow == nullptr)
        return;

    mainWindow->setBounds (0, 0, EditorSize::baseWidth, EditorSize::baseHeight);
    mainWindow->applyEditorWidth (getWidth());
}

#include "LumiskAudioProcessorEditor.h"

#include "EditorSize.h"

LumiskAudioProcessorEditor::LumiskAudioProcessorEditor (BrisfoldAudioProcessor& p)
    : LumiskAudioProcessorEditor (p, currentScreenArea())
{
}

LumiskAudioProcessorEditor::LumiskAudioProcessorEditor (BrisfoldAudioProcessor& p,
                                                        std::optional<juce::Rectangle<int>> usableScreenArea)
    : juce::AudioProcessorEditor (p), processor (p)
{
    setSize (EditorSize::baseWidth, EditorSize::baseHeight);
    setResizable (true, true);
    setResizeLimits (EditorSize::minWidth, EditorSize::minHeight, EditorSize::maxWidth, EditorSize::maxHeight);

    settings.folderPath = processor.dataFolderPath;
    settings.load();

    const auto width = EditorSize::openingWidth (settings.windowWidth, usableScreenArea);
    setSize (width, EditorSize::heightFor (width));

    mainWindow = std::make_unique<MainWindow> (processor);
    addAndMakeVisible (*mainWindow);
    resized();
}

LumiskAudioProcessorEditor::~LumiskAudioProcessorEditor() = default;

std::optional<juce::Rectangle<int>> LumiskAudioProcessorEditor::currentScreenArea()
{
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    if (displays.getPrimaryDisplay() == nullptr)
        return std::nullopt;

    // The host's window, and so the editor, is most likely where the user
    // has just clicked.
    const auto* display = displays.getDisplayForPoint (juce::Desktop::getMousePosition());
    if (display == nullptr)
        display = displays.getPrimaryDisplay();

    return display->userArea;
}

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

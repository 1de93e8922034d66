#include "LumiskAudioProcessorEditor.h"

#include "EditorSize.h"

#include <cstdlib>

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
    // Opening narrower than the stored width, to fit this screen, is no
    // choice of the user's: until they resize, closing keeps the stored
    // width for the next opening on a larger screen.
    mainWindow->widthToKeep = EditorSize::limitWidth (settings.windowWidth);
    mainWindow->editorsOwnWidth = width;
    addAndMakeVisible (*mainWindow);
    layOut();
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

    if (isUsersResize())
        mainWindow->widthToKeep.reset();

    layOut();
}

bool LumiskAudioProcessorEditor::isUsersResize() const
{
    // Every width the editor gives itself (at opening, and when the main
    // window puts its width back) is recorded before the editor takes it.
    // Any other width comes from outside: the corner resizer, or the host,
    // whose window the user drags. It is compared with the editor's own
    // width, not the last one laid out, so that a slow drag of a pixel or
    // two per step adds up.
    return std::abs (getWidth() - mainWindow->editorsOwnWidth) > EditorSize::scaleRoundingSlack;
}

void LumiskAudioProcessorEditor::layOut()
{
    mainWindow->setBounds (0, 0, EditorSize::baseWidth, EditorSize::baseHeight);
    mainWindow->applyEditorWidth (getWidth());
}

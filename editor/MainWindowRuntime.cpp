#include "MainWindow.h"

#include "BoundedFileRead.h"
#include "EditorSize.h"
#include "SoftShadow.h"
#include "WarningBox.h"

#include "presets/DurableWrite.h"

MainWindow::~MainWindow()
{
    settings.windowWidth = widthToKeep.value_or (editorWidth);
    if (! settings.save())
        showWarningBox ("Saving Settings", "Failed!");

    stopTimer();
}

void MainWindow::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff111144));

    if (! background.isValid())
        return;

    const auto transform = background.getWidth() > 0 && background.getHeight() > 0
                               ? juce::AffineTransform::scale ((float) getWidth() / (float) background.getWidth(),
                                                               (float) getHeight() / (float) background.getHeight())
                               : juce::AffineTransform();
    g.drawImageTransformed (background, transform);

    // The pictures leave out the tap pad's shadow: it comes and goes with the
    // pad, which is hidden while the delay follows the tempo.
    if (tapButton.isVisible())
        drawSwitchShadow (g, tapButton.getBounds().toFloat());
}

void MainWindow::resized()
{
    // Value boxes are made by the look-and-feel; they take the label font.
    for (auto& slider : sliders)
        if (slider != nullptr)
            for (auto* child : slider->getChildren())
                if (auto* box = dynamic_cast<juce::Label*> (child))
                    if (box->getFont() != labelFont)
                        box->setFont (labelFont);
}

void MainWindow::applyEditorWidth (int w)
{
    editorWidth = w;

    if (! isVisible())
        return;

    setTransform (juce::AffineTransform::scale ((float) w / (float) EditorSize::baseWidth));

    if (auto* editor = getParentComponent())
    {
        if (editor->getWidth() != w)
            editorsOwnWidth = w;
        editor->setSize (w, EditorSize::heightFor (w));
    }
}

void MainWindow::timerCallback()
{
    if (auto* editor = getParentComponent())
        if (editor->getWidth() != editorWidth && ! editor->isMouseOverOrDragging (false))
            applyEditorWidth (editorWidth);

    if (tapButton.tapReady)
    {
        tapButton.tapReady = false;

        // Four taps span a delay of four intervals; the parameter's own
        // range maps that to its normalised value, skew included.
        if (auto* time = valueTreeState.getParameter ("time"); time != nullptr && tapButton.tapIntervalMs > 0)
        {
            const auto& info = paramInfos[ParamIndex::time];
            const auto ms = juce::jlimit ((float) info.minValue, (float) info.maxValue, 4.0f * (float) tapButton.tapIntervalMs);
            time->beginChangeGesture();
            time->setValueNotifyingHost (time->convertTo0to1 (ms));
            time->endChangeGesture();
        }
    }
}

void MainWindow::loadBackgroundChoice()
{
    backgroundFolder = backgroundLocations.folder;
    choiceFile = backgroundLocations.choiceFile;

    choiceFile.create();

    // A file name is never longer than this; a larger file is no choice of
    // ours and is not read into memory.
    constexpr juce::int64 longestChoice = 1024;

    // Only a regular file is read: a pipe or a device at this path must not
    // stall the window.
    const auto choice = readRegularTextFile (choiceFile, longestChoice);

    if (! BackgroundPictures::isPlainFileName (choice))
        return;

    // The window opens at once, with its fill colour alone: the picture
    // comes when it is ready.
    background = {};
    showBackground (juce::File (backgroundFolder).getChildFile (choice), {});
    pictureButton.setToggleState (choice == BackgroundPictures::pictureName, juce::dontSendNotification);
}

void MainWindow::showBackground (const juce::File& file, const juce::Image& ifMissing)
{
    // A picture asked for before and not delivered yet is not wanted now.
    pendingBackground.reset();

    if (auto decoded = PictureWorker::cached (file); decoded.isValid())
    {
        background = decoded;
        repaint();
        return;
    }

    // Until it comes, the window shows what it showed.
    pendingBackground = pictureWorker.request (file, [this, ifMissing] (juce::Image picture) {
        pendingBackground.reset();
        background = picture.isValid() ? picture : ifMissing;
        repaint();
    });
}

void MainWindow::pictureButtonClicked()
{
    const juce::String name = pictureButton.getToggleState() ? BackgroundPictures::pictureName
                                                             : BackgroundPictures::plainName;
    if (choiceFile.existsAsFile())
        kestrune::DurableWrite::replace (choiceFile, { name.toRawUTF8(), name.getNumBytesAsUTF8() });

    // A file without a picture shows the built-in one.
    showBackground (juce::File (backgroundFolder).getChildFile (name), defaultBackground);
}

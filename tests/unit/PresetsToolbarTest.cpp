/*
 * Tests for the presets toolbar, run through the BrowserTest fixture. Each test writes preset
 * files, builds the browser, then clicks toolbar controls or calls the toolbar's timerCallback
 * directly, and checks the manager's selection, the processor's undo history and the toolbar's
 * texts, colours and bounds. Clicks are followed by messageloop::runPending so queued work
 * finishes before the checks. Label and button states that the timer refreshes are only checked
 * after an explicit timerCallback. The last test drives ClickLabel alone with hand-built mouse
 * events.
 */
#include "BrowserFixture.h"

#include "LookAndFeelTestSupport.h"
#include "presets/PresetBrowserColours.h"

using kestrune::PresetFilter;

// --------------------------------------------------------- previous and next

TEST_F (BrowserTest, PreviousAndNextStepThroughTheVisibleListAndWrapAround)
{
    // Three presets, two of type Keys, so the filter at the end leaves A and C visible.
    writePreset ("a.xml", "A", "Keys");
    writePreset ("b.xml", "B", "Bass");
    writePreset ("c.xml", "C", "Keys");
    buildBrowser();

    // When selected is false, from is ignored and the step starts with nothing selected.
    struct Case
    {
        const char* what;
        bool selected;
        size_t from;
        bool forward;
        size_t expected;
    };

    // Without a selection, next lands on row 0 and previous on the last row, 2. Stepping forward
    // from 2 wraps to 0, and stepping back from 0 wraps to 2.
    const Case cases[] = {
        { "next without selection", false, 0, true, 0 },
        { "previous without selection", false, 0, false, 2 },
        { "next in the middle", true, 1, true, 2 },
        { "next on the last row", true, 2, true, 0 },
        { "previous on the first row", true, 0, false, 2 },
        { "previous in the middle", true, 1, false, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Clearing first keeps the previous case's result from becoming this case's starting row.
        manager->clearSelection();
        if (c.selected)
            manager->selectPreset (c.from);

        (c.forward ? toolbar->nextButton : toolbar->previousButton).triggerClick();
        messageloop::runPending();

        EXPECT_TRUE (manager->hasSelection);
        EXPECT_EQ (manager->selectedIndex, c.expected);
        // The index stored in the selection tree, the loaded preset and the name button must all
        // agree with selectedIndex.
        EXPECT_EQ (static_cast<int> (manager->selection["index"]), static_cast<int> (c.expected));
        EXPECT_EQ (manager->current->preset, manager->presets[c.expected].get());
        EXPECT_EQ (toolbar->nameButton.getButtonText(), manager->presets[c.expected]->name);
    }

    // With a filter, the steps go through the filtered list.
    manager->setFilter (PresetFilter { { "Keys" }, {} });
    // With only A and C visible, two clicks end on visible row 1, which is C. C is index 2 in the
    // full list, so selectedIndex counts rows of the filtered list.
    toolbar->nextButton.triggerClick();
    toolbar->nextButton.triggerClick();
    messageloop::runPending();
    EXPECT_EQ (manager->selectedIndex, 1u);
    EXPECT_EQ (manager->current->info.name, "C");
}

TEST_F (BrowserTest, StepsDoNothingWithAnEmptyVisibleList)
{
    writePreset ("a.xml", "A", "Keys");
    buildBrowser();
    // No preset has this type, so the visible list is empty.
    manager->setFilter (PresetFilter { { "Nothing of this type" }, {} });
    // The current object is kept so the test can show that neither click replaces it.
    const auto* before = manager->current.get();

    toolbar->nextButton.triggerClick();
    toolbar->previousButton.triggerClick();
    messageloop::runPending();

    EXPECT_FALSE (manager->hasSelection);
    EXPECT_EQ (manager->current.get(), before);
}

// ------------------------------------------------- modifications and compare

TEST_F (BrowserTest, CountsModificationsAndCompareTakesThemAllBack)
{
    // The saved values 0.25 and 0.1 are what compare must restore.
    writePreset (user, "a.xml", { "A", "", "Keys", "" }, { { "timbre", 0.25 }, { "attack", 0.1 } });
    buildBrowser();
    manager->loadPreset (manager->presets[0].get());

    toolbar->timerCallback();
    EXPECT_EQ (toolbar->modsLabel.getText(), "mods 0");
    EXPECT_EQ (toolbar->compareLabel.getText(), "original");

    change ("timbre", 0.5f);
    // The undo units taken by exactly one change become unitsPerModification below, so the three
    // changes read as "mods 3".
    const auto unitsOfOneChange = processor.undoManager.getNumberOfUnitsTakenUpByStoredCommands();
    ASSERT_GT (unitsOfOneChange, 0);
    change ("timbre", 0.75f);
    change ("attack", 1.5f);

    toolbar->unitsPerModification = unitsOfOneChange;
    toolbar->timerCallback();
    EXPECT_EQ (toolbar->modsLabel.getText(), "mods 3");
    EXPECT_EQ (toolbar->compareLabel.getText(), "edited");
    EXPECT_TRUE (manager->current->modified);

    // Counted in large units the three changes make no modification yet,
    // but a compare click still takes every one of them back.
    toolbar->unitsPerModification = 100000;
    // At 100000 units per modification the three changes count as none, so the label falls back to
    // "original" while the edits remain.
    toolbar->timerCallback();
    EXPECT_EQ (toolbar->compareLabel.getText(), "original");

    // onClick is called directly rather than through a mouse event.
    toolbar->compareLabel.onClick();

    EXPECT_FLOAT_EQ (value ("timbre"), 0.25f);
    EXPECT_FLOAT_EQ (value ("attack"), 0.1f);
    // Compare leaves nothing to undo or redo.
    EXPECT_FALSE (processor.undoManager.canUndo());
    EXPECT_FALSE (processor.undoManager.canRedo());
    EXPECT_EQ (toolbar->compareLabel.getText(), "original");
    // The unmodified snapshot still holds the loaded value of timbre.
    EXPECT_FLOAT_EQ (static_cast<float> (manager->current->unmodifiedState.getChildWithProperty ("id", "timbre")["value"]), 0.25f);
}

TEST_F (BrowserTest, UndoColourFollowsTheHistoryAndRedoRestores)
{
    writePreset ("a.xml", "A");
    buildBrowser();
    kestrune::CorvexLookAndFeel_V1 style;
    // The scope gives the toolbar this look and feel, so its colours can be compared with the
    // style's own.
    lnftest::StyleScope scope (*toolbar, style);

    toolbar->timerCallback();
    EXPECT_FALSE (toolbar->undoAvailable);
    // With an empty history, the undo button uses the plain button colour. With history, it uses
    // the on colour.
    EXPECT_EQ (toolbar->undoButton.findColour (juce::TextButton::buttonColourId),
               style.findColour (juce::TextButton::buttonColourId));

    const auto before = value ("timbre");
    change ("timbre", 0.9f);
    toolbar->timerCallback();
    EXPECT_TRUE (toolbar->undoAvailable);
    EXPECT_EQ (toolbar->undoButton.findColour (juce::TextButton::buttonColourId),
               style.findColour (juce::TextButton::buttonOnColourId));

    toolbar->undoButton.triggerClick();
    messageloop::runPending();
    EXPECT_FLOAT_EQ (value ("timbre"), before);
    // No timerCallback runs between the click and this check.
    EXPECT_FALSE (toolbar->undoAvailable);   // updated by the click itself

    toolbar->redoButton.triggerClick();
    messageloop::runPending();
    EXPECT_FLOAT_EQ (value ("timbre"), 0.9f);
}

TEST_F (BrowserTest, SaveIsDisabledWhileTheBrowserIsOpen)
{
    writePreset ("a.xml", "A");
    buildBrowser();
    EXPECT_FALSE (browser().isVisible());
    EXPECT_FALSE (programPanel().isVisible());
    // The panels already have their bounds before they are first shown.
    EXPECT_EQ (browser().getBounds(), juce::Rectangle<int> (0, 0, 880, 404));
    EXPECT_EQ (programPanel().getBounds(), juce::Rectangle<int> (0, 0, 880, 486));

    toolbar->nameButton.triggerClick();
    messageloop::runPending();
    ASSERT_TRUE (browser().isVisible());
    // The save button's enabled state is only refreshed by the timer.
    toolbar->timerCallback();
    EXPECT_FALSE (toolbar->saveButton.isEnabled());

    browser().closeButton.triggerClick();
    messageloop::runPending();
    EXPECT_FALSE (browser().isVisible());
    toolbar->timerCallback();
    EXPECT_TRUE (toolbar->saveButton.isEnabled());

    // Once the browser is closed, save opens the program panel.
    toolbar->saveButton.triggerClick();
    messageloop::runPending();
    EXPECT_TRUE (programPanel().isVisible());
}

// ---------------------------------------------------------- name and layout

TEST_F (BrowserTest, NameButtonShowsTheLoadedPresetOrAFailure)
{
    writePreset ("a.xml", "Warm Pad");
    buildBrowser();
    // Before any preset is selected, the name button shows "[init]".
    EXPECT_EQ (toolbar->nameButton.getButtonText(), "[init]");

    manager->selectPreset (0);
    EXPECT_EQ (toolbar->nameButton.getButtonText(), "Warm Pad");

    // A null preset passed to onPresetChange is shown as a failure.
    manager->onPresetChange (nullptr);
    EXPECT_EQ (toolbar->nameButton.getButtonText(), "failed!");

    // A host restore reaches no toolbar handler.
    manager->selectPreset (0);
    // setRestoredState leaves the name from the earlier selection in place.
    manager->setRestoredState (processor.parameters.copyState());
    EXPECT_EQ (toolbar->nameButton.getButtonText(), "Warm Pad");
}

TEST_F (BrowserTest, LayoutPlacesTheControlsFromTheRightEdge)
{
    writePreset ("a.xml", "A");
    buildBrowser();

    // The right-hand controls have fixed widths with 2-pixel gaps, and the name button takes the
    // width that is left. Undo, redo and mods share the top 13 pixels, and compare fills the 11
    // pixels below undo and redo.
    EXPECT_EQ (toolbar->nameButton.getBounds(), juce::Rectangle<int> (1, 0, 549, 24));
    EXPECT_EQ (toolbar->previousButton.getBounds(), juce::Rectangle<int> (552, 0, 27, 24));
    EXPECT_EQ (toolbar->nextButton.getBounds(), juce::Rectangle<int> (581, 0, 27, 24));
    EXPECT_EQ (toolbar->saveButton.getBounds(), juce::Rectangle<int> (610, 0, 35, 24));
    EXPECT_EQ (toolbar->undoButton.getBounds(), juce::Rectangle<int> (647, 0, 24, 13));
    EXPECT_EQ (toolbar->redoButton.getBounds(), juce::Rectangle<int> (673, 0, 24, 13));
    EXPECT_EQ (toolbar->modsLabel.getBounds(), juce::Rectangle<int> (699, 0, 76, 13));
    EXPECT_EQ (toolbar->compareLabel.getBounds(), juce::Rectangle<int> (647, 13, 50, 11));
    EXPECT_FLOAT_EQ (toolbar->compareLabel.getFont().getHeight(), 13.0f * 0.629f);

    // At width 227 nothing is left for the name button, so its width comes out as 0, not negative.
    toolbar->setSize (227, 24);
    EXPECT_EQ (toolbar->nameButton.getWidth(), 0);
}

TEST_F (BrowserTest, ADestroyedToolbarLeavesTheManagerHarmlessHandlers)
{
    writePreset ("a.xml", "A");
    buildBrowser();
    // The manager outlives the toolbar. The test passes if selecting and changing a value
    // afterwards do not crash.
    toolbar.reset();

    manager->selectPreset (0);
    change ("timbre", 0.3f);
    SUCCEED();
}

TEST_F (BrowserTest, UndoButtonsDrawArrowsWhoseHeadsPointApart)
{
    writePreset ("a.xml", "A");
    buildBrowser();

    // Where the top of the ink lies: the arrowhead sits at the top left for
    // undo and at the top right for redo.
    const auto topInkX = [] (kestrune::ClickUndo& button)
    {
        button.setBounds (0, 0, 40, 40);
        // The 3-pixel crop drops the button's edges. Pixel (1,1) of the crop is taken as the
        // background.
        const auto image = button.createComponentSnapshot (button.getLocalBounds(), true, 1.0f).getClippedImage ({ 3, 3, 34, 34 });
        const auto fill = image.getPixelAt (1, 1);

        // Finds the first row containing a pixel more than 60 away from the background and returns
        // the mean x of those pixels. It returns -1 when every row matches the background.
        for (int y = 0; y < image.getHeight(); ++y)
        {
            int sum = 0, count = 0;
            for (int x = 0; x < image.getWidth(); ++x)
                if (! lnftest::near (image.getPixelAt (x, y), fill, 60))
                {
                    sum += x;
                    ++count;
                }
            if (count > 0)
                return sum / count;
        }
        return -1;
    };

    const auto undoTop = topInkX (toolbar->undoButton);
    const auto redoTop = topInkX (toolbar->redoButton);
    ASSERT_GE (undoTop, 0);
    // 17 is half the 34-pixel crop, so the undo arrow's top sits in the left half and the redo
    // arrow's top in the right half.
    EXPECT_LT (undoTop, 17);
    EXPECT_GT (redoTop, 17);
}

// ------------------------------------------------------------ compare label

TEST (ClickLabel, TurnsRedUnderThePointerAndClicksOnlyWhenEnabled)
{
    kestrune::ClickLabel label ("compare", "original");
    label.setBounds (0, 0, 50, 12);
    label.setColour (juce::Label::textColourId, juce::Colours::white);
    int clicks = 0;
    label.onClick = [&] { ++clicks; };

    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto now = juce::Time::getCurrentTime();
    const auto event = [&] (juce::Point<float> at, juce::ModifierKeys mods)
    {
        // The label is both the event and originating component, with a click count of 1.
        return juce::MouseEvent (source, at, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &label, &label, now, at, now, 1, false);
    };

    label.mouseEnter (event ({ 5, 5 }, {}));
    // Hovering turns the text pure red, and leaving restores the colour that was set.
    EXPECT_EQ (label.findColour (juce::Label::textColourId), juce::Colour (0xffff0000));
    label.mouseExit (event ({ 60, 5 }, {}));
    EXPECT_EQ (label.findColour (juce::Label::textColourId), juce::Colours::white);

    // Only this release counts. The other three are outside the bounds, with the right button, or
    // on a disabled label.
    label.mouseUp (event ({ 5, 5 }, {}));
    label.mouseUp (event ({ 60, 5 }, {}));                                          // released outside
    label.mouseUp (event ({ 5, 5 }, juce::ModifierKeys::rightButtonModifier));      // pop-up menu click
    label.setEnabled (false);
    label.mouseUp (event ({ 5, 5 }, {}));
    EXPECT_EQ (clicks, 1);
}

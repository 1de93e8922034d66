/*
 * Tests the title bar's info text and its clickable link icon. `MainWindow::buildInfoText` builds
 * the text from a version, the compilation date and the wrapper type. `DrawableBar` only fills
 * `linkArea` when painted, and its `hitTest` accepts points inside that area alone. Hovering
 * recolours the link, and `openLink` is replaceable so clicks can be recorded without a browser.
 */
#include "EditorFixture.h"

TEST (InfoText, VersionBuildDateArchitectureAndFormat)
{
    // An undefined wrapper maps to an empty format, so that text ends in "Intel ".
    struct Case { juce::AudioProcessor::WrapperType type; const char* format; };
    const Case cases[] = {
        { juce::AudioProcessor::wrapperType_VST3, "VST3" },
        { juce::AudioProcessor::wrapperType_Standalone, "App" },
        { juce::AudioProcessor::wrapperType_VST, "VST" },
        { juce::AudioProcessor::wrapperType_AudioUnit, "AU" },
        { juce::AudioProcessor::wrapperType_AudioUnitv3, "AUv3" },
        { juce::AudioProcessor::wrapperType_Undefined, "" },
    };

    const auto date = juce::Time::getCompilationDate();
    // Day of month, short month name and year, each separated by a single space.
    const auto dateText = juce::String (date.getDayOfMonth()) + " " + date.getMonthName (true) + " " + juce::String (date.getYear());

    for (const auto& c : cases)
        EXPECT_EQ (MainWindow::buildInfoText ("0.9.1", c.type), "v0.9.1 [" + dateText + "] Intel " + c.format);
}

TEST_F (EditorTest, TitleBarLinkSitsBehindTheIconAlone)
{
    auto& w = openWindow();
    auto& bar = w.titleBar;
    EXPECT_TRUE (bar.infoText.endsWith ("  "));
    EXPECT_FALSE (bar.isEnabled());
    EXPECT_EQ (bar.link.toString (false), MainWindow::websiteAddress);
    EXPECT_TRUE (juce::String (MainWindow::websiteAddress).startsWith ("https://"));

    // Nothing is clickable before the first paint.
    EXPECT_TRUE (bar.linkArea.isEmpty());
    // Before the first paint the link area is empty, so even the middle of the bar misses.
    EXPECT_FALSE (bar.hitTest (500, 12));

    const auto first = editortest::snapshot (bar);
    EXPECT_NEAR (bar.linkArea.getWidth(), 16.8f, 0.001f);
    EXPECT_NEAR (bar.linkArea.getY(), 3.6f, 0.001f);
    // 0.41 × 878 is about 360, the left edge of the title region checked below.
    EXPECT_GT (bar.linkArea.getX(), 0.41f * 878.0f);

    const auto centre = bar.linkArea.getCentre().toInt();
    EXPECT_TRUE (bar.hitTest (centre.x, centre.y));
    // Only points inside the link area hit: the same x at the bottom row misses, as does a point
    // near the left end.
    EXPECT_FALSE (bar.hitTest (centre.x, 23));
    EXPECT_FALSE (bar.hitTest (60, 12));

    // In the window: the icon hits the bar; beside it, the window gets the mouse.
    EXPECT_EQ (w.getComponentAt (bar.getPosition() + centre), &bar);
    // The bar's `hitTest` decides routing in the window: outside the icon, the window itself is
    // returned.
    EXPECT_EQ (w.getComponentAt (bar.getPosition() + juce::Point<int> (200, 12)), &w);

    // Hovering colours the link; repeated paints give the same picture.
    bar.mouseEnter (editortest::mouseEvent (bar));
    EXPECT_EQ (bar.linkColour, juce::Colour (DrawableBar::hoveredLinkColour));
    const auto hovered = editortest::snapshot (bar);
    const auto changedPixels = [&] (juce::Rectangle<int> area) {
        int n = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                n += hovered.getPixelAt (x, y) != first.getPixelAt (x, y);
        return n;
    };
    const auto link = bar.linkArea.getSmallestIntegerContainer();
    // Hovering repaints the icon and the title between x 360 and the icon. The logo, brand and
    // info text stay unchanged.
    EXPECT_GT (changedPixels (link), 20);                                            // the icon
    EXPECT_GT (changedPixels ({ 360, 0, link.getX() - 360, 24 }), 50);               // the title
    EXPECT_EQ (changedPixels ({ 0, 0, 350, 24 }), 0);                                // logo and brand
    EXPECT_EQ (changedPixels ({ link.getRight() + 1, 0, 878 - link.getRight() - 1, 24 }), 0); // info text
    // Twenty hover cycles with repaints, then the whole 878×24 image must match the first paint
    // exactly, so hovering leaves nothing behind.
    for (int i = 0; i < 20; ++i)
    {
        bar.mouseExit (editortest::mouseEvent (bar));
        bar.mouseEnter (editortest::mouseEvent (bar));
        editortest::snapshot (bar);
    }
    bar.mouseExit (editortest::mouseEvent (bar));
    const auto again = editortest::snapshot (bar);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 878; ++x)
            ASSERT_EQ (again.getPixelAt (x, y), first.getPixelAt (x, y)) << x << ", " << y;
}

TEST_F (EditorTest, TitleBarClickOpensTheLinkAndSurvivesNoBrowser)
{
    auto& bar = openWindow().titleBar;
    // Painting gives the bar its link area before it is pressed.
    editortest::snapshot (bar);

    juce::StringArray opened;
    bool browserWorks = true;
    // Records each URL and answers at once with whether the browser works.
    bar.openLink = [&] (const juce::URL& url, std::function<void (bool)> whenAnswered)
    {
        opened.add (url.toString (false));
        whenAnswered (browserWorks);
    };

    editortest::press (bar);
    browserWorks = false;
    editortest::press (bar); // warning box; the bar stays usable
    browserWorks = true;
    editortest::press (bar);
    // The click after a failed one still opens the link.
    EXPECT_EQ (opened.size(), 3);
    EXPECT_EQ (opened[0], MainWindow::websiteAddress);
}

TEST (TitleBar, WithoutPictureOnlyTheGradientAndNoLink)
{
    DrawableBar bar;
    bar.setBounds (0, 0, 878, 24);
    const auto image = editortest::snapshot (bar);
    // With no picture, painting leaves the link area empty and the bar's centre misses.
    EXPECT_TRUE (bar.linkArea.isEmpty());
    EXPECT_FALSE (bar.hitTest (439, 12));
    EXPECT_EQ (image.getPixelAt (870, 12), juce::Colour (0xff111111));
}

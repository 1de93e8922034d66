#include "EditorFixture.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>

TEST (InfoText, VersionBuildDateArchitectureAndFormat)
{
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
    EXPECT_FALSE (bar.hitTest (500, 12));

    const auto first = editortest::snapshot (bar);
    EXPECT_NEAR (bar.linkArea.getWidth(), 16.8f, 0.001f);
    EXPECT_NEAR (bar.linkArea.getY(), 3.6f, 0.001f);
    EXPECT_GT (bar.linkArea.getX(), 0.41f * 878.0f);

    const auto centre = bar.linkArea.getCentre().toInt();
    EXPECT_TRUE (bar.hitTest (centre.x, centre.y));
    EXPECT_FALSE (bar.hitTest (centre.x, 23));
    EXPECT_FALSE (bar.hitTest (60, 12));

    // In the window: the icon hits the bar; beside it, the window gets the mouse.
    EXPECT_EQ (w.getComponentAt (bar.getPosition() + centre), &bar);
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
    EXPECT_GT (changedPixels (link), 20);                                            // the icon
    EXPECT_GT (changedPixels ({ 360, 0, link.getX() - 360, 24 }), 50);               // the title
    EXPECT_EQ (changedPixels ({ 0, 0, 350, 24 }), 0);                                // logo and brand
    EXPECT_EQ (changedPixels ({ link.getRight() + 1, 0, 878 - link.getRight() - 1, 24 }), 0); // info text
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
    editortest::snapshot (bar);

    juce::StringArray opened;
    bool browserWorks = true;
    bar.openLink = [&] (const juce::URL& url) { opened.add (url.toString (false)); return browserWorks; };

    editortest::press (bar);
    browserWorks = false;
    editortest::press (bar); // warning box; the bar stays usable
    browserWorks = true;
    editortest::press (bar);
    EXPECT_EQ (opened.size(), 3);
    EXPECT_EQ (opened[0], MainWindow::websiteAddress);
}

TEST (TitleBar, WithoutPictureOnlyTheGradientAndNoLink)
{
    DrawableBar bar;
    bar.setBounds (0, 0, 878, 24);
    const auto image = editortest::snapshot (bar);
    EXPECT_TRUE (bar.linkArea.isEmpty());
    EXPECT_FALSE (bar.hitTest (439, 12));
    EXPECT_EQ (image.getPixelAt (870, 12), juce::Colour (0xff111111));
}

#if JUCE_LINUX
namespace
{
    juce::File script (const juce::File& folder, const juce::String& name, const juce::String& body)
    {
        const auto file = folder.getChildFile (name);
        file.replaceWithText ("#!/bin/sh\n" + body + "\n", false, false, "\n");
        file.setExecutePermission (true);
        return file;
    }

    // State and parent of a process, from /proc ("pid (name) state ppid ...",
    // where the name may hold blanks and brackets); none once it is gone.
    std::optional<std::pair<char, int>> stateAndParent (const std::string& pid)
    {
        std::ifstream in ("/proc/" + pid + "/stat");
        std::string stat;
        if (! std::getline (in, stat))
            return std::nullopt;

        std::istringstream rest (stat.substr (stat.rfind (')') + 1));
        char state = 0;
        int parent = 0;
        if (! (rest >> state >> parent))
            return std::nullopt;
        return std::make_pair (state, parent);
    }

    // Children of this process that have ended and wait to be collected.
    int zombieChildren()
    {
        int count = 0;
        for (const auto& entry : std::filesystem::directory_iterator ("/proc"))
        {
            const auto name = entry.path().filename().string();
            if (name.find_first_not_of ("0123456789") != std::string::npos)
                continue;
            if (const auto process = stateAndParent (name); process && process->first == 'Z' && process->second == (int) ::getpid())
                ++count;
        }
        return count;
    }
}

TEST (WebsiteLink, OpensOnlyWhenAnOpenerTakesTheLink)
{
    const auto folder = makeScratchFolder ("velmora-opener");
    const auto received = folder.getChildFile ("received");
    const juce::URL link (juce::String (MainWindow::websiteAddress) + "?a=1&b=$(touch%20" + folder.getChildFile ("shell").getFullPathName() + ")");

    LinkOpener opener;
    opener.searchPath = folder.getFullPathName();

    // No program to open links: the framework would report success here.
    EXPECT_FALSE (opener.open (link));

    script (folder, "xdg-open", "exit 4");
    EXPECT_FALSE (opener.open (link));

    // The next program in turn; the link reaches it as its one argument,
    // untouched by any shell.
    script (folder, "x-www-browser", "printf '%s\\n' \"$#\" \"$1\" > '" + received.getFullPathName() + "'");
    EXPECT_TRUE (opener.open (link));
    EXPECT_EQ (received.loadFileAsString(), "1\n" + link.toString (true) + "\n");
    EXPECT_FALSE (folder.getChildFile ("shell").exists());

    // A browser that stays in the foreground counts as opened once the
    // wait is over.
    script (folder, "xdg-open", "sleep 1");
    opener.waitBudgetMs = 50;
    EXPECT_TRUE (opener.open (link));

    folder.deleteRecursively();
}

TEST (WebsiteLink, OneWaitPerClickAndNoZombieAfterIt)
{
    const auto folder = makeScratchFolder ("velmora-opener");
    const juce::URL link (MainWindow::websiteAddress);
    LinkOpener opener;
    opener.searchPath = folder.getFullPathName();

    // Every opener fails, each only after most of the wait: the click waits
    // about that once, not once for each of the six.
    const auto started = folder.getChildFile ("started");
    for (const auto& name : opener.programs)
        script (folder, name, "echo x >> '" + started.getFullPathName() + "'; sleep 1.9; exit 1");

    const auto start = juce::Time::getMillisecondCounterHiRes();
    opener.open (link);
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 5000.0);
    EXPECT_LE (juce::StringArray::fromLines (started.loadFileAsString().trim()).size(), 2);

    // An opener still running when the wait ends is left to end on its own,
    // and then nothing of it stays behind in this process.
    const auto pidFile = folder.getChildFile ("pid");
    script (folder, "stays-open", "echo $$ > '" + pidFile.getFullPathName() + "'; sleep 0.3");
    opener.programs = { "stays-open" };
    opener.waitBudgetMs = 100;
    EXPECT_TRUE (opener.open (link));

    // Settled: gone, ended, or no longer a child of ours to collect.
    const auto settled = [&] {
        const auto pid = pidFile.loadFileAsString().trim().toStdString();
        const auto process = pid.empty() ? std::nullopt : stateAndParent (pid);
        return ! pid.empty() && (! process || process->first == 'Z' || process->second != (int) ::getpid());
    };
    for (int i = 0; i < 1000 && ! settled(); ++i)
        juce::Thread::sleep (10);
    EXPECT_EQ (zombieChildren(), 0);

    folder.deleteRecursively();
}

TEST (WebsiteLink, TheTitleBarUsesTheCheckingOpener)
{
    const auto folder = makeScratchFolder ("velmora-opener");
    const auto path = juce::SystemStats::getEnvironmentVariable ("PATH", {});
    ::setenv ("PATH", folder.getFullPathName().toRawUTF8(), 1);

    DrawableBar bar;
    EXPECT_FALSE (bar.openLink (juce::URL (MainWindow::websiteAddress)));

    ::setenv ("PATH", path.toRawUTF8(), 1);
    folder.deleteRecursively();
}
#endif

/*
 * Checks GlobalSettings, which keeps four integer settings in a file named by appending
 * Settings.xml to its folderPath, and the editor's handling of the stored width. The loader tests
 * cover how ids, tag and attribute names, numbers, malformed, huge and deeply nested files are
 * treated, and the save tests cover the written layout, a round trip and a save that runs out of
 * space. The editor tests trace the stored width through opening, clamping to 440 to 3520 and to
 * the screen, resizing and closing, and check that pipes or devices in place of the settings or
 * choice files are skipped rather than read.
 */
#include "EditorFixture.h"
#include "../FileSizeLimit.h"

#include <climits>
#include <functional>

#include <sys/stat.h>

namespace
{
    // Wraps the body in a root element with an XML declaration; the root name can be changed to
    // test foreign or lower-case roots.
    juce::String settingsXml (const juce::String& body, const juce::String& root = "ALLSETTINGS")
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + root + ">" + body + "</" + root + ">";
    }

    juce::String setting (const char* id, const char* value)
    {
        // Each SETTING carries text content "x", which the loader is expected to ignore, reading
        // only the ID and Value attributes.
        return juce::String ("<SETTING ID=\"") + id + "\" Value=\"" + value + "\">x</SETTING>";
    }

    // Writes the text as the settings file under the given folder and loads it into a fresh
    // GlobalSettings.
    GlobalSettings loadFrom (const juce::File& folder, const juce::String& text)
    {
        GlobalSettings s;
        // The settings file name is appended to this path, so the file lies beside velmora_key,
        // not inside it.
        s.folderPath = folder.getChildFile ("velmora_key").getFullPathName();
        s.windowWidth = 12345; // must be replaced by the defaults or the file's value
        s.getFile().replaceWithText (text);
        s.load();
        return s;
    }
}

TEST (EditorSettings, FileLiesBesideTheDataFolder)
{
    GlobalSettings s;
    s.folderPath = "/Users/a/Library/Kestrune Data/velmora_key";
    // The file name is folderPath followed directly by Settings.xml, with no separator between
    // them.
    EXPECT_EQ (s.getFile().getFullPathName(), "/Users/a/Library/Kestrune Data/velmora_keySettings.xml");
}

TEST (EditorSettings, ReadsWhatTheFileSays)
{
    const auto folder = makeScratchFolder ("velmora-settings");

    // Expected values of showToolTips, windowWidth, useOpenGL and setColours for each text; an
    // absent setting leaves the defaults 1, 880, 0 and 0.
    struct Case { const char* what; juce::String text; int tips, width, ogl, col; };
    // Ids and the ID and Value attribute names must match exactly, while tag names match in any
    // case. A Value is read like a C integer: leading blanks and a sign are allowed, digits are
    // taken up to the first other character, none gives 0 and overflow is held at INT_MAX. A
    // missing Value reads as 0. A foreign root, other elements, an empty, non-XML, broken or very
    // deeply nested file, and a file padded to over a million characters are all expected to give
    // only the defaults.
    const Case cases[] = {
        { "all four", settingsXml (setting ("glb_stt", "0") + setting ("glb_wsz", "1320") + setting ("glb_ogl", "1") + setting ("glb_col", "5")), 0, 1320, 1, 5 },
        { "upper-case id is not ours", settingsXml (setting ("GLB_WSZ", "1320")), 1, 880, 0, 0 },
        { "digits up to the first other character", settingsXml (setting ("glb_wsz", "1200px")), 1, 1200, 0, 0 },
        { "no digits", settingsXml (setting ("glb_wsz", "abc")), 1, 0, 0, 0 },
        { "leading blanks and a sign", settingsXml (setting ("glb_stt", "  -3")), -3, 880, 0, 0 },
        { "absurdly large stops at the int range", settingsXml (setting ("glb_wsz", "99999999999999999999")), 1, INT_MAX, 0, 0 },
        { "missing Value", settingsXml ("<SETTING ID=\"glb_wsz\"/>"), 1, 0, 0, 0 },
        { "lower-case attribute names", settingsXml ("<SETTING id=\"glb_wsz\" value=\"1320\"/>"), 1, 880, 0, 0 },
        { "lower-case Value only", settingsXml ("<SETTING ID=\"glb_wsz\" value=\"1320\"/>"), 1, 0, 0, 0 },
        { "lower-case tags", settingsXml ("<setting ID=\"glb_wsz\" Value=\"1000\"/>", "allsettings"), 1, 1000, 0, 0 },
        { "the later of two wins", settingsXml (setting ("glb_wsz", "1000") + setting ("glb_wsz", "1500")), 1, 1500, 0, 0 },
        { "foreign root", settingsXml (setting ("glb_wsz", "1000"), "OTHER"), 1, 880, 0, 0 },
        { "other elements skipped", settingsXml ("<NOTE ID=\"glb_wsz\" Value=\"1000\"/>"), 1, 880, 0, 0 },
        { "empty file", "", 1, 880, 0, 0 },
        { "not XML", "width=1000", 1, 880, 0, 0 },
        { "broken XML", "<ALLSETTINGS><SETTING ID=\"glb_wsz\" Value=\"1000\">", 1, 880, 0, 0 },
        { "nested deeper than any stack", settingsXml (juce::String::repeatedString ("<a>", 200000) + setting ("glb_wsz", "1000")), 1, 880, 0, 0 },
        { "huge", settingsXml (setting ("glb_wsz", "1000") + juce::String::repeatedString ("<!-- padding -->", 80000)), 1, 880, 0, 0 },
    };

    for (const auto& c : cases)
    {
        // loadFrom rewrites the same file each time, so each case sees only its own text.
        const auto s = loadFrom (folder, c.text);
        EXPECT_EQ (s.showToolTips, c.tips) << c.what;
        EXPECT_EQ (s.windowWidth, c.width) << c.what;
        EXPECT_EQ (s.useOpenGL, c.ogl) << c.what;
        EXPECT_EQ (s.setColours, c.col) << c.what;
    }

    folder.deleteRecursively();
}

// With no folderPath the loader reads nothing and leaves the fields as they are, and save reports
// failure.
TEST (EditorSettings, WithoutFolderNothingIsReadOrWritten)
{
    GlobalSettings s;
    s.windowWidth = 1234;
    s.load();
    EXPECT_EQ (s.windowWidth, 1234);
    EXPECT_FALSE (s.save());
}

TEST (EditorSettings, SavesTheRecordInTheStoredLayoutAndReadsItBack)
{
    // An accented user folder, as on many users' machines.
    const auto folder = makeScratchFolder ("velmora-s\xc3\xa9ttings");
    // Fields in aggregate order: showToolTips, windowWidth, useOpenGL, setColours, folderPath. The
    // Kestrune Data folder is never created by the test, yet the save must still succeed.
    GlobalSettings s { 0, 1320, 1, 5, folder.getChildFile ("Kestrune Data").getChildFile ("velmora_key").getFullPathName() };
    ASSERT_TRUE (s.save());

    const auto text = s.getFile().loadFileAsString();
    // Each element's text is a readable name of the setting, and Value holds the number.
    EXPECT_TRUE (text.contains ("<SETTING ID=\"glb_stt\" Value=\"0\">Show Tool Tips</SETTING>")) << text;
    EXPECT_TRUE (text.contains ("<SETTING ID=\"glb_col\" Value=\"5\">Set Colours</SETTING>")) << text;
    // The window width is written before the OpenGL setting.
    EXPECT_LT (text.indexOf ("glb_wsz"), text.indexOf ("glb_ogl"));

    // A separate object with only the folder set reads the four values back.
    GlobalSettings back;
    back.folderPath = s.folderPath;
    back.load();
    EXPECT_EQ (back.showToolTips, 0);
    EXPECT_EQ (back.windowWidth, 1320);
    EXPECT_EQ (back.useOpenGL, 1);
    EXPECT_EQ (back.setColours, 5);

    folder.deleteRecursively();
}

// A disk that fills while the settings are saved leaves the last ones whole.
TEST (EditorSettings, ASaveCutShortFailsAndKeepsTheLastSettings)
{
    const auto folder = makeScratchFolder ("velmora-settings");
    // The first save succeeds and is the one that must survive.
    GlobalSettings s { 1, 1320, 0, 0, folder.getChildFile ("velmora_key").getFullPathName() };
    ASSERT_TRUE (s.save());

    s.windowWidth = 2000;
    bool saved = true;
    {
        // The limit applies only in this scope, and 100 bytes is less than the four SETTING
        // elements need, so the write is cut short.
        const FileSizeLimit nearlyFullDisk (100);
        saved = s.save();
    }
    EXPECT_FALSE (saved);

    GlobalSettings back;
    back.folderPath = s.folderPath;
    back.load();
    // The file still holds the width of the first save, not the 2000 of the failed one.
    EXPECT_EQ (back.windowWidth, 1320);
    // Only the settings file may remain in the folder, so no partial or temporary file is left
    // behind.
    EXPECT_EQ (folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*").size(), 1)
        << "nothing beside the settings file";

    folder.deleteRecursively();
}

// ------------------------------------------------------------------ editor size

TEST_F (EditorTest, OpensAtTheStoredWidthWithinTheResizeLimits)
{
    // Height is width × 486 / 880, truncated: 1320 gives 729, 1000 gives 552 and 440 gives 243.
    // Widths are held between 440 and 3520, so "abc" (read as 0), 0 and -50 open at 440 and 100000
    // at 3520.
    struct Case { const char* stored; int width, height; };
    const Case cases[] = {
        { nullptr, 880, 486 },
        { "1320", 1320, 729 },
        { "1000", 1000, 552 },
        { "440", 440, 243 },
        { "3520", 3520, 1944 },
        // A hand-edited file: no width or an absurd one still gives a usable editor.
        { "abc", 440, 243 },
        { "0", 440, 243 },
        { "-50", 440, 243 },
        { "100000", 3520, 1944 },
    };

    for (const auto& c : cases)
    {
        // Deleted so that the first case, with nothing stored, opens at the default 880.
        settingsFile().deleteFile();
        if (c.stored != nullptr)
            writeSettings (settingsXml (setting ("glb_wsz", c.stored)));

        auto& e = openEditor();
        EXPECT_EQ (e.getWidth(), c.width) << c.stored;
        EXPECT_EQ (e.getHeight(), c.height) << c.stored;
        // The main window keeps its design size at every width; only its transform scales it.
        EXPECT_EQ (e.mainWindow->getBounds(), juce::Rectangle<int> (0, 0, 880, 486));
        EXPECT_FLOAT_EQ (e.mainWindow->getTransform().mat00, (float) c.width / 880.0f) << c.stored;
        EXPECT_EQ (e.mainWindow->editorWidth, c.width) << c.stored;
        editor.reset();

        // Closing stores the width the editor had, never the bad one.
        GlobalSettings stored;
        stored.folderPath = processor->dataFolderPath;
        stored.load();
        // Closing writes back the width the editor ended up with, so a clamped value replaces the
        // stored one.
        EXPECT_EQ (stored.windowWidth, c.width) << c.stored;
    }
}

TEST_F (EditorTest, OpensWithinTheScreen)
{
    // Width chosen when the stored width is opened on a screen of the given usable area.
    struct Case { const char* stored; juce::Rectangle<int> screen; int width; };
    // The width is the largest whose truncated height fits. On 1366 x 736, 1334 gives 1334 ×
    // 0.55227 = 736.7, so 736, while 1335 would give 737. On 2560 x 1000, 1812 gives 1000 and 1813
    // would give 1001.
    const Case cases[] = {
        // Saved on a 4K display, opened on a smaller one: as wide as the screen.
        { "3528", { 0, 0, 1920, 1200 }, 1920 },
        { "3520", { 0, 32, 1366, 736 }, 1334 },
        // On a wide, low screen the height decides (1812 x 1000 fits 1000).
        { "3520", { 0, 0, 2560, 1000 }, 1812 },
        // A width that fits is kept; a screen below the smallest editor
        // still gets the smallest.
        { "1000", { 0, 0, 3840, 2160 }, 1000 },
        { "880", { 0, 0, 400, 200 }, 440 },
    };

    for (const auto& c : cases)
    {
        writeSettings (settingsXml (setting ("glb_wsz", c.stored)));

        auto& e = openEditor (c.screen);
        EXPECT_EQ (e.getWidth(), c.width) << c.stored << " on " << c.screen.toString();
        // 0.55227274 is 486 / 880, so the height is the width at the design's aspect ratio,
        // truncated.
        EXPECT_EQ (e.getHeight(), (int) ((float) c.width * 0.55227274f)) << c.stored;
        EXPECT_EQ (e.mainWindow->editorWidth, c.width) << c.stored;
        // The 440 minimum still applies on a screen too small for it, so containment is checked
        // only above it.
        if (c.width > 440)
        {
            EXPECT_TRUE (c.screen.withZeroOrigin().contains (e.getLocalBounds())) << c.stored;
        }
        editor.reset();
    }
}

TEST_F (EditorTest, OnlyTheUsersResizeReplacesTheStoredWidth)
{
    // A 1366 x 768 screen less its panel: a stored 1760 opens at 1341.
    const juce::Rectangle<int> smallScreen { 0, 28, 1366, 740 };

    // A drag of dx, dy in the given number of mouse moves.
    const auto cornerDrag = [] (LumiskAudioProcessorEditor& e, int dx, int dy, int moves) {
        // The framework's corner, handled as any component is by the mouse.
        juce::Component* corner = nullptr;
        for (auto* child : e.getChildren())
            if (dynamic_cast<juce::ResizableCornerComponent*> (child) != nullptr)
                corner = child;
        ASSERT_NE (corner, nullptr);

        const juce::Point<float> start { 5.0f, 5.0f };
        const auto now = juce::Time::getCurrentTime();
        auto source = juce::Desktop::getInstance().getMainMouseSource();
        const auto mods = juce::ModifierKeys::leftButtonModifier;
        corner->mouseDown (juce::MouseEvent (source, start, mods, 1.0f, 0, 0, 0, 0, corner, corner, now, start, now, 1, false));
        auto at = start;
        for (int move = 1; move <= moves; ++move)
        {
            // Integer division spreads the drag over the moves; with 200 moves for -200 it
            // advances one pixel each step.
            at = start + juce::Point<float> ((float) (dx * move / moves), (float) (dy * move / moves));
            corner->mouseDrag (juce::MouseEvent (source, at, mods, 1.0f, 0, 0, 0, 0, corner, corner, now, start, now, 1, true));
        }
        // The release carries no buttons, as a real mouse-up would.
        corner->mouseUp (juce::MouseEvent (source, at, juce::ModifierKeys(), 1.0f, 0, 0, 0, 0, corner, corner, now, start, now, 1, true));
    };

    struct Case { const char* what; std::function<void (LumiskAudioProcessorEditor&)> whileOpen; int stored; };
    // Opening on 1366 x 740 gives 1341, as 1342 would be 741 high. Sizes the editor does not pick
    // itself, or a host nudging it by about a pixel, keep the stored 1760; a real drag stores its
    // end width, whether done at once or a pixel at a time.
    const Case cases[] = {
        { "opened and closed", [] (auto&) {}, 1760 },
        { "a host height put back", [] (auto& e) { e.setSize (1341, 700); }, 1760 },
        { "the timer's size repair", [] (auto& e) { e.mainWindow->timerCallback(); }, 1760 },
        { "a host's scale rounding", [] (auto& e) { e.setSize (1340, 740); e.setSize (1342, 741); }, 1760 },
        { "the host window dragged", [] (auto& e) { e.setSize (1200, 700); }, 1200 },
        { "the corner dragged", [&] (auto& e) { cornerDrag (e, -200, -110, 1); }, 1141 },
        // A pixel per step: each step alone is within a host's rounding,
        // the drag as a whole is not.
        { "the corner dragged slowly", [&] (auto& e) { cornerDrag (e, -200, -110, 200); }, 1141 },
        { "the host window dragged slowly", [] (auto& e) { for (int w = 1340; w >= 1141; --w) e.setSize (w, 700); }, 1141 },
        { "dragged away and back", [] (auto& e) { e.setSize (1300, 700); e.setSize (1341, 740); }, 1341 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        writeSettings (settingsXml (setting ("glb_stt", "0") + setting ("glb_wsz", "1760")));

        auto& e = openEditor (smallScreen);
        // 1341 × 0.55227 = 740.6, so 740 high fills the screen's usable height exactly.
        ASSERT_EQ (e.getBounds(), juce::Rectangle<int> (0, 0, 1341, 740));
        c.whileOpen (e);
        editor.reset();

        GlobalSettings stored;
        stored.folderPath = processor->dataFolderPath;
        stored.load();
        EXPECT_EQ (stored.windowWidth, c.stored);
        EXPECT_EQ (stored.showToolTips, 0);

        // Back on a large screen.
        EXPECT_EQ (openEditor (juce::Rectangle<int> (0, 0, 3840, 2160)).getWidth(), c.stored);
        editor.reset();
    }
}

TEST_F (EditorTest, HeightFollowsTheWidthWhateverTheHostAsks)
{
    auto& e = openEditor();

    // The height a host asks for is replaced: 1000 wide gives 552 high.
    e.setSize (1000, 300);
    EXPECT_EQ (e.getBounds(), juce::Rectangle<int> (0, 0, 1000, 552));
    EXPECT_FLOAT_EQ (e.mainWindow->getTransform().mat11, 1000.0f / 880.0f);

    e.setSize (1761, 5000);
    // 1761 × 486 / 880 = 972.6, truncated to 972.
    EXPECT_EQ (e.getHeight(), 972);

    // The timer puts back the width of the last layout pass.
    e.mainWindow->editorWidth = 1320;
    e.mainWindow->timerCallback();
    EXPECT_EQ (e.getBounds(), juce::Rectangle<int> (0, 0, 1320, 729));
}

TEST_F (EditorTest, ClosingStoresWidthAndCarriesUnusedSettingsThrough)
{
    writeSettings (settingsXml (setting ("glb_stt", "5") + setting ("glb_ogl", "1") + setting ("glb_col", "5")));

    auto& e = openEditor();
    // The requested height of 10 is ignored; only the width 1100 is stored.
    e.setSize (1100, 10);
    editor.reset();

    GlobalSettings stored;
    stored.folderPath = processor->dataFolderPath;
    stored.load();
    EXPECT_EQ (stored.windowWidth, 1100);
    // Settings the editor leaves unchanged, including a showToolTips of 5, are written back as
    // they were read.
    EXPECT_EQ (stored.showToolTips, 5);
    EXPECT_EQ (stored.useOpenGL, 1);
    EXPECT_EQ (stored.setColours, 5);
}

TEST_F (EditorTest, ProcessorMakesThisEditor)
{
    EXPECT_TRUE (processor->hasEditor());
    std::unique_ptr<juce::AudioProcessorEditor> made (processor->createEditor());
    EXPECT_NE (dynamic_cast<LumiskAudioProcessorEditor*> (made.get()), nullptr);
}

#if ! JUCE_WINDOWS
// Each case puts the special file in place of both the settings file and the background choice
// file, then checks that loading and opening fall back to defaults.
TEST_F (EditorTest, PipesAndDevicesAsSettingsOrChoiceFileAreNotRead)
{
    // Either would stall the window for ever: a named pipe blocks the read
    // until someone writes, and /dev/zero never ends. Both report size 0.
    struct Case { const char* what; std::function<bool (const juce::File&)> make; };
    // mkfifo makes the pipe with owner read and write; the link is made with overwrite allowed.
    const Case cases[] = {
        { "a named pipe", [] (const juce::File& f) { return ::mkfifo (f.getFullPathName().toRawUTF8(), 0600) == 0; } },
        { "a link to /dev/zero", [] (const juce::File& f) { return juce::File ("/dev/zero").createSymbolicLink (f, true); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        for (auto file : { settingsFile(), locations.choiceFile })
        {
            file.getParentDirectory().createDirectory();
            file.deleteFile();
            ASSERT_TRUE (c.make (file));
        }

        GlobalSettings s;
        s.folderPath = processor->dataFolderPath;
        s.windowWidth = 1234;
        s.load();
        // Loading from a special file resets the width to the default 880 rather than leaving the
        // 1234 set beforehand.
        EXPECT_EQ (s.windowWidth, 880);

        auto& w = openWindow();
        EXPECT_EQ (w.editorWidth, 880);
        EXPECT_TRUE (w.tooltipsButton.getToggleState());
        // With the choice file skipped the window shows its default background, and the picture
        // and tooltips buttons are on.
        EXPECT_TRUE (w.background == w.defaultBackground);
        EXPECT_TRUE (w.pictureButton.getToggleState());

        // Closing writes a settings file of its own in the special file's place.
        w.editorWidth = 1000;
        window.reset();
        // The file written on closing is a regular file, no longer a link, and it holds the new
        // width.
        EXPECT_TRUE (settingsFile().existsAsFile());
        EXPECT_FALSE (settingsFile().isSymbolicLink());
        GlobalSettings again;
        again.folderPath = processor->dataFolderPath;
        again.load();
        EXPECT_EQ (again.windowWidth, 1000);

        // Both files are removed so the next case can create its own special file at the same
        // paths.
        for (auto file : { settingsFile(), locations.choiceFile })
            file.deleteFile();
    }
}
#endif

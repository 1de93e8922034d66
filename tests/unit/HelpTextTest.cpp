/*
 * Checks two things. The first is the help lookup, which returns a parameter's line by exact id
 * and a general line for anything else. The second is the editor's tooltip switch, which starts
 * from the stored glb_stt setting, toggles whether tips show, and stores 0 or 1.
 */
#include "EditorFixture.h"

#include "editor/HelpText.h"

TEST (HelpText, LookupReturnsTheLineFromItsSeparator)
{
    struct Case { const char* id; juce::String tip; };
    // Lines keep their trailing tabs and spaces. Ids must match exactly, so "Octave" and "octave "
    // get the general line, and the empty id gets an empty string.
    const Case cases[] = {
        { "octave", "- Mix the transposed signal with the dry signal\t" },
        { "flangerit", "- Set the amount and character (- or +) of the Flanger effect" },
        { "squeezeit", "- Apply ring modulation, up or down, to the recorded block (AM to delay) " },
        { "timbre", "- Set the amount of wave modulation, FM synthesis  " },
        { "mixphase", "- Switch the phase of the wet signal in the mix" },
        { "tap", "- Click this 4 times to set an approximate BPM for a half 4/4 bar length" },
        { "Octave", "As the name label say..." },
        { "octave ", "As the name label say..." },
        { "nothing", "As the name label say..." },
        { "", "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (MainWindow::getTooltipFor (c.id), c.tip) << c.id;

    // Every parameter has its own line.
    for (const auto& p : paramInfos)
        EXPECT_TRUE (MainWindow::getTooltipFor (p.id).startsWith ("- ")) << p.id;

    // Any edit to the help text changes this length.
    EXPECT_EQ (juce::String (helpText).length(), 2360);
}

TEST_F (EditorTest, TooltipsSwitchFollowsTheSettingsAndIsStored)
{
    struct Case { const char* stored; bool startsOn; int storedAfterTwoClicks; };
    // A stored "5" counts as on, and a missing file starts on. Two clicks restore the starting
    // state, but what is stored afterwards is always 0 or 1.
    const Case cases[] = { { "0", false, 0 }, { "5", true, 1 }, { nullptr, true, 1 } };

    for (const auto& c : cases)
    {
        settingsFile().deleteFile();
        if (c.stored != nullptr)
            writeSettings (juce::String ("<ALLSETTINGS><SETTING ID=\"glb_stt\" Value=\"") + c.stored + "\"/></ALLSETTINGS>");

        auto& w = openWindow();
        auto& knob = *w.sliders[ParamIndex::octave];
        EXPECT_EQ (w.tooltipsButton.getToggleState(), c.startsOn);
        EXPECT_EQ (w.tooltipWindow.showTips, c.startsOn);
        if (! c.startsOn)
        {
            EXPECT_EQ (w.tooltipWindow.getTipFor (knob), "");
        }

        w.tooltipsButton.triggerClick();
        messageloop::runPending();
        EXPECT_EQ (w.tooltipWindow.showTips, ! c.startsOn);
        EXPECT_EQ (w.settings.showToolTips, c.startsOn ? 0 : 1);
        if (c.startsOn)
        {
            EXPECT_EQ (w.tooltipWindow.getTipFor (knob), "");
        }

        w.tooltipsButton.triggerClick();
        messageloop::runPending();
        window.reset();

        // A fresh GlobalSettings reads the file back from the processor's data folder, not the
        // window's copy in memory.
        GlobalSettings stored;
        stored.folderPath = processor->dataFolderPath;
        stored.load();
        EXPECT_EQ (stored.showToolTips, c.storedAfterTwoClicks) << (c.stored ? c.stored : "no file");
    }
}

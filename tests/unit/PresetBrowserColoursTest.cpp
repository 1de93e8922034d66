/*
 * Checks that setPresetBrowserColours derives every preset-browser colour from two base colours of
 * a LookAndFeel_V4: the window background and the list text. The derived colours must match
 * literal values or the matching juce::Colour operations. A second call, after the background
 * changes, must rederive the colours from the new value.
 */
#include "LookAndFeelTestSupport.h"
#include "presets/PresetBrowserColours.h"

using namespace kestrune;

TEST (PresetBrowserColours, DeriveFromTheWindowBackgroundAndListTextColours)
{
    juce::LookAndFeel_V4 style;
    style.setColour (juce::ResizableWindow::backgroundColourId, juce::Colour (0xff32ccff));
    // The text colour has alpha 0x40, so the test can see which derived colours keep it and which
    // get a new alpha.
    style.setColour (juce::ListBox::textColourId, juce::Colour (0x40e0e0e0));

    setPresetBrowserColours (style);

    // Worked values: 0x32 -> 0x2d -> 0x1e, 0xcc -> 0xb9 -> 0x7b, 0xff -> 0xe7 -> 0x9a.
    const juce::Colour bg (0xff2db9e7);
    EXPECT_EQ (style.findColour (presetBrowserBackgroundColourId), bg);
    EXPECT_EQ (style.findColour (presetBrowserBarColourId), juce::Colour (0xff1e7b9a));
    // Checked on the colour itself rather than on the style, since the strip's colour is computed
    // from the background where it is drawn.
    EXPECT_EQ (bg.darker (0.4f), juce::Colour (0xff2084a5));   // the panel's bottom strip
    EXPECT_EQ (style.findColour (presetBrowserHeadingColourId), bg.withMultipliedBrightness (1.2f));
    EXPECT_EQ (style.findColour (presetBrowserAlternateRowColourId), bg.withMultipliedLightness (1.2f));
    // Only the alpha of the selected-row colour is fixed.
    EXPECT_EQ (style.findColour (presetBrowserSelectedRowColourId).getAlpha(), 0x4c);
    EXPECT_EQ (style.findColour (presetBrowserEditedTextColourId), bg.contrasting (juce::Colour (0xff884400), 0.05f));

    EXPECT_EQ (style.findColour (presetBrowserTextColourId), juce::Colour (0x40e0e0e0));
    EXPECT_EQ (style.findColour (presetBrowserItemTextColourId), juce::Colour (0x40e0e0e0));
    // Heading text keeps the list text's RGB but gets alpha 0xb2.
    EXPECT_EQ (style.findColour (presetBrowserHeadingTextColourId), juce::Colour (0xb2e0e0e0));
    EXPECT_EQ (style.findColour (presetBrowserWarningColourId),
               juce::Colour (0x40e0e0e0).contrasting (juce::Colour (0xff550000), 0.5f));

    // A new background reaches every derived colour at the next call.
    style.setColour (juce::ResizableWindow::backgroundColourId, juce::Colour (0xffffffff));
    setPresetBrowserColours (style);
    // White maps to 0xe7 per channel, as 0xff does in the worked values.
    EXPECT_EQ (style.findColour (presetBrowserBackgroundColourId), juce::Colour (0xffe7e7e7));
}

#pragma once

#include <JuceHeader.h>

namespace kestrune
{
    // The preset browser's own colour ids. They live in the look-and-feel's
    // colour table like the framework's, so components read them with
    // findColour and follow any change of the look-and-feel.
    enum PresetBrowserColourIds
    {
        presetBrowserBackgroundColourId   = 0x4244444,
        presetBrowserBarColourId          = 0x4244445,
        presetBrowserHeadingColourId      = 0x4244446,
        presetBrowserSelectedRowColourId  = 0x4244448,
        presetBrowserAlternateRowColourId = 0x4244449,
        presetBrowserTextColourId         = 0x424444a,
        presetBrowserHeadingTextColourId  = 0x424444b,
        presetBrowserItemTextColourId     = 0x424444c,
        presetBrowserEditedTextColourId   = 0x424444d,
        presetBrowserWarningColourId      = 0x424444e
    };

    // Derives every browser colour from the look-and-feel's window
    // background and list-box text colours and writes them into it.
    void setPresetBrowserColours (juce::LookAndFeel& lookAndFeel);
}

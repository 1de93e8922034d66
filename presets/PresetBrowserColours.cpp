/*
 * Derives the preset browser's colours from two of the look-and-feel's own: the window background,
 * darkened by ten percent, gives the surfaces and row tints, and the list-box text colour gives
 * the text. Call it again after either colour changes.
 */
#include "PresetBrowserColours.h"

namespace kestrune
{
    namespace
    {
        juce::Colour colourOrBlack (const juce::LookAndFeel& lookAndFeel, int colourId)
        {
            // An unset id falls back to opaque black, so every derived colour still has a base.
            return lookAndFeel.isColourSpecified (colourId) ? lookAndFeel.findColour (colourId)
                                                            : juce::Colour (0xff000000);
        }
    }

    void setPresetBrowserColours (juce::LookAndFeel& lookAndFeel)
    {
        const auto bg = colourOrBlack (lookAndFeel, juce::ResizableWindow::backgroundColourId).darker (0.1f);

        lookAndFeel.setColour (presetBrowserBarColourId, bg.darker (0.5f));
        lookAndFeel.setColour (presetBrowserBackgroundColourId, bg);
        lookAndFeel.setColour (presetBrowserHeadingColourId, bg.withMultipliedBrightness (1.2f));
        lookAndFeel.setColour (presetBrowserAlternateRowColourId, bg.withMultipliedLightness (1.2f));
        // The blue is kept only if it differs from the background by the 0.05 contrast amount,
        // then strongly saturated and made about 30% opaque (0x4c of 0xff) so the row's text shows
        // through.
        lookAndFeel.setColour (presetBrowserSelectedRowColourId,
                               bg.contrasting (juce::Colour (0xff4444ff), 0.05f)
                                 .withMultipliedSaturation (9.5f)
                                 .withAlpha (static_cast<juce::uint8> (0x4c)));

        const auto text = colourOrBlack (lookAndFeel, juce::ListBox::textColourId);

        lookAndFeel.setColour (presetBrowserTextColourId, text);
        // Headings use the text colour at about 70% opacity (0xb2 of 0xff).
        lookAndFeel.setColour (presetBrowserHeadingTextColourId, text.withAlpha (static_cast<juce::uint8> (0xb2)));
        lookAndFeel.setColour (presetBrowserItemTextColourId, text);
        lookAndFeel.setColour (presetBrowserEditedTextColourId, bg.contrasting (juce::Colour (0xff884400), 0.05f));
        lookAndFeel.setColour (presetBrowserWarningColourId, text.contrasting (juce::Colour (0xff550000), 0.5f));
    }
}

// The product's pictures, each drawn by code at the size the editor expects:
// the backgrounds, the switch filmstrips (two frames stacked: off or
// released above, on or pressed below), the maker's logo and the web icon.

#pragma once

#include <JuceHeader.h>

#include <functional>
#include <vector>

namespace velmora::pictures
{
enum class BackgroundStyle
{
    picture, // panels over a lit ground with wave art
    plain    // the same panels on a flat ground, nothing behind them
};

juce::Image drawBackground (BackgroundStyle style);

juce::Image drawModuleSwitch();  // 116 x 232: power button of a module
juce::Image drawTapButton();     // 116 x 232: pad under the tap-tempo caption
juce::Image drawOctaveSwitch();  // 348 x 696: octave down (off) or up (on)
juce::Image drawReverseSwitch(); // 232 x 232: delay forward (off) or reversed (on)
juce::Image drawPreSwitch();     // 116 x 180: flanger after (off) or before (on) the delay

juce::Image drawLogo();          // 3084 x 636 with alpha: wave symbol and maker's name
juce::Image drawTitleBarLogo();  // the logo as the title bar shows it, slightly blurred

/** The globe web icon in a 512 x 512 box, non-zero winding. */
juce::Path globePath();

/** One generated file: its path below the repository root and its bytes. */
struct GeneratedFile
{
    juce::String relativePath;
    std::function<juce::MemoryBlock()> make;
    std::function<juce::Image()> draw; // empty for files that are not pictures
};

const std::vector<GeneratedFile>& generatedFiles();
}

#pragma once

#include <JuceHeader.h>

// The editor is designed at 880 x 486 and shown at any width from half to
// four times that, always with the same proportions.
namespace EditorSize
{
    constexpr int baseWidth = 880;
    constexpr int baseHeight = 486;
    constexpr int minWidth = 440;
    constexpr int minHeight = 243;
    constexpr int maxWidth = 3520;
    constexpr int maxHeight = 1944;

    // The float nearest to 486 / 880; heights are truncated, so 1000 wide
    // gives 552 high.
    constexpr float heightFactor = 0.55227274f;

    inline int heightFor (int width) noexcept { return (int) ((float) width * heightFactor); }

    // A width from outside (a hand-edited settings file) brought within the
    // resize limits, so the editor never opens invisible or absurdly large.
    inline int limitWidth (int width) noexcept { return juce::jlimit (minWidth, maxWidth, width); }
}

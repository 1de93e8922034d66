#pragma once

#include <JuceHeader.h>

#include <optional>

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

    // A host working at a display scale converts the editor's size to its
    // own pixels and back, and may hand the editor its own width a pixel or
    // two off; a change no larger than this is nobody's choice of width.
    constexpr int scaleRoundingSlack = 2;

    // A width from outside (a hand-edited settings file) brought within the
    // resize limits, so the editor never opens invisible or absurdly large.
    inline int limitWidth (int width) noexcept { return juce::jlimit (minWidth, maxWidth, width); }

    // The widest editor whose whole window fits the area, never below the
    // smallest editor.
    inline int widestWithin (juce::Rectangle<int> area) noexcept
    {
        // Heights are truncated, so the widest width may lie just under
        // (height + 1) / factor.
        int width = juce::jmin (area.getWidth(), (int) ((float) (area.getHeight() + 1) / heightFactor));
        while (width > minWidth && heightFor (width) > area.getHeight())
            --width;
        return juce::jmax (minWidth, width);
    }

    // The width an editor opens at: the stored one within the resize limits
    // and, where a display is known, within its usable area too, so that a
    // width saved on a larger screen (or hand-edited) never leaves the
    // resize corner out of reach.
    inline int openingWidth (int storedWidth, std::optional<juce::Rectangle<int>> usableArea) noexcept
    {
        const auto width = limitWidth (storedWidth);
        return usableArea.has_value() ? juce::jmin (width, widestWithin (*usableArea)) : width;
    }
}

#pragma once

// Small helpers for the look-and-feel tests: everything is drawn into an
// image (no window, no display) and checked pixel by pixel.

#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "lookandfeel/CorvexLookAndFeel_V1.h"

#include <cmath>
#include <functional>
#include <map>

namespace lnftest
{

inline juce::Image render (int width, int height, const std::function<void (juce::Graphics&)>& draw)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    draw (g);
    return image;
}

inline juce::Colour pixel (const juce::Image& image, int x, int y)
{
    return image.getPixelAt (x, y);
}

inline juce::Colour pixelAtPolar (const juce::Image& image, float cx, float cy, float radius, float degreesFromTop)
{
    const auto a = juce::degreesToRadians (degreesFromTop);
    return image.getPixelAt ((int) std::floor (cx + radius * std::sin (a)), (int) std::floor (cy - radius * std::cos (a)));
}

/** True when two colours match within a small tolerance per channel
    (images store premultiplied pixels, so translucent colours come back
    within a step or two of what was drawn). */
inline bool near (juce::Colour a, juce::Colour b, int tolerance = 2)
{
    return std::abs ((int) a.getAlpha() - (int) b.getAlpha()) <= tolerance
        && std::abs ((int) a.getRed()   - (int) b.getRed())   <= tolerance
        && std::abs ((int) a.getGreen() - (int) b.getGreen()) <= tolerance
        && std::abs ((int) a.getBlue()  - (int) b.getBlue())  <= tolerance;
}

inline ::testing::AssertionResult coloursMatch (juce::Colour actual, juce::Colour expected, int tolerance = 2)
{
    if (near (actual, expected, tolerance))
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << "got 0x" << actual.toString() << ", expected 0x" << expected.toString();
}

inline bool imagesEqual (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;

    return true;
}

/** The bounds of all pixels that satisfy the predicate (empty when none do). */
inline juce::Rectangle<int> boundsOf (const juce::Image& image, const std::function<bool (juce::Colour)>& matches)
{
    juce::Rectangle<int> found;
    bool any = false;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (matches (image.getPixelAt (x, y)))
            {
                const juce::Rectangle<int> p (x, y, 1, 1);
                found = any ? found.getUnion (p) : p;
                any = true;
            }

    return found;
}

/** A small opaque picture of one colour, encoded as PNG. The data lives as
    long as the process, because the image cache keys pictures by address. */
inline const juce::MemoryBlock& solidPicturePng (juce::Colour colour)
{
    static std::map<juce::uint32, juce::MemoryBlock> cache;
    auto& block = cache[colour.getARGB()];

    if (block.isEmpty())
    {
        juce::Image picture (juce::Image::ARGB, 8, 8, false);
        picture.clear (picture.getBounds(), colour);
        juce::MemoryOutputStream out (block, false);
        juce::PNGImageFormat().writeImageToStream (picture, out);
    }

    return block;
}

/** A style whose sliders are drawn in their hovered look, as when the mouse
    is over them. */
template <typename Style>
struct Hovered : public Style
{
    using Style::Style;
    bool isDrawnHot (juce::Component& c) override { return c.isEnabled(); }
};

/** Keeps a component's look-and-feel pointer from outliving the style. */
struct StyleScope
{
    StyleScope (juce::Component& c, juce::LookAndFeel& style) : component (c) { component.setLookAndFeel (&style); }
    ~StyleScope() { component.setLookAndFeel (nullptr); }
    juce::Component& component;
};

} // namespace lnftest

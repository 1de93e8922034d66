/*
 * Holds the drawing helpers shared by the pictures. productFont builds a font from the embedded
 * font data, and the text helpers pass through drawFittedLine, which squeezes text horizontally to
 * fit its area. drawLogoMark fills a rounded gradient square and strokes a wave from fmWave across
 * it. pngData encodes a finished image for writing or comparison.
 */
#include "PictureStyle.h"

#include "VelmoraBinaryData.h"

namespace velmora::pictures
{
juce::Font productFont (float height)
{
    // Loaded per call: the pictures are drawn once, and a typeface held in a
    // static would outlive the framework's font machinery at exit.
    auto typeface = juce::Typeface::createSystemTypefaceFor (VelmoraBinaryData::velmora_font_ttf,
                                                             (size_t) VelmoraBinaryData::velmora_font_ttfSize);
    // If the typeface cannot be created, the framework's default font at the same height is used
    // instead.
    return typeface != nullptr ? juce::Font (typeface).withHeight (height) : juce::Font (height);
}

void drawSpacedCaps (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                     float height, float spacing, juce::Justification justification)
{
    auto font = productFont (height);
    font.setExtraKerningFactor (spacing);
    drawFittedLine (g, text.toUpperCase(), area, font, justification);
}

void drawFittedLine (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                     juce::Font font, juce::Justification justification)
{
    const auto width = font.getStringWidthFloat (text);

    // Only squeezes, never widens: text 200 px wide in a 150 px area gets a scale of 0.75. The
    // width > 0 test keeps the division safe for empty text.
    if (width > area.getWidth() && width > 0.0f)
        font.setHorizontalScale (area.getWidth() / width);

    g.setFont (font);
    // false turns off ellipsis, so the text is squeezed rather than cut.
    g.drawText (text, area, justification, false);
}

// Samples 241 points evenly from the box's left edge to its right. A value of +1 maps to the top
// edge and -1 to the bottom. With cycles 2.5 the carrier phase runs from 0 to 5π.
juce::Path fmWave (juce::Rectangle<float> box, float cycles, float depth, float ratio)
{
    juce::Path wave;
    constexpr int points = 240;

    for (int i = 0; i <= points; ++i)
    {
        const auto t = (float) i / (float) points;
        const auto phase = juce::MathConstants<float>::twoPi * cycles * t;
        const auto value = std::sin (phase + depth * std::sin (ratio * phase));
        const juce::Point<float> p (box.getX() + t * box.getWidth(), box.getCentreY() - 0.5f * box.getHeight() * value);

        if (i == 0)
            wave.startNewSubPath (p);
        else
            wave.lineTo (p);
    }

    return wave;
}

void drawLogoMark (juce::Graphics& g, juce::Rectangle<float> square)
{
    // Uses only the width, so the square argument is expected to be square.
    const auto size = square.getWidth();
    // The gradient runs diagonally from a lighter indigo at the top-left to a much darker one at
    // the bottom-right.
    g.setGradientFill (juce::ColourGradient (colours::indigo.brighter (0.25f), square.getX(), square.getY(),
                                             colours::indigo.darker (0.9f), square.getRight(), square.getBottom(), false));
    g.fillRoundedRectangle (square, 0.2f * size);

    g.setColour (juce::Colour (0xfff2f4ff));
    // A slow modulator, one cycle across the mark, squeezes the carrier's
    // cycles together and pulls them apart: frequency modulation at a glance.
    g.strokePath (fmWave (square.reduced (0.16f * size, 0.3f * size), 2.5f, -1.0f, 0.4f),
                  juce::PathStrokeType (0.075f * size, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

juce::MemoryBlock pngData (const juce::Image& picture)
{
    juce::MemoryOutputStream png;
    juce::PNGImageFormat().writeImageToStream (picture, png);
    return png.getMemoryBlock();
}
}

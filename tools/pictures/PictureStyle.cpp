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
    return typeface != nullptr ? juce::Font (typeface).withHeight (height) : juce::Font (height);
}

void drawSpacedCaps (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                     float height, float spacing, juce::Justification justification)
{
    auto font = productFont (height);
    font.setExtraKerningFactor (spacing);
    g.setFont (font);
    g.drawText (text.toUpperCase(), area, justification, false);
}

void drawSoftShadow (juce::Graphics& g, juce::Rectangle<float> shape, float cornerSize,
                     float spread, float opacity, juce::Point<float> offset)
{
    constexpr int steps = 6;

    for (int i = steps; i > 0; --i)
    {
        const auto grow = spread * (float) i / (float) steps;
        g.setColour (juce::Colours::black.withAlpha (opacity / (float) steps));
        g.fillRoundedRectangle (shape.translated (offset.x, offset.y).expanded (grow), cornerSize + grow);
    }
}

juce::Path fmWave (juce::Rectangle<float> box, float cycles, float depth)
{
    juce::Path wave;
    constexpr int points = 240;

    for (int i = 0; i <= points; ++i)
    {
        const auto t = (float) i / (float) points;
        const auto phase = juce::MathConstants<float>::twoPi * cycles * t;
        const auto value = std::sin (phase + depth * std::sin (2.0f * phase));
        const juce::Point<float> p (box.getX() + t * box.getWidth(), box.getCentreY() - 0.5f * box.getHeight() * value);

        if (i == 0)
            wave.startNewSubPath (p);
        else
            wave.lineTo (p);
    }

    return wave;
}

juce::MemoryBlock pngData (const juce::Image& picture)
{
    juce::MemoryOutputStream png;
    juce::PNGImageFormat().writeImageToStream (picture, png);
    return png.getMemoryBlock();
}
}

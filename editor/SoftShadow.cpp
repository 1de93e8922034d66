/*
 * Builds a shadow from six rounded fills, widest first, each black at a sixth of the opacity, so
 * the overlaps darken it toward the shape.
 */
#include "SoftShadow.h"

void drawSoftShadow (juce::Graphics& g, juce::Rectangle<float> shape, float cornerSize,
                     float spread, float opacity, juce::Point<float> offset)
{
    constexpr int steps = 6;

    for (int i = steps; i > 0; --i)
    {
        // For a spread of 2, grow falls from 2 to 0.33.
        const auto grow = spread * (float) i / (float) steps;
        g.setColour (juce::Colours::black.withAlpha (opacity / (float) steps));
        g.fillRoundedRectangle (shape.translated (offset.x, offset.y).expanded (grow), cornerSize + grow);
    }
}

void drawSwitchShadow (juce::Graphics& g, juce::Rectangle<float> switchArea)
{
    // Spread 2 below an offset of 1: switchShadowReach.
    drawSoftShadow (g, switchArea, 3.0f, 2.0f, 0.6f, { 0.0f, 1.0f });
}

/*
 * Builds the undo or redo arrow once, at construction, from a fixed outline in a 24 by 24 box. It
 * then paints the button from it: a rounded face whose shade follows focus, enabled state and
 * pressing, an outline, the arrow scaled into a square at the left, and the button text
 * right-aligned beside it.
 */
#include "ClickUndo.h"

namespace kestrune
{
    namespace
    {
        // The undo arrow in a 24 x 24 box: a hook whose head points left at
        // the top left. One closed outline of lines and cubic curves.
        struct Segment
        {
            // Any kind other than 'm' or 'l' is read as a cubic; 'm' and 'l' use only the first
            // two numbers.
            char kind;      // 'm' start, 'l' line, 'c' cubic (three points)
            float points[6];
        };

        // One subpath, begun by the single 'm'; its last curve ends back at 7.53, 3.47, where
        // makeArrow closes it.
        constexpr Segment undoArrow[] = {
            { 'm', { 7.53f, 3.47f } },
            { 'c', { 7.82f, 3.76f, 7.82f, 4.24f, 7.53f, 4.53f } },
            { 'l', { 5.81f, 6.25f } },
            { 'l', { 15.00f, 6.25f } },
            { 'c', { 18.18f, 6.25f, 20.75f, 8.82f, 20.75f, 12.00f } },
            { 'c', { 20.75f, 15.18f, 18.18f, 17.75f, 15.00f, 17.75f } },
            { 'l', { 8.00f, 17.75f } },
            { 'c', { 7.59f, 17.75f, 7.25f, 17.41f, 7.25f, 17.00f } },
            { 'c', { 7.25f, 16.59f, 7.59f, 16.25f, 8.00f, 16.25f } },
            { 'l', { 15.00f, 16.25f } },
            { 'c', { 17.35f, 16.25f, 19.25f, 14.35f, 19.25f, 12.00f } },
            { 'c', { 19.25f, 9.65f, 17.35f, 7.75f, 15.00f, 7.75f } },
            { 'l', { 5.81f, 7.75f } },
            { 'l', { 7.53f, 9.47f } },
            { 'c', { 7.82f, 9.76f, 7.82f, 10.24f, 7.53f, 10.53f } },
            { 'c', { 7.24f, 10.82f, 6.76f, 10.82f, 6.47f, 10.53f } },
            { 'l', { 3.47f, 7.53f } },
            { 'c', { 3.18f, 7.24f, 3.18f, 6.76f, 3.47f, 6.47f } },
            { 'l', { 6.47f, 3.47f } },
            { 'c', { 6.76f, 3.18f, 7.24f, 3.18f, 7.53f, 3.47f } },
        };

        // Redo is the mirror image: every x becomes 24 - x.
        juce::Path makeArrow (bool mirrored)
        {
            // Only x is mirrored and y is kept, so the undo tip at x 3.47 lands at 20.53 for redo.
            const auto x = [mirrored] (float value) { return mirrored ? 24.0f - value : value; };
            juce::Path path;

            for (const auto& segment : undoArrow)
            {
                const auto* p = segment.points;

                if (segment.kind == 'm')
                    path.startNewSubPath (x (p[0]), p[1]);
                else if (segment.kind == 'l')
                    path.lineTo (x (p[0]), p[1]);
                else
                    path.cubicTo (x (p[0]), p[1], x (p[2]), p[3], x (p[4]), p[5]);
            }

            path.closeSubPath();
            path.setUsingNonZeroWinding (true);
            return path;
        }
    }

    ClickUndo::ClickUndo (Direction direction)
        : shape (makeArrow (direction == Direction::redo))
    {
        // Tells the framework that paint stays within the bounds, which spares it a clip region.
        setPaintingIsUnclipped (true);
    }

    void ClickUndo::paint (juce::Graphics& g)
    {
        // Half a pixel in from each edge, so the one-pixel outline falls on whole pixels; a button
        // under a pixel wide or high gets zero size, not negative.
        const auto area = juce::Rectangle<float> (0.5f, 0.5f,
                                                  juce::jmax (0.0f, static_cast<float> (getWidth()) - 1.0f),
                                                  juce::jmax (0.0f, static_cast<float> (getHeight()) - 1.0f));

        auto base = findColour (juce::TextButton::buttonColourId, true);
        // Focus on the button or any child strengthens the colour; otherwise it is toned down.
        // Disabled then halves the alpha.
        base = base.withMultipliedSaturation (hasKeyboardFocus (true) ? 1.4f : 0.9f);
        if (! isEnabled())
            base = base.withMultipliedAlpha (0.5f);

        // Pressing pulls the face further from the base colour (0.2 against 0.05); the arrow and
        // text contrast strongly with that face.
        const auto fill = base.contrasting (isDown() ? 0.2f : 0.05f);
        g.setColour (fill);
        g.fillRoundedRectangle (area, 1.2f);

        g.setColour (getLookAndFeel().findColour (juce::ComboBox::outlineColourId));
        g.drawRoundedRectangle (area, 1.2f, 1.0f);

        const auto foreground = fill.contrasting (0.9f);
        g.setColour (foreground);

        const auto h = getHeight();
        // For a 24-pixel-high button the arrow fits a 22-pixel square at (2, 1), centred there
        // with its proportions kept.
        const auto side = static_cast<float> (h - 2);

        if (side > 0.0f && ! shape.isEmpty())
            g.fillPath (shape, shape.getTransformToScaleToFit (2.0f, 1.0f, side, side, true));

        g.setFont (juce::Font (area.getHeight(), juce::Font::plain));
        // The text box starts at h - 2, where the arrow square ends, and is the width minus h
        // wide: for h 24 and width 80 it runs from 22 to 78, on one line.
        g.drawFittedText (getButtonText(), h - 2, 0, getWidth() - h, h, juce::Justification::centredRight, 1);
    }
}

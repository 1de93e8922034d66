// Knobs, linear sliders and their text boxes and buttons.

#include "CorvexLookAndFeel_V1.h"

namespace kestrune
{

namespace
{
    // Single-precision constants of the knob's geometry, kept as the decimals
    // the drawing was tuned with rather than as exact pi fractions.
    constexpr float quarterTurn = 1.5708f;
    // Multiplies the start angle of the value arc when a slider's minimum is below zero; see
    // drawKnob.
    constexpr float bipolarStartFactor = 1.6666f;

    // A translucent grey for the disabled knob arc and pointer and for the handle of a disabled
    // bar.
    const juce::Colour disabledGrey (0x80808080);

    // Created on the first call and shared by the linear slider thumb and the bar handle.
    const juce::DropShadow& sliderShadow()
    {
        static const juce::DropShadow shadow (juce::Colour (0xe6000000), 4, { 1, 1 });
        return shadow;
    }
}

// A disabled component is never drawn hot, even while the mouse is over it.
bool CorvexLookAndFeel_V1::isDrawnHot (juce::Component& component)
{
    return component.isEnabled() && component.isMouseOverOrDragging();
}

//==============================================================================
void CorvexLookAndFeel_V1::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                             float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider)
{
    // 16 intervals give 17 tick marks, one at each end of the travel.
    drawKnob (g, x, y, width, height, sliderPos, rotaryStartAngle, rotaryEndAngle, slider, 16);
}

void CorvexLookAndFeel_V1::drawKnob (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                     float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider,
                                     int tickIntervals)
{
    const auto fx = (float) x;
    const auto fy = (float) y;
    const auto w = (float) width;
    const auto h = (float) height;
    const auto centreX = fx + 0.5f * w;
    const auto centreY = fy + 0.5f * h;
    // The radius is half the smaller side minus 2. For example, a 60 by 40 area gives 18.
    const auto radius = juce::jmin (0.5f * w, 0.5f * h) - 2.0f;
    // The angle moves linearly between the two ends. For example, with ends at −2.5 and 2.5 and a
    // position of 0.5, the angle is 0, straight up.
    const auto angle = rotaryStartAngle + sliderPos * (rotaryEndAngle - rotaryStartAngle);
    const auto enabled = slider.isEnabled();
    const auto hot = isDrawnHot (slider);

    // The shadow sits under the picture's rim for every size of knob.
    const auto inset = 0.089f * w;
    {
        // The inset comes from the width alone and is applied on both axes, so a knob that is not
        // square gets an elliptical shadow.
        juce::Path body;
        body.addEllipse (fx + inset, fy + inset, w - 2.0f * inset, h - 2.0f * inset);
        juce::DropShadow (juce::Colour (0xe6000000), 1, {}).drawForPath (g, body);
    }

    // A radius of 12 or less means the smaller side is at most 28 pixels.
    if (radius <= 12.0f)
    {
        // Too small for the picture and the tick marks: a plain disc and a line.
        g.setColour (slider.findColour (juce::Slider::rotarySliderOutlineColourId).brighter (0.5f));
        g.fillEllipse (fx + 1.0f, fy + 1.0f, juce::jmax (0.0f, w - 2.0f), juce::jmax (0.0f, h - 2.0f));

        g.setColour (enabled ? slider.findColour (juce::Slider::thumbColourId).darker (0.9f).withAlpha (hot ? 1.0f : 0.9f)
                             : juce::Colour (0xff808080));

        // The line goes from the centre to the rim, toward negative y, so at angle 0 it points up.
        // Its thickness is 0.2 of the radius, and it is rotated by the value angle. A zero radius
        // draws no line.
        if (radius > 0.0f)
        {
            juce::Path line;
            line.addLineSegment ({ 0.0f, 0.0f, 0.0f, -radius }, 0.2f * radius);
            g.fillPath (line, juce::AffineTransform::rotation (angle).translated (centreX, centreY));
        }

        return;
    }

    // Without a valid image, the arc, ticks and pointer are still drawn over the shadow.
    if (knobImage.isValid())
    {
        // Drawn at the shadow's opacity, so the shadow deepens its tones a little.
        g.setOpacity (0.9f);

        // The target lies 1 pixel inside the shadow ellipse on every side. stretchToFit distorts
        // the image to fill it.
        const juce::Rectangle<float> target (fx + inset + 1.0f, fy + inset + 1.0f,
                                             juce::jmax (0.0f, w - 2.0f * inset - 2.0f),
                                             juce::jmax (0.0f, h - 2.0f * inset - 2.0f));

        if (! target.isEmpty())
            g.drawImageTransformed (knobImage,
                                    juce::RectanglePlacement (juce::RectanglePlacement::stretchToFit)
                                        .getTransformToFit (knobImage.getBounds().toFloat(), target),
                                    false);
    }

    // A bipolar knob's arc starts from the top rather than from the left end.
    {
        // The arc runs from the scaled start angle to the current angle. Its inner edge is at 0.9
        // of the radius, so the ring is a tenth of the radius thick.
        const auto startFactor = slider.getMinimum() < 0.0 ? bipolarStartFactor : 1.0f;
        g.setColour (enabled ? slider.findColour (juce::Slider::rotarySliderFillColourId).withAlpha (hot ? 1.0f : 0.9f)
                             : disabledGrey);

        juce::Path arc;
        arc.addPieSegment (centreX - radius, centreY - radius, 2.0f * radius, 2.0f * radius,
                           rotaryStartAngle * startFactor, angle, 0.9f);
        g.fillPath (arc);
    }

    {
        juce::Path ticks;
        const auto range = rotaryEndAngle - rotaryStartAngle;

        for (int i = 0; i <= tickIntervals; ++i)
        {
            // Ticks are spaced evenly over the travel. The quarter turn is subtracted because the
            // slider's angles start at the top, while cos and sin start at the right. The marks
            // run from 95% to 99% of the radius.
            const auto t = rotaryStartAngle - quarterTurn + (float) i * range / (float) tickIntervals;
            const auto c = std::cos (t);
            const auto s = std::sin (t);
            ticks.addLineSegment ({ centreX + 0.95f * radius * c, centreY + 0.95f * radius * s,
                                    centreX + 0.99f * radius * c, centreY + 0.99f * radius * s },
                                  0.9f);
        }

        g.setColour (slider.findColour (juce::Slider::thumbColourId).withAlpha ((juce::uint8) (hot ? 0xe6 : 0x80)));
        g.strokePath (ticks, juce::PathStrokeType (0.9f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    }

    {
        juce::Path pointer;
        // The arrow lies along the x axis, from 0.2 of the radius out to 0.99 of it on the
        // negative side. Its width scales with the knob width.
        pointer.addArrow ({ 0.2f * radius, 0.0f, -0.9f * 1.1f * radius, 0.0f }, 0.05f * w, 0.06f * w, 0.06f * w);
        pointer = pointer.createPathWithRoundedCorners (4.0f);

        // The hub circle is drawn into the same path, so one shadow and one fill cover both.
        const auto hub = 0.2f * radius + 0.16f * w;
        pointer.addEllipse (-hub, -hub, 2.0f * hub, 2.0f * hub);
        // Rotating by the angle plus a quarter turn turns the arrow from the negative x direction
        // to straight up at angle 0, matching the small knob's line.
        pointer.applyTransform (juce::AffineTransform::rotation (angle + quarterTurn).translated (centreX, centreY));

        // The pointer's shadow is drawn only when the knob is enabled.
        if (enabled)
        {
            juce::DropShadow (juce::Colours::black, 4, {}).drawForPath (g, pointer);
            g.setColour (slider.findColour (juce::Slider::thumbColourId).withAlpha (hot ? 1.0f : 0.9f));
        }
        else
        {
            g.setColour (disabledGrey);
        }

        g.fillPath (pointer);
    }

    g.setColour (slider.findColour (juce::Slider::backgroundColourId));
    // A circle 43.8% of the width across, in the background colour, is drawn last and covers the
    // middle of the hub. It uses the width for both axes, so it stays round.
    g.fillEllipse (centreX - 0.219f * w, centreY - 0.219f * w, 0.438f * w, 0.438f * w);
}

//==============================================================================
void CorvexLookAndFeel_V1::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height,
                                             float sliderPos, float minSliderPos, float maxSliderPos,
                                             juce::Slider::SliderStyle style, juce::Slider& slider)
{
    if (style == juce::Slider::LinearBar || style == juce::Slider::LinearBarVertical)
    {
        // Bar styles are drawn entirely by drawLinearBar.
        drawLinearBar (g, x, y, width, height, sliderPos, slider);
        return;
    }

    const auto isTwoVal   = style == juce::Slider::TwoValueVertical   || style == juce::Slider::TwoValueHorizontal;
    const auto isThreeVal = style == juce::Slider::ThreeValueVertical || style == juce::Slider::ThreeValueHorizontal;
    const auto horizontal = slider.isHorizontal();

    const auto fx = (float) x;
    const auto fy = (float) y;
    const auto w = (float) width;
    const auto h = (float) height;

    // The track width is a quarter of the slider's thickness, capped at 2. For example, a
    // horizontal slider 6 high gives 1.5.
    const auto trackWidth = juce::jmin ((horizontal ? h : w) * 0.25f, 2.0f);

    // A horizontal track runs left to right through the middle. A vertical track starts at the
    // bottom and runs up.
    const juce::Point<float> startPoint (horizontal ? fx : fx + 0.5f * w, horizontal ? fy + 0.5f * h : fy + h);
    const juce::Point<float> endPoint   (horizontal ? fx + w : startPoint.x, horizontal ? startPoint.y : fy);

    juce::Path backgroundTrack;
    backgroundTrack.startNewSubPath (startPoint);
    backgroundTrack.lineTo (endPoint);

    const auto background = slider.findColour (juce::Slider::backgroundColourId);
    g.setColour (background.darker (0.9f).withAlpha ((juce::uint8) 0xff));
    // The background track is three track widths thick with square caps, in an opaque shade of the
    // background colour darkened by 0.9. A thin frame 4 pixels outside it follows.
    g.strokePath (backgroundTrack, { 3.0f * trackWidth, juce::PathStrokeType::curved, juce::PathStrokeType::square });

    g.setColour (background.brighter (0.1f).withAlpha ((juce::uint8) 0xe6));
    g.drawRect (backgroundTrack.getBounds().expanded (4.0f), 0.4f);

    juce::Point<float> minPoint, maxPoint, thumbPoint;

    if (isTwoVal || isThreeVal)
    {
        // Two- and three-value sliders place the minimum, maximum and value positions on the
        // track's centre line.
        auto along = [&] (float pos) { return horizontal ? juce::Point<float> (pos, 0.5f * h)
                                                         : juce::Point<float> (0.5f * w, pos); };
        minPoint = along (minSliderPos);
        maxPoint = along (maxSliderPos);
        thumbPoint = along (sliderPos);
    }
    else
    {
        // A single-value slider's track runs from the start point to the value position.
        minPoint = startPoint;
        maxPoint = horizontal ? juce::Point<float> (sliderPos, fy + 0.5f * h)
                              : juce::Point<float> (fx + 0.5f * w, sliderPos);
    }

    const auto thumbSize = (float) getSliderThumbRadius (slider);

    // A horizontal slider around zero shows its value from the middle.
    auto trackStart = minPoint;

    // This applies only when the slider is wider than tall and its range spans zero. The value
    // track then starts halfway between the end positions and runs to the value on either side.
    // For example, ends at 10 and 210 start it at 110.
    if (slider.getWidth() > slider.getHeight() && slider.getMinimum() < 0.0 && slider.getMaximum() > 0.0)
        trackStart.x = minSliderPos + 0.5f * (maxSliderPos - minSliderPos);

    juce::Path valueTrack;
    valueTrack.startNewSubPath (trackStart);
    // A three-value slider's track ends at the middle thumb; the other styles end at maxPoint.
    valueTrack.lineTo (isThreeVal ? thumbPoint : maxPoint);
    g.setColour (slider.findColour (juce::Slider::trackColourId).withSaturation (0.5f));
    g.strokePath (valueTrack, { 2.0f * trackWidth, juce::PathStrokeType::curved, juce::PathStrokeType::square });

    const auto thumbColour = slider.findColour (juce::Slider::thumbColourId);

    // A two-value slider draws no rectangular thumb, only the two pointers below.
    if (! isTwoVal)
    {
        // The thumb is 0.7 of its size across the direction of travel. For example, a size of 20
        // gives a 14 by 20 thumb on a horizontal slider.
        const auto thumb = (horizontal ? juce::Rectangle<float> (0.7f * thumbSize, thumbSize)
                                       : juce::Rectangle<float> (thumbSize, 0.7f * thumbSize))
                               .withCentre (isThreeVal ? thumbPoint : maxPoint);

        juce::Path thumbShape;
        thumbShape.addRoundedRectangle (thumb, 0.9f);
        sliderShadow().drawForPath (g, thumbShape);

        g.setColour (thumbColour.darker (0.5f));
        g.fillPath (thumbShape);
        g.setColour (juce::Colour (0xff111111));
        g.strokePath (thumbShape, juce::PathStrokeType (0.5f));

        g.setColour (thumbColour);
        // A 2-pixel stripe through the thumb's centre, across the direction of travel, in the full
        // thumb colour.
        g.fillRect (horizontal ? juce::Rectangle<float> (thumb.getCentreX() - 1.0f, thumb.getY(), 2.0f, thumb.getHeight())
                               : juce::Rectangle<float> (thumb.getX(), thumb.getCentreY() - 1.0f, thumb.getWidth(), 2.0f));
    }

    if (isTwoVal || isThreeVal)
    {
        // The pointers are two track widths in size and sit on opposite sides of the track, facing
        // it. On a horizontal slider, the minimum pointer is above and points down (direction 2),
        // and the maximum is below and points up (direction 4). On a vertical slider, direction 1
        // points right and direction 3 points left.
        const auto sr = juce::jmin (trackWidth, (horizontal ? h : w) * 0.4f);
        const auto size = 2.0f * trackWidth;

        if (horizontal)
        {
            drawPointer (g, minSliderPos - sr, juce::jmax (0.0f, fy + 0.5f * h - size), size, thumbColour, 2);
            drawPointer (g, maxSliderPos - trackWidth, juce::jmin (fy + h - size, fy + 0.5f * h), size, thumbColour, 4);
        }
        else
        {
            drawPointer (g, juce::jmax (0.0f, fx + 0.5f * w - size), minSliderPos - trackWidth, size, thumbColour, 1);
            drawPointer (g, juce::jmin (fx + w - size, fx + 0.5f * w), maxSliderPos - sr, size, thumbColour, 3);
        }
    }
}

void CorvexLookAndFeel_V1::drawLinearBar (juce::Graphics& g, int x, int y, int width, int height,
                                          float sliderPos, juce::Slider& slider)
{
    const auto fx = (float) x;
    const auto fy = (float) y;
    const auto w = (float) width;
    const auto h = (float) height;
    // The inner area is inset half a pixel. jmax keeps its size at zero or more for bars under 1
    // pixel.
    const auto innerW = juce::jmax (0.0f, w - 1.0f);
    const auto innerH = juce::jmax (0.0f, h - 1.0f);
    const juce::Rectangle<float> inner (fx + 0.5f, fy + 0.5f, innerW, innerH);

    g.setColour (slider.findColour (juce::Slider::backgroundColourId));
    g.fillRect (inner);

    g.setColour (slider.findColour (juce::Slider::rotarySliderFillColourId));
    // A rounded frame in the arc fill colour, 1 pixel outside the inner area on every side.
    g.drawRoundedRectangle (fx - 0.5f, fy - 0.5f, innerW + 2.0f, innerH + 2.0f, 2.0f, 1.0f);

    juce::Rectangle<float> handle;

    // A bar no taller than it is wide is treated as horizontal; otherwise it fills from the
    // bottom.
    if (height <= width)
    {
        // With no inner width, only the background and frame are drawn. Returning here also avoids
        // dividing by innerW below.
        if (innerW <= 0.0f)
            return;

        auto fill = juce::Rectangle<float> (fx, fy + 0.5f, 0.0f, h - 1.0f);
        // Squeezes the value position into the inner width minus 4, leaving room for the 4-pixel
        // handle. For example, with innerW 100 and sliderPos 50 the result is 1 + 50 × 96 / 100 =
        // 49.
        const auto fillEnd = 1.0f + sliderPos * (innerW - 4.0f) / innerW;
        auto handleX = fillEnd;

        // Only a minimum between −10 and 0, both excluded, counts as a small bipolar range.
        if (slider.getMinimum() < 0.0 && slider.getMinimum() > -10.0)
        {
            // Small bipolar ranges grow the fill from the middle.
            const auto half = 0.5f * w;
            // s maps the fill end to −1 at the left edge, 0 at the middle and 1 at the right edge.
            // For example, a width of 100 and a fill end of 75 give 0.5.
            const auto s = 2.0f * (fillEnd / w - 0.5f);

            if (s > 0.0f)
            {
                // Right of the middle, the fill grows rightward from the middle and the handle
                // sits at its right edge. For example, with a width of 100 and s = 0.5 the fill is
                // 99 − 50 − 26 = 23 wide.
                fill = { fx - 0.5f + half, fy + 0.5f, juce::jmax (0.0f, innerW - half - ((1.0f - s) * half + 1.0f)), innerH };
                handleX = fill.getRight();
            }
            else
            {
                // Left of the middle, the fill ends near the middle and the handle sits at its
                // left edge. For example, s = −0.5 starts it 24.5 pixels in, 24 pixels wide.
                fill = { fx - 0.5f + (s + 1.0f) * half, fy + 0.5f, juce::jmax (0.0f, innerW - half - (s + 1.0f) * half), innerH };
                handleX = fill.getX();
            }
        }
        else
        {
            // Outside that range, the fill runs from the bar's left edge to the fill end.
            fill.setWidth (juce::jmax (0.0f, fillEnd - fx));
        }

        g.setColour (slider.findColour (juce::Slider::trackColourId));
        g.fillRect (fill);

        // The slider's first child, if it is a Label, is treated as the value box. Its text moves
        // to the left when the value is past the middle, and to the right otherwise.
        if (auto* valueBox = slider.getNumChildComponents() > 0 ? dynamic_cast<juce::Label*> (slider.getChildComponent (0))
                                                                : nullptr)
        {
            // Keeps the value text clear of the handle.
            const auto justification = sliderPos > (float) (width / 2) ? juce::Justification::centredLeft
                                                                       : juce::Justification::centredRight;

            // The justification is changed and the label repainted only on a change, so each paint
            // does not trigger another repaint.
            if (valueBox->getJustificationType() != justification)
            {
                valueBox->setJustificationType (justification);
                valueBox->repaint();
            }
        }

        // The handle is 4 pixels wide, centred on the handle position, and as tall as the bar from
        // y 1.
        handle = { handleX - 2.0f, 1.0f, 4.0f, h };
    }
    else
    {
        // The fill reaches from the bottom of the inner area up to the value.
        const auto bottom = fy + h - 1.0f;
        // The top is clamped to the bottom, so the fill height is never negative.
        const auto top = juce::jmin (sliderPos, bottom);

        g.setColour (slider.findColour (juce::Slider::trackColourId));
        g.fillRect (juce::Rectangle<float> (fx + 0.5f, top, w - 1.0f, bottom - top));

        // The handle is up to 6 pixels high and starts 4 above the fill top. It is kept inside the
        // inner area, and its height never goes below zero.
        const auto handleTop = juce::jmax (fy + 0.5f, top - 4.0f);
        const auto handleBottom = juce::jmin (handleTop + 6.0f, inner.getBottom());
        handle = { fx + 0.4f, handleTop, w - 1.0f, juce::jmax (0.0f, handleBottom - handleTop) };
    }

    // The shadow takes integer bounds, so the handle rectangle is rounded to whole pixels first.
    sliderShadow().drawForRectangle (g, { juce::roundToInt (handle.getX()), juce::roundToInt (handle.getY()),
                                          juce::roundToInt (handle.getWidth()), juce::roundToInt (handle.getHeight()) });

    // A disabled slider's handle uses the shared disabled grey.
    g.setColour (slider.isEnabled() ? slider.findColour (juce::Slider::thumbColourId) : disabledGrey);
    g.fillRoundedRectangle (handle, 2.0f);
}

void CorvexLookAndFeel_V1::drawPointer (juce::Graphics& g, float x, float y, float diameter,
                                        const juce::Colour& colour, int direction)
{
    // Builds a pentagon in a square of side diameter. Its apex is at the top centre, its sides
    // turn down at 60% of the height, and it has a flat base, so unrotated it points up.
    juce::Path p;
    p.startNewSubPath (x + diameter * 0.5f, y);
    p.lineTo (x + diameter, y + diameter * 0.6f);
    p.lineTo (x + diameter, y + diameter);
    p.lineTo (x, y + diameter);
    p.lineTo (x, y + diameter * 0.6f);
    p.closeSubPath();

    // Rotates by direction quarter turns clockwise about the square's centre: 1 points right, 2
    // down, 3 left, and 0 or 4 up.
    p.applyTransform (juce::AffineTransform::rotation ((float) direction * juce::MathConstants<float>::halfPi,
                                                       x + diameter * 0.5f, y + diameter * 0.5f));
    g.setColour (colour);
    g.fillPath (p);
}

//==============================================================================
int CorvexLookAndFeel_V1::getSliderThumbRadius (juce::Slider& slider)
{
    // The thumb radius is the slider's thickness, capped at 24. For example, a horizontal slider
    // 30 high gives 24, and one 16 high gives 16. getSliderLayout also indents the track by this
    // amount at each end.
    return juce::jmin (24, slider.isHorizontal() ? slider.getHeight() : slider.getWidth());
}

juce::Slider::SliderLayout CorvexLookAndFeel_V1::getSliderLayout (juce::Slider& slider)
{
    // The framework's layout, keeping less room free beside the text box so
    // that small knobs still show their value.
    const auto textBoxPos = slider.getTextBoxPosition();
    const auto beside = textBoxPos == juce::Slider::TextBoxLeft || textBoxPos == juce::Slider::TextBoxRight;
    // The text box is shrunk so the slider keeps at least 15 pixels of width when the box is
    // beside it, or 8 pixels of height otherwise. For example, an 80-wide box beside a 60-wide
    // slider becomes 45 wide. jmax stops the size going below zero.
    const auto minXSpace = beside ? 15 : 0;
    const auto minYSpace = beside ? 0 : 8;

    const auto localBounds = slider.getLocalBounds();
    const auto textBoxWidth  = juce::jmax (0, juce::jmin (slider.getTextBoxWidth(),  localBounds.getWidth()  - minXSpace));
    const auto textBoxHeight = juce::jmax (0, juce::jmin (slider.getTextBoxHeight(), localBounds.getHeight() - minYSpace));

    juce::Slider::SliderLayout layout;

    if (textBoxPos != juce::Slider::NoTextBox)
    {
        // A bar slider's text box covers the whole slider.
        if (slider.isBar())
        {
            layout.textBoxBounds = localBounds;
        }
        else
        {
            layout.textBoxBounds.setSize (textBoxWidth, textBoxHeight);

            // The box sits at the left edge, the right edge, or centred horizontally; the y
            // position below follows the same pattern for top, bottom or centre.
            if (textBoxPos == juce::Slider::TextBoxLeft)       layout.textBoxBounds.setX (0);
            else if (textBoxPos == juce::Slider::TextBoxRight) layout.textBoxBounds.setX (localBounds.getWidth() - textBoxWidth);
            else                                               layout.textBoxBounds.setX ((localBounds.getWidth() - textBoxWidth) / 2);

            if (textBoxPos == juce::Slider::TextBoxAbove)      layout.textBoxBounds.setY (0);
            else if (textBoxPos == juce::Slider::TextBoxBelow) layout.textBoxBounds.setY (localBounds.getHeight() - textBoxHeight);
            else                                               layout.textBoxBounds.setY ((localBounds.getHeight() - textBoxHeight) / 2);
        }
    }

    // The slider area starts as the whole component. A bar keeps its text box overlaid and loses
    // only 1 pixel on each side.
    layout.sliderBounds = localBounds;

    if (slider.isBar())
    {
        layout.sliderBounds.reduce (1, 1);
        return layout;
    }

    // Other styles lose the text box's strip from the side where the box sits.
    if (textBoxPos == juce::Slider::TextBoxLeft)       layout.sliderBounds.removeFromLeft (textBoxWidth);
    else if (textBoxPos == juce::Slider::TextBoxRight) layout.sliderBounds.removeFromRight (textBoxWidth);
    else if (textBoxPos == juce::Slider::TextBoxAbove) layout.sliderBounds.removeFromTop (textBoxHeight);
    else if (textBoxPos == juce::Slider::TextBoxBelow) layout.sliderBounds.removeFromBottom (textBoxHeight);

    // The track is indented by the thumb radius at both ends along its length, so the thumb fits
    // at the extremes.
    const auto thumbIndent = getSliderThumbRadius (slider);

    if (slider.isHorizontal())    layout.sliderBounds.reduce (thumbIndent, 0);
    else if (slider.isVertical()) layout.sliderBounds.reduce (0, thumbIndent);

    return layout;
}

juce::Button* CorvexLookAndFeel_V1::createSliderButton (juce::Slider&, bool isIncrement)
{
    // The increment and decrement buttons get different UTF-8 labels. They use this look and feel,
    // with colours from the scheme.
    auto* button = new juce::TextButton (isIncrement ? juce::String (juce::CharPointer_UTF8 ("\xc2\xbb"))
                                                     : juce::String (juce::CharPointer_UTF8 ("\xc2\xab")));
    button->setLookAndFeel (this);
    button->setColour (juce::TextButton::buttonColourId, scheme (ColourScheme::menuBackground));
    button->setColour (juce::TextButton::textColourOffId, scheme (ColourScheme::highlightedFill));
    return button;
}

juce::Label* CorvexLookAndFeel_V1::createSliderTextBox (juce::Slider& slider)
{
    // The base class builds the text box. Its text is then recoloured with the scheme's accent and
    // repainted so the new colour shows.
    auto* label = juce::LookAndFeel_V2::createSliderTextBox (slider);
    label->setColour (juce::Label::textColourId, scheme (ColourScheme::accent));
    label->repaint();
    return label;
}

} // namespace kestrune

// The switch filmstrips: two frames stacked vertically, off (or released)
// above and on (or pressed) below. They share the knob picture's machined
// blue-grey metal; "on" lights up in the colour scheme's accent blue.

#include "PictureStyle.h"
#include "ProductPictures.h"

namespace velmora::pictures
{
namespace
{
using Rect = juce::Rectangle<float>;
using FramePainter = std::function<void (juce::Graphics&, Rect frame, bool on)>;

// The strip is width by 2 × frameHeight and starts transparent. The off frame is at y 0 and the on
// frame at y frameHeight.
juce::Image drawFilmstrip (int width, int frameHeight, const FramePainter& paintFrame)
{
    juce::Image strip (juce::Image::ARGB, width, 2 * frameHeight, true);
    juce::Graphics g (strip);

    for (const auto on : { false, true })
    {
        juce::Graphics::ScopedSaveState state (g);
        const Rect frame (0.0f, on ? (float) frameHeight : 0.0f, (float) width, (float) frameHeight);
        // Each frame is clipped to its own rectangle, and the saved state is restored after each
        // one. Glows and halos that spill past a frame therefore never reach the other frame.
        g.reduceClipRegion (frame.toNearestInt());
        paintFrame (g, frame, on);
    }

    return strip;
}

// Bevelled metal surround, lit from the upper left like the knob.
void fillBezel (juce::Graphics& g, const juce::Path& shape)
{
    const auto b = shape.getBounds();
    // A diagonal gradient across the shape's bounds, light at the top-left and dark at the
    // bottom-right.
    g.setGradientFill (juce::ColourGradient (colours::steelLight, b.getX(), b.getY(),
                                             colours::shadow, b.getRight(), b.getBottom(), false));
    g.fillPath (shape);
}

// The button's face: dark metal when off, lit accent glass when on.
void fillFace (juce::Graphics& g, const juce::Path& shape, bool on)
{
    const auto b = shape.getBounds();

    if (on)
    {
        // true makes the gradient radial: bright just above the centre, fading to dark indigo at a
        // point below the bottom edge.
        g.setGradientFill (juce::ColourGradient (colours::glow, b.getCentreX(), b.getCentreY() - 0.15f * b.getHeight(),
                                                 colours::indigo.darker (0.3f), b.getCentreX(), b.getBottom() + 0.3f * b.getHeight(), true));
    }
    else
    {
        g.setGradientFill (juce::ColourGradient (colours::face, b.getX(), b.getY(),
                                                 colours::faceDark, b.getRight(), b.getBottom(), false));
    }

    g.fillPath (shape);

    // A sheen over the upper half.
    juce::Graphics::ScopedSaveState state (g);
    // The clip limits the sheen rectangle to the shape itself. The sheen fades from white at the
    // top to clear at the vertical centre, and is stronger when on (0.28 against 0.10).
    g.reduceClipRegion (shape);
    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (on ? 0.28f : 0.10f), b.getX(), b.getY(),
                                             juce::Colours::white.withAlpha (0.0f), b.getX(), b.getCentreY(), false));
    g.fillRect (b);

    g.setColour (juce::Colours::black.withAlpha (0.6f));
    // The outline is 2% of the height but never thinner than 1 px.
    g.strokePath (shape, juce::PathStrokeType (juce::jmax (1.0f, 0.02f * b.getHeight())));
}

juce::Colour symbolColour (bool on)
{
    return on ? juce::Colour (0xfff2f4ff) : colours::lavender.withMultipliedBrightness (0.75f);
}

void strokeGlowing (juce::Graphics& g, const juce::Path& path, float thickness, bool on)
{
    const juce::PathStrokeType stroke (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    if (on)
    {
        // Three translucent strokes, widest first, at 2.8, 2.2 and 1.6 times the thickness. Their
        // 14% alphas pile up toward the core before the sharp stroke goes on top.
        for (int i = 3; i > 0; --i)
        {
            g.setColour (colours::glow.withAlpha (0.14f));
            g.strokePath (path, juce::PathStrokeType (thickness * (1.0f + 0.6f * (float) i), juce::PathStrokeType::curved,
                                                      juce::PathStrokeType::rounded));
        }
    }

    g.setColour (symbolColour (on));
    g.strokePath (path, stroke);
}

void drawLabel (juce::Graphics& g, const juce::String& text, Rect area, float height, bool on)
{
    g.setColour (symbolColour (on));
    // Capitals with 0.06 extra kerning, squeezed rather than cut if too wide.
    drawSpacedCaps (g, text, area, height, 0.06f, juce::Justification::centred);
}

// Octave marks are written the way scores write them: 8va, 8vb.
void drawOctaveMark (juce::Graphics& g, const juce::String& text, Rect area, float height, bool on)
{
    g.setColour (symbolColour (on));
    // Skips drawSpacedCaps, which would upper-case the text, so the lowercase octave marks
    // survive.
    drawFittedLine (g, text, area, productFont (height), juce::Justification::centred);
}

juce::Path roundedBox (Rect area, float corner)
{
    juce::Path p;
    p.addRoundedRectangle (area, corner);
    return p;
}

juce::Path disc (Rect area)
{
    juce::Path p;
    p.addEllipse (area);
    return p;
}

// A pill-shaped switch body in its bezel; returns the face.
Rect drawPill (juce::Graphics& g, Rect outer, float bezelWidth, bool litFace)
{
    // A corner radius of half the height gives fully round ends.
    fillBezel (g, roundedBox (outer, 0.5f * outer.getHeight()));
    const auto faceArea = outer.reduced (bezelWidth);
    fillFace (g, roundedBox (faceArea, 0.5f * faceArea.getHeight()), litFace);
    return faceArea;
}

// A lamp beside a switch's text.
void drawLamp (juce::Graphics& g, Rect area, bool on)
{
    if (on)
    {
        // The halo's radius equals the lamp width. The fill is the lamp expanded by half its width
        // on each side, also a radius of one width, so the glow fades to nothing exactly at its
        // edge.
        g.setGradientFill (juce::ColourGradient (colours::glow.withAlpha (0.7f), area.getCentre(),
                                                 colours::glow.withAlpha (0.0f), area.getCentre() + juce::Point<float> (area.getWidth(), 0.0f), true));
        g.fillEllipse (area.expanded (0.5f * area.getWidth()));
    }

    // The highlight sits 20% up and left of the centre and shades toward the bottom-right corner.
    g.setGradientFill (juce::ColourGradient (on ? juce::Colour (0xffe8ecff) : juce::Colour (0xff2e3246), area.getCentre() - juce::Point<float> (0.2f * area.getWidth(), 0.2f * area.getHeight()),
                                             on ? colours::glow : juce::Colour (0xff151720), area.getBottomRight(), true));
    g.fillEllipse (area);
    g.setColour (juce::Colours::black.withAlpha (0.7f));
    g.drawEllipse (area, juce::jmax (1.0f, 0.08f * area.getWidth()));
}
} // namespace

juce::Image drawModuleSwitch()
{
    // Two 116 x 116 frames. The face is inset by 13% of the bezel width.
    return drawFilmstrip (116, 116, [] (juce::Graphics& g, Rect frame, bool on)
    {
        const auto outer = frame.reduced (3.0f);
        fillBezel (g, disc (outer));
        const auto faceArea = outer.reduced (0.13f * outer.getWidth());
        fillFace (g, disc (faceArea), on);

        // The power symbol: an open ring and a bar through its gap.
        const auto c = faceArea.getCentre();
        const auto r = 0.26f * faceArea.getWidth();
        juce::Path symbol;
        // Angle 0 is the top and angles run clockwise, so 0.22π to 1.78π leaves a gap at the top
        // for the bar.
        symbol.addCentredArc (c.x, c.y, r, r, 0.0f, 0.22f * juce::MathConstants<float>::pi,
                              1.78f * juce::MathConstants<float>::pi, true);
        // The bar runs from 1.25 r above the centre down to 0.15 r above it, through the ring's
        // gap.
        symbol.startNewSubPath (c.x, c.y - 1.25f * r);
        symbol.lineTo (c.x, c.y - 0.15f * r);
        strokeGlowing (g, symbol, 0.09f * faceArea.getWidth(), on);
    });
}

juce::Image drawTapButton()
{
    // The main window writes "TAP", the tempo and "BPM" over it in black, so
    // the pad is light in both frames; pressed it lights up and sinks in.
    return drawFilmstrip (116, 116, [] (juce::Graphics& g, Rect frame, bool on)
    {
        const auto outer = frame.reduced (3.0f);
        fillBezel (g, roundedBox (outer, 16.0f));

        const auto pad = outer.reduced (9.0f);
        // Both frames stay light so the black caption drawn over the pad stays readable.
        const auto top = on ? juce::Colour (0xffdde2ff) : juce::Colour (0xffc2c5da);
        const auto bottom = on ? juce::Colour (0xff95a2f2) : juce::Colour (0xff9297b4);

        if (on)
        {
            // Lit from inside: a halo of the accent colour around the pad.
            g.setColour (colours::glow.withAlpha (0.55f));
            // Drawn before the pad, so the pad covers the inner part of the halo stroke.
            g.drawRoundedRectangle (pad.expanded (2.5f), 12.0f, 5.0f);
        }

        g.setGradientFill (juce::ColourGradient (top, pad.getX(), pad.getY(), bottom, pad.getX(), pad.getBottom(), false));
        g.fillRoundedRectangle (pad, 10.0f);

        if (on)
        {
            // Pressed in: shade under the upper rim.
            g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (0.25f), pad.getX(), pad.getY(),
                                                     juce::Colours::black.withAlpha (0.0f), pad.getX(), pad.getY() + 16.0f, false));
            g.fillRoundedRectangle (pad, 10.0f);
        }
        else
        {
            g.setColour (juce::Colours::white.withAlpha (0.45f));
            g.drawRoundedRectangle (pad.reduced (1.5f), 9.0f, 2.0f);
        }

        g.setColour (juce::Colours::black.withAlpha (0.55f));
        g.drawRoundedRectangle (pad, 10.0f, 2.0f);
    });
}

juce::Image drawOctaveSwitch()
{
    // Two 348 x 348 frames. The face is 348 − 16 − 60 = 272 px wide.
    return drawFilmstrip (348, 348, [] (juce::Graphics& g, Rect frame, bool up)
    {
        const auto outer = frame.reduced (8.0f);
        fillBezel (g, roundedBox (outer, 56.0f));
        const auto faceArea = outer.reduced (30.0f);
        fillFace (g, roundedBox (faceArea, 36.0f), up);

        // An arrow pointing the way the octave goes, over its name.
        const auto c = faceArea.getCentre();
        const auto s = faceArea.getWidth();
        // y grows downward, so up uses −1. With s = 272, the tip sits 76.2 px above the centre and
        // the base 10.9 px below it.
        const auto dir = up ? -1.0f : 1.0f;
        juce::Path arrow;
        const auto tipY = c.y - 0.12f * s + dir * 0.16f * s;
        const auto baseY = c.y - 0.12f * s - dir * 0.16f * s;
        arrow.startNewSubPath (c.x, baseY);
        arrow.lineTo (c.x, tipY);
        // Both arms end 0.14 s behind the tip, against the arrow's direction.
        arrow.startNewSubPath (c.x - 0.14f * s, tipY - dir * 0.14f * s);
        arrow.lineTo (c.x, tipY);
        arrow.lineTo (c.x + 0.14f * s, tipY - dir * 0.14f * s);
        strokeGlowing (g, arrow, 0.055f * s, up);

        // The mark fills a band from 0.1 s to 0.4 s below the centre, across the full face width.
        drawOctaveMark (g, up ? "8va" : "8vb", Rect (faceArea.getX(), c.y + 0.1f * s, s, 0.3f * s), 0.3f * s, up);
    });
}

juce::Image drawReverseSwitch()
{
    // Two 232 x 116 frames. The face is never lit; only the lamp shows the state.
    return drawFilmstrip (232, 116, [] (juce::Graphics& g, Rect frame, bool on)
    {
        const auto faceArea = drawPill (g, frame.reduced (4.0f), 10.0f, false);

        const auto lampSize = 0.42f * faceArea.getHeight();
        // The lamp is 42% of the face height, centred in the left round end, and the label starts
        // 0.75 face heights in.
        drawLamp (g, Rect (lampSize, lampSize).withCentre ({ faceArea.getX() + 0.5f * faceArea.getHeight(), faceArea.getCentreY() }), on);
        drawLabel (g, "Rev", faceArea.withTrimmedLeft (0.75f * faceArea.getHeight()).withTrimmedRight (6.0f),
                   0.62f * faceArea.getHeight(), on);
    });
}

juce::Image drawPreSwitch()
{
    // Two 116 x 90 frames, matching the 116 x 180 strip. The face lights up and the text reads Pre
    // when on.
    return drawFilmstrip (116, 90, [] (juce::Graphics& g, Rect frame, bool pre)
    {
        const auto faceArea = drawPill (g, frame.reduced (3.0f), 8.0f, pre);
        drawLabel (g, pre ? "Pre" : "Post", faceArea.reduced (8.0f, 0.0f), 0.56f * faceArea.getHeight(), pre);
    });
}
}

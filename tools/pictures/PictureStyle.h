// Colours, typeface and small drawing helpers shared by the product's
// pictures, so that backgrounds, switches and logo read as one design with
// the knob picture and the look-and-feel's colour scheme.

#pragma once

#include <JuceHeader.h>

#include "editor/SoftShadow.h"

namespace velmora::pictures
{
namespace colours
{
    // The look-and-feel's scheme: highlightedFill, defaultFill, accent, text.
    const juce::Colour indigo (0xff464e8a);
    const juce::Colour lavender (0xffaaaadd);
    const juce::Colour glow (0xff99aaff);
    const juce::Colour labelText (0xffcccccc);

    // The knob picture's blue-greys, from its lit rim down to its shadows.
    const juce::Colour steelLight (0xff7d86ad);
    const juce::Colour steel (0xff41475e);
    const juce::Colour face (0xff2b2f3e);
    const juce::Colour faceDark (0xff1d1f27);
    const juce::Colour shadow (0xff0d0e13);

    // Panels and the ground they sit on.
    const juce::Colour groundTop (0xff1c1e29);
    const juce::Colour groundBottom (0xff12131a);
    const juce::Colour panelTop (0xff2a2d3e);
    const juce::Colour panelBottom (0xff202230);
    const juce::Colour caption (0xff9aa2d4);
}

/** The product's typeface (the embedded font) at the given height. */
juce::Font productFont (float height);

/** Text in capitals with extra letter spacing, as engraved on hardware;
    squeezed (never cut) where it is wider than the area. */
void drawSpacedCaps (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                     float height, float spacing, juce::Justification justification);

/** Text as written, squeezed (never cut) where it is wider than the area. */
void drawFittedLine (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                     juce::Font font, juce::Justification justification);

/** Soft shadows: the editor's own, so that those it draws at run time
    match the ones in the pictures. */
using ::drawSoftShadow;
using ::drawSwitchShadow;

/** A two-operator FM wave: a sine whose phase is swept by a second sine at
    `ratio` times its frequency with the given depth, as a stroke-ready path
    across the box. */
juce::Path fmWave (juce::Rectangle<float> box, float cycles, float depth, float ratio);

/** The maker's mark: the wave symbol in a rounded indigo square. */
void drawLogoMark (juce::Graphics& g, juce::Rectangle<float> square);

/** Encodes a picture as PNG (RGB when it has no alpha channel). */
juce::MemoryBlock pngData (const juce::Image& picture);
}

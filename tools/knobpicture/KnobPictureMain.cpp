// Draws the knob picture that the look-and-feel lays under every large knob:
// a dark machined knob with a knurled skirt, a bevelled rim and a brushed
// face, lit from the upper left, in the blue-grey tones of the colour scheme.
//
//   velmora_knob_picture <output.png>

#include <JuceHeader.h>

#include <iostream>

namespace
{
constexpr int pictureSize = 480;

const juce::Colour skirtLight (0xff41475e);
const juce::Colour skirtDark  (0xff121319);
const juce::Colour rimLight   (0xff7d86ad);
const juce::Colour rimDark    (0xff0d0e13);
const juce::Colour faceLight  (0xff3d4359);
const juce::Colour faceDark   (0xff1d1f27);
const juce::Colour accentRing (0xff464e8a);

// How strongly a surface facing the given direction (radians, 0 = up,
// clockwise) catches the light from the upper left; 0 to 1.
float lightingFor (float angle)
{
    const auto lightAngle = -juce::MathConstants<float>::pi * 0.25f;
    return 0.5f + 0.5f * std::cos (angle - lightAngle);
}

juce::Path disc (juce::Point<float> centre, float radius)
{
    juce::Path p;
    p.addEllipse (juce::Rectangle<float> (2.0f * radius, 2.0f * radius).withCentre (centre));
    return p;
}

void drawSkirt (juce::Graphics& g, juce::Point<float> centre, float outer, float inner)
{
    g.setGradientFill (juce::ColourGradient (skirtLight, centre.x - outer, centre.y - outer,
                                             skirtDark, centre.x + outer, centre.y + outer, false));
    g.fillPath (disc (centre, outer));

    // Knurling: narrow grooves around the skirt, each shaded by the way its
    // two walls face the light.
    constexpr int grooves = 90;
    const auto step = juce::MathConstants<float>::twoPi / (float) grooves;

    for (int i = 0; i < grooves; ++i)
    {
        const auto a = (float) i * step;
        const auto lit = lightingFor (a);

        juce::Path wall;
        wall.addPieSegment (centre.x - outer, centre.y - outer, 2.0f * outer, 2.0f * outer,
                            a, a + step * 0.45f, inner / outer);
        g.setColour (juce::Colours::white.withAlpha (0.05f + 0.22f * lit));
        g.fillPath (wall);

        juce::Path shade;
        shade.addPieSegment (centre.x - outer, centre.y - outer, 2.0f * outer, 2.0f * outer,
                             a + step * 0.55f, a + step, inner / outer);
        g.setColour (juce::Colours::black.withAlpha (0.25f + 0.3f * (1.0f - lit)));
        g.fillPath (shade);
    }

    // A soft outer edge so that the picture blends into the drop shadow.
    g.setColour (juce::Colours::black.withAlpha (0.55f));
    g.strokePath (disc (centre, outer - 1.5f), juce::PathStrokeType (3.0f));
}

void drawRim (juce::Graphics& g, juce::Point<float> centre, float outer, float inner)
{
    g.setGradientFill (juce::ColourGradient (rimLight, centre.x - outer * 0.7f, centre.y - outer * 0.7f,
                                             rimDark, centre.x + outer * 0.7f, centre.y + outer * 0.7f, false));
    g.fillPath (disc (centre, outer));

    g.setColour (accentRing.withAlpha (0.8f));
    g.strokePath (disc (centre, inner + 1.0f), juce::PathStrokeType (2.0f));
}

void drawFace (juce::Graphics& g, juce::Point<float> centre, float radius)
{
    const juce::Point<float> hotSpot (centre.x - radius * 0.35f, centre.y - radius * 0.45f);
    g.setGradientFill (juce::ColourGradient (faceLight, hotSpot, faceDark, centre + juce::Point<float> (radius, radius), true));
    g.fillPath (disc (centre, radius));

    // Brushed finish: faint concentric turning marks of slightly varying tone.
    juce::Random random (0x4b6e6f62);

    for (auto r = radius - 2.0f; r > 4.0f; r -= 1.5f)
    {
        const auto bright = random.nextBool();
        g.setColour ((bright ? juce::Colours::white : juce::Colours::black).withAlpha (0.015f + 0.03f * random.nextFloat()));
        g.strokePath (disc (centre, r), juce::PathStrokeType (0.8f));
    }

    // Broad specular sheen on the lit side of the face.
    juce::ColourGradient sheen (juce::Colours::white.withAlpha (0.16f), hotSpot,
                                juce::Colours::white.withAlpha (0.0f), hotSpot + juce::Point<float> (radius * 0.9f, 0.0f), true);
    g.setGradientFill (sheen);
    g.fillPath (disc (centre, radius));

    g.setColour (juce::Colours::black.withAlpha (0.5f));
    g.strokePath (disc (centre, radius - 0.5f), juce::PathStrokeType (1.0f));
}

juce::Image drawKnobPicture()
{
    juce::Image image (juce::Image::ARGB, pictureSize, pictureSize, true);
    juce::Graphics g (image);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    const juce::Point<float> centre (0.5f * (float) pictureSize, 0.5f * (float) pictureSize);
    const auto outer = 0.5f * (float) pictureSize - 2.0f;

    drawSkirt (g, centre, outer, outer * 0.80f);
    drawRim (g, centre, outer * 0.80f, outer * 0.72f);
    drawFace (g, centre, outer * 0.72f);
    return image;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: velmora_knob_picture <output.png>\n";
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juce;

    const juce::File target (juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (argv[1])));
    const auto picture = drawKnobPicture();

    juce::MemoryOutputStream png;

    if (! juce::PNGImageFormat().writeImageToStream (picture, png) || ! target.replaceWithData (png.getData(), png.getDataSize()))
    {
        std::cerr << "could not write " << target.getFullPathName() << "\n";
        return 1;
    }

    std::cout << target.getFullPathName() << ": " << pictureSize << " x " << pictureSize << ", "
              << png.getDataSize() << " bytes\n";
    return 0;
}

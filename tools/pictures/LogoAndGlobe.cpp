// The maker's logo for the title bar and the globe of its website link.

#include "PictureStyle.h"
#include "ProductPictures.h"

namespace velmora::pictures
{
juce::Image drawLogo()
{
    constexpr int width = 3084;
    constexpr int height = 636;
    juce::Image logo (juce::Image::ARGB, width, height, true);
    juce::Graphics g (logo);

    // The title bar is near white where the logo sits: a dark mark on it.
    const auto square = juce::Rectangle<float> (0.0f, 0.0f, (float) height, (float) height).reduced (28.0f);
    drawLogoMark (g, square);

    // The name, as large as the rest of the width and the square allow.
    juce::GlyphArrangement name;
    name.addLineOfText (productFont (1000.0f), "Kestrune", 0.0f, 0.0f);
    const auto inked = name.getBoundingBox (0, -1, false);
    const auto nameArea = juce::Rectangle<float> (square.getRight() + 120.0f, square.getY() + 40.0f,
                                                  (float) width - square.getRight() - 150.0f, square.getHeight() - 80.0f);
    const auto fit = juce::RectanglePlacement (juce::RectanglePlacement::xLeft | juce::RectanglePlacement::yMid)
                         .getTransformToFit (inked, nameArea);
    juce::Path namePath;
    name.createPath (namePath);
    g.setColour (juce::Colour (0xff22253a));
    g.fillPath (namePath, fit);
    return logo;
}

juce::Image drawTitleBarLogo()
{
    // The title bar shows the logo softened by a small Gaussian blur. It is
    // applied here, once, to the logo as the editor used to decode it from
    // its PNG, so the pixels are the ones the editor once blurred each time a
    // process opened its first window.
    const auto png = pngData (drawLogo());
    juce::MemoryInputStream in (png, false);
    auto logo = juce::PNGImageFormat().decodeImage (in);

    juce::ImageConvolutionKernel blur (4);
    blur.createGaussianBlur (8.6f);
    blur.applyToImage (logo, logo, logo.getBounds());
    return logo;
}

namespace
{
// Adds an ellipse that runs the other way round from juce::Path::addEllipse,
// so that with non-zero winding it cuts a hole into what it overlaps.
void addHole (juce::Path& path, juce::Rectangle<float> area)
{
    juce::Path ellipse;
    ellipse.addEllipse (area);
    ellipse.applyTransform (juce::AffineTransform::scale (-1.0f, 1.0f, area.getCentreX(), area.getCentreY()));
    path.addPath (ellipse);
}

// A filled band between two ellipses: a ring of the given thickness.
void addRing (juce::Path& path, juce::Rectangle<float> outer, float thickness)
{
    path.addEllipse (outer);
    addHole (path, outer.reduced (thickness));
}
}

juce::Path globePath()
{
    // Every part winds the same way except the holes, so that overlapping
    // lines stay filled under the non-zero rule.
    constexpr float size = 512.0f;
    constexpr float rim = 40.0f;
    constexpr float line = 30.0f;
    const juce::Rectangle<float> box (size, size);
    const auto c = box.getCentre();
    const auto inner = 0.5f * size - rim;

    juce::Path globe;
    addRing (globe, box, rim);

    // Meridians: the central one and an ellipse through the poles.
    addRing (globe, juce::Rectangle<float> (0.46f * size, 2.0f * inner + line).withCentre (c), line);
    globe.addRectangle (c.x - 0.5f * line, c.y - inner - 4.0f, line, 2.0f * inner + 8.0f);

    // Equator and two parallels.
    for (const auto dy : { -0.52f * inner, 0.0f, 0.52f * inner })
    {
        const auto halfChord = std::sqrt (inner * inner - dy * dy) + 4.0f;
        globe.addRectangle (c.x - halfChord, c.y + dy - 0.5f * line, 2.0f * halfChord, line);
    }

    globe.setUsingNonZeroWinding (true);
    return globe;
}
}

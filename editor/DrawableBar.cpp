/*
 * Draws a gradient bar holding the logo, brand, title, globe icon and version text, each sized as
 * a fraction of the bar's width or height. The bar answers the mouse only over the globe's square.
 * paint works out linkArea afresh each time from where the title's glyphs end, and hitTest reads
 * it, so the clickable square follows the title's length. Before the first full paint that square
 * is empty and no click lands. A click hands the URL to openLink and shows a warning when no
 * browser opened.
 */
#include "DrawableBar.h"

#include "WarningBox.h"

#include <VelmoraBinaryData.h>

namespace
{
    constexpr auto brandText = "Plumeroot Audio Tools";
}

DrawableBar::DrawableBar()
{
    setBufferedToImage (true);
    setPaintingIsUnclipped (true);
}

DrawableBar::~DrawableBar() = default;

void DrawableBar::setUp (const juce::String& newTitle, const juce::Font& newFont, const juce::URL& newLink)
{
    title = newTitle;
    font = newFont;
    link = newLink;
}

void DrawableBar::mouseEnter (const juce::MouseEvent&)
{
    linkColour = juce::Colour (hoveredLinkColour);
    repaint();
}

void DrawableBar::mouseExit (const juce::MouseEvent&)
{
    linkColour = juce::Colour (normalLinkColour);
    repaint();
}

void DrawableBar::mouseDown (const juce::MouseEvent&)
{
    // The wait cursor stays until mouseUp puts back the default one.
    setMouseCursor (juce::MouseCursor::WaitCursor);

    // The answer comes later, from the message loop; a bar closed before
    // then never hears it.
    openLink (link, [] (bool opened)
    {
        if (! opened)
            showWarningBox ("No browser", "Website unreachable.");
    });
}

void DrawableBar::mouseUp (const juce::MouseEvent&)
{
    setMouseCursor (juce::MouseCursor());
}

bool DrawableBar::hitTest (int x, int y)
{
    return linkArea.contains ((float) x, (float) y);
}

void DrawableBar::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xe6ffffff), 40.0f, 200.0f,
                                             juce::Colour (0xff111111), 800.0f, 200.0f, false));
    g.fillAll();
    g.setOpacity (1.0f);

    // Without a logo only the gradient is drawn, and linkArea keeps whatever value it had before.
    if (picture == nullptr)
        return;

    // The logo, at 90 % of the bar's height.
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    const auto ih = 0.9f * h;
    // The logo keeps its aspect: a 200 x 100 logo in a 40-pixel bar is 36 high and 72 wide, and an
    // image of zero height gives a width of 0.
    const auto iw = picture->getHeight() > 0
                        ? (float) juce::roundToInt ((float) picture->getWidth() / (float) picture->getHeight() * ih)
                        : 0.0f;
    g.drawImage (*picture, { 0.005f * w, 0.09f * h, iw, ih }, juce::RectanglePlacement::stretchToFit);

    // The brand, underlined and slightly tightened.
    font.setSizeAndStyle (0.6f * h, "plain", 1.0f, 0.0f);
    font.setExtraKerningFactor (-0.01f);
    font.setUnderline (true);
    g.setFont (font);
    g.setColour (juce::Colour (0xbb555555));
    g.drawSingleLineText (brandText, (int) (iw + 0.01f * w), (int) (0.752f * h));

    // The product title, which with the icon forms the link.
    font.setSizeAndStyle (0.72f * h, "plain", 1.0f, 0.0f);
    font.setUnderline (false);
    titleGlyphs.clear();
    // The title starts at 41 % of the width with a practically unlimited line width, so it is
    // never cut, and its glyphs are kept to measure where the icon goes.
    titleGlyphs.addCurtailedLineOfText (font, title, 0.41f * w, 0.752f * h, 1.0e10f, false);
    g.setColour (linkColour);
    titleGlyphs.draw (g);

    const auto titleRight = titleGlyphs.getBoundingBox (0, -1, true).getRight();
    // The icon's square starts just right of the title, and each side is 70 % of the bar's height;
    // hitTest uses this same square.
    linkArea = { titleRight + 0.01f * w, 0.15f * h, 0.7f * h, 0.7f * h };

    linkIcon.clear();
    linkIcon.loadPathFromData (VelmoraBinaryData::globe_path, (size_t) VelmoraBinaryData::globe_pathSize);
    g.fillPath (linkIcon, linkIcon.getTransformToScaleToFit (linkArea, true, juce::Justification::centred));

    // Version and format, right-aligned; its two trailing blanks leave a gap.
    font.setSizeAndStyle (0.5f * h, "plain", 1.0f, 0.0f);
    g.setFont (font);
    g.setColour (juce::Colour (0xff484848));
    g.drawSingleLineText (infoText, getWidth() - font.getStringWidth (infoText), (int) (0.752f * h));
}

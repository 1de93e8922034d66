// The title bar of document windows opened while this style is in force.

#include "CorvexLookAndFeel_V1.h"
#include "CorvexLookAndFeel_V1_DocumentWindowButton.h"

namespace kestrune
{

// Paints the whole bar in the scheme's widget background, then draws the icon and the window name
// as one block inside the title space the caller reserves.
void CorvexLookAndFeel_V1::drawDocumentWindowTitleBar (juce::DocumentWindow& window, juce::Graphics& g,
                                                       int w, int h, int titleSpaceX, int titleSpaceW,
                                                       const juce::Image* icon, bool drawTitleTextOnLeft)
{
    // An empty bar has nothing to draw.
    if (w <= 0 || h <= 0)
        return;

    g.setColour (scheme (ColourScheme::widgetBackground));
    g.fillAll();

    // The font is 65% of the bar height, so a 30-pixel bar gets a 19.5-pixel font.
    const juce::Font font ((float) h * 0.65f, juce::Font::plain);
    g.setFont (font);

    auto textW = font.getStringWidth (window.getName());
    auto iconW = 0;
    auto iconH = 0;
    const auto hasIcon = icon != nullptr && icon->isValid();

    if (hasIcon)
    {
        iconH = (int) font.getHeight();
        // The icon is scaled to the font height, keeping its aspect, plus a 4-pixel gap: a 64x32
        // icon with height 19 gives 64*19/32 = 38, then 42.
        iconW = icon->getWidth() * iconH / icon->getHeight() + 4;
    }

    // The icon and the name together never get wider than the title space.
    textW = juce::jmin (titleSpaceW, textW + iconW);
    // Centring uses the full bar width, not just the title space, but never starts left of the
    // space: with w = 400 and textW = 100 the block starts at 150.
    auto textX = drawTitleTextOnLeft ? titleSpaceX : juce::jmax (titleSpaceX, (w - textW) / 2);

    // If centring pushed the block past the space's right edge, it is pulled back to end there.
    if (textX + textW > titleSpaceX + titleSpaceW)
        textX = titleSpaceX + titleSpaceW - textW;

    if (hasIcon)
    {
        g.setOpacity (window.isActiveWindow() ? 1.0f : 0.6f);
        g.drawImageWithin (*icon, textX, (h - iconH) / 2, iconW, iconH, juce::RectanglePlacement::centred, false);
        // The name starts after the icon and loses the icon's width.
        textX += iconW;
        textW -= iconW;
    }

    // A text colour set on the window or on this style wins over the scheme's default.
    if (window.isColourSpecified (juce::DocumentWindow::textColourId) || isColourSpecified (juce::DocumentWindow::textColourId))
        g.setColour (window.findColour (juce::DocumentWindow::textColourId));
    else
        g.setColour (scheme (ColourScheme::defaultText));

    // The final true lets the name end in an ellipsis when it does not fit.
    g.drawText (window.getName(), textX, 0, textW, h, juce::Justification::centredLeft, true);
}

juce::Button* CorvexLookAndFeel_V1::createDocumentWindowButton (int buttonType)
{
    // The close, minimise and maximise shapes live in a unit square, so this thickness is 15% of
    // the button's icon.
    constexpr auto thickness = 0.15f;
    juce::Path shape;

    if (buttonType == juce::DocumentWindow::closeButton)
    {
        shape.addLineSegment ({ 0.0f, 0.0f, 1.0f, 1.0f }, thickness);
        shape.addLineSegment ({ 1.0f, 0.0f, 0.0f, 1.0f }, thickness);
        return new CorvexLookAndFeel_V1_DocumentWindowButton ("close", juce::Colour (0xff9a131d), shape, shape);
    }

    if (buttonType == juce::DocumentWindow::minimiseButton)
    {
        shape.addLineSegment ({ 0.0f, 0.5f, 1.0f, 0.5f }, thickness);
        return new CorvexLookAndFeel_V1_DocumentWindowButton ("minimise", juce::Colour (0xffaa8811), shape, shape);
    }

    if (buttonType == juce::DocumentWindow::maximiseButton)
    {
        shape.addLineSegment ({ 0.5f, 0.0f, 0.5f, 1.0f }, thickness);
        shape.addLineSegment ({ 0.0f, 0.5f, 1.0f, 0.5f }, thickness);

        // The full-screen shape is two overlapping squares, stroked 30 units wide so the outline
        // itself becomes the filled shape.
        juce::Path fullscreenShape;
        fullscreenShape.startNewSubPath (45.0f, 100.0f);
        fullscreenShape.lineTo (0.0f, 100.0f);
        fullscreenShape.lineTo (0.0f, 0.0f);
        fullscreenShape.lineTo (100.0f, 0.0f);
        fullscreenShape.lineTo (100.0f, 45.0f);
        fullscreenShape.addRectangle (45.0f, 45.0f, 100.0f, 100.0f);
        juce::PathStrokeType (30.0f).createStrokedPath (fullscreenShape, fullscreenShape);

        return new CorvexLookAndFeel_V1_DocumentWindowButton ("maximise", juce::Colour (0xff0a830a), shape, fullscreenShape);
    }

    // Any other button type gets no button.
    return nullptr;
}

void CorvexLookAndFeel_V1::positionDocumentWindowButtons (juce::DocumentWindow&, int titleBarX, int titleBarY,
                                                          int titleBarW, int titleBarH,
                                                          juce::Button* minimiseButton, juce::Button* maximiseButton,
                                                          juce::Button* closeButton, bool positionTitleBarButtonsOnLeft)
{
    // The buttons keep clear of a title bar that starts below the window's top edge.
    const auto buttonH = titleBarY > 0 ? titleBarH - titleBarY : titleBarH;
    // Buttons are 1.2 times as wide as tall, truncated: 25 gives 30.
    const auto buttonW = (int) (buttonH * 1.2);
    const auto step = positionTitleBarButtonsOnLeft ? buttonW : -buttonW;
    auto x = positionTitleBarButtonsOnLeft ? titleBarX : titleBarX + titleBarW - buttonW;

    // Placed from the right, the order is close, maximise, minimise; the swap puts minimise next
    // to close when placed from the left.
    if (positionTitleBarButtonsOnLeft)
        std::swap (minimiseButton, maximiseButton);

    for (auto* button : { closeButton, maximiseButton, minimiseButton })
    {
        // A missing button leaves no gap.
        if (button != nullptr)
        {
            button->setBounds (x, titleBarY, buttonW, buttonH);
            x += step;
        }
    }
}

} // namespace kestrune

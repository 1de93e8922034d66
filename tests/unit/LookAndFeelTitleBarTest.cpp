/*
 * Checks the title-bar part of CorvexLookAndFeel_V1: which document-window buttons it creates, how
 * their symbols and backgrounds paint, where it places them, and how it draws the bar. makeButton
 * creates a button of a given kind and sizes it. paint renders a component together with its
 * children into an image. Tests then compare sampled pixels, or the bounding box of every pixel
 * that differs from the grey background, with expected values. A button outside a styled window
 * paints that grey background, and the symbol tests rely on it to find the symbol.
 */
#include "LookAndFeelTestSupport.h"

using kestrune::CorvexLookAndFeel_V1;
using lnftest::coloursMatch;

namespace
{
// The background a button paints when no Corvex-styled window is above it. boundsOf treats any
// pixel not near this grey as part of the symbol.
const juce::Colour grey (0xff808080);

// A null result is passed on unchanged, and setBounds is skipped for it.
std::unique_ptr<juce::Button> makeButton (CorvexLookAndFeel_V1& style, int type, int width, int height)
{
    std::unique_ptr<juce::Button> button (style.createDocumentWindowButton (type));

    if (button != nullptr)
        button->setBounds (0, 0, width, height);

    return button;
}

juce::Image paint (juce::Component& c)
{
    // paintEntireComponent paints the component and its children, so the image matches what the
    // button shows on screen.
    return lnftest::render (c.getWidth(), c.getHeight(), [&] (juce::Graphics& g) { c.paintEntireComponent (g, true); });
}
}

TEST (CorvexTitleBar, ButtonsForEachKindAndNoneForOthers)
{
    CorvexLookAndFeel_V1 style;

    struct Case { int type; const char* name; };
    const Case cases[] = {
        { juce::DocumentWindow::closeButton, "close" },
        { juce::DocumentWindow::minimiseButton, "minimise" },
        { juce::DocumentWindow::maximiseButton, "maximise" },
    };

    for (const auto& c : cases)
    {
        auto button = makeButton (style, c.type, 30, 25);
        ASSERT_NE (button, nullptr) << c.name;
        EXPECT_EQ (button->getName(), c.name);
    }

    // These values are none of the three kinds above, so each must give null. Wrapping the result
    // in unique_ptr deletes anything that is returned anyway.
    for (const auto other : { 0, 3, 5, -1 })
        EXPECT_EQ (std::unique_ptr<juce::Button> (style.createDocumentWindowButton (other)), nullptr) << other;
}

TEST (CorvexTitleBar, SymbolsFillACentredSquareReducedByThreeTenths)
{
    CorvexLookAndFeel_V1 style;

    // 30 x 25: the 25-pixel square sits at x 2, reduced by 7.5 to (9.5, 7.5, 10, 10),
    // whose centre is pixel (14, 12).
    struct Case { int type; juce::uint32 colour; juce::Rectangle<int> symbolBounds; };
    // The close and maximise symbols fill the whole 10 x 10 square (rounding out to 11 x 11). The
    // minimise symbol is a 3-row bar through the middle, rows 11 to 13.
    const Case cases[] = {
        { juce::DocumentWindow::closeButton,    0xff9a131d, { 9, 7, 11, 11 } },
        { juce::DocumentWindow::maximiseButton, 0xff0a830a, { 9, 7, 11, 11 } },
        { juce::DocumentWindow::minimiseButton, 0xffaa8811, { 9, 11, 11, 3 } },
    };

    for (const auto& c : cases)
    {
        auto button = makeButton (style, c.type, 30, 25);
        const auto image = paint (*button);

        EXPECT_TRUE (coloursMatch (image.getPixelAt (1, 1), grey)) << "grey without a styled window";

        // A tolerance of 3 absorbs the slight shading of the grey background.
        const auto symbol = lnftest::boundsOf (image, [] (juce::Colour p) { return ! lnftest::near (p, grey, 3); });
        EXPECT_EQ (symbol, c.symbolBounds) << button->getName();
        EXPECT_TRUE (coloursMatch (image.getPixelAt (14, 12), juce::Colour (c.colour), 3)) << button->getName();
    }
}

TEST (CorvexTitleBar, DisabledOrPressedSymbolsAreTranslucentAndHoverInvertsTheButton)
{
    CorvexLookAndFeel_V1 style;
    const juce::Colour minimiseColour (0xffaa8811);

    auto disabled = makeButton (style, juce::DocumentWindow::minimiseButton, 30, 25);
    disabled->setEnabled (false);
    // When disabled, the symbol is drawn at alpha 0x99 over the grey. Pixel (15, 12) lies inside
    // the minimise bar.
    EXPECT_TRUE (coloursMatch (paint (*disabled).getPixelAt (15, 12), grey.overlaidWith (minimiseColour.withAlpha ((juce::uint8) 0x99))));

    auto pressed = makeButton (style, juce::DocumentWindow::minimiseButton, 30, 25);
    pressed->setState (juce::Button::buttonDown);
    const auto pressedImage = paint (*pressed);
    // When pressed, the colours swap: the background becomes the translucent symbol colour and the
    // symbol shows grey.
    EXPECT_TRUE (coloursMatch (pressedImage.getPixelAt (1, 1), grey.overlaidWith (minimiseColour.withAlpha ((juce::uint8) 0x99))));
    EXPECT_TRUE (coloursMatch (pressedImage.getPixelAt (15, 12), grey));

    auto hovered = makeButton (style, juce::DocumentWindow::minimiseButton, 30, 25);
    hovered->setState (juce::Button::buttonOver);
    const auto hoveredImage = paint (*hovered);
    // When hovered, the swap uses the opaque symbol colour as background.
    EXPECT_TRUE (coloursMatch (hoveredImage.getPixelAt (1, 1), minimiseColour));
    EXPECT_TRUE (coloursMatch (hoveredImage.getPixelAt (15, 12), grey));
}

TEST (CorvexTitleBar, ButtonBackgroundComesFromTheNearestWindowsStyle)
{
    CorvexLookAndFeel_V1 corvex;
    juce::LookAndFeel_V4 other;

    struct Case { juce::LookAndFeel* windowStyle; juce::uint32 background; };
    // The button always uses the Corvex style. Only the window's style changes, and that alone
    // decides the background: a translucent fill under a Corvex window, plain grey under any
    // other.
    for (const auto c : { Case { &corvex, 0x55111100 }, Case { &other, 0xff808080 } })
    {
        juce::ResizableWindow window ("w", false);
        lnftest::StyleScope scope (window, *c.windowStyle);
        auto button = makeButton (corvex, juce::DocumentWindow::closeButton, 30, 25);
        window.addAndMakeVisible (*button);

        EXPECT_TRUE (coloursMatch (paint (*button).getPixelAt (1, 1), juce::Colour (c.background)));
        window.removeChildComponent (button.get());
    }
}

TEST (CorvexTitleBar, ButtonPositionsKeepClearOfAnOffsetTitleBar)
{
    CorvexLookAndFeel_V1 style;
    // The window only anchors the layout call. The buttons are plain TextButtons placed by bounds
    // alone.
    juce::DocumentWindow window ("w", juce::Colours::black, juce::DocumentWindow::allButtons, false);

    struct Case
    {
        int y, h;
        bool onLeft;
        bool withClose;
        juce::Rectangle<int> close, maximise, minimise;
    };

    // Button height is the bar height minus the offset y, and width is 1.2 times that height,
    // truncated: 26 gives 31 x 26, and 24 gives 28.8, truncated to 28. On the right, close takes
    // the edge with maximise and then minimise to its left. On the left, the order is close,
    // minimise, maximise. With no close button, maximise takes close's slot.
    const Case cases[] = {
        { 2, 26, false, true,  { 272, 2, 28, 24 }, { 244, 2, 28, 24 }, { 216, 2, 28, 24 } },
        { 0, 26, false, true,  { 269, 0, 31, 26 }, { 238, 0, 31, 26 }, { 207, 0, 31, 26 } },
        { 2, 26, true,  true,  { 0, 2, 28, 24 },   { 56, 2, 28, 24 },  { 28, 2, 28, 24 } },
        { 0, 26, false, false, {},                 { 269, 0, 31, 26 }, { 238, 0, 31, 26 } },
    };

    for (const auto& c : cases)
    {
        juce::TextButton close, maximise, minimise;
        style.positionDocumentWindowButtons (window, 0, c.y, 300, c.h, &minimise, &maximise,
                                             c.withClose ? &close : nullptr, c.onLeft);

        if (c.withClose)
        {
            EXPECT_EQ (close.getBounds(), c.close);
        }

        EXPECT_EQ (maximise.getBounds(), c.maximise) << c.y << (c.onLeft ? " left" : " right");
        EXPECT_EQ (minimise.getBounds(), c.minimise) << c.y << (c.onLeft ? " left" : " right");
    }

    // Passing null for every button must be accepted.
    style.positionDocumentWindowButtons (window, 0, 0, 300, 26, nullptr, nullptr, nullptr, false);
}

TEST (CorvexTitleBar, BarFillsWithTheWidgetBackgroundAndIgnoresEmptySizes)
{
    CorvexLookAndFeel_V1 style;
    juce::DocumentWindow window ("velmora key", juce::Colours::black, juce::DocumentWindow::closeButton, false);
    lnftest::StyleScope scope (window, style);
    window.setColour (juce::DocumentWindow::textColourId, juce::Colour (0xffff0000));

    const auto bar = lnftest::render (300, 26, [&] (juce::Graphics& g)
    {
        style.drawDocumentWindowTitleBar (window, g, 300, 26, 0, 260, nullptr, false);
    });

    // The bar is filled with the same translucent colour that buttons get under a Corvex window.
    EXPECT_TRUE (coloursMatch (bar.getPixelAt (2, 2), juce::Colour (0x55111100)));

    // The title is centred, in the window's text colour, at 0.65 of the bar's height.
    const auto title = lnftest::boundsOf (bar, [] (juce::Colour p) { return p.getRed() > 0x80 && p.getGreen() < 0x40; });
    // The expected title width is measured with a font 0.65 of the 26-pixel bar height. The title
    // is located by its red-dominant pixels in the window's text colour.
    const auto titleWidth = juce::Font (26.0f * 0.65f).getStringWidth ("velmora key");
    EXPECT_NEAR (title.getX(), (300 - titleWidth) / 2, 2);
    EXPECT_NEAR (title.getWidth(), titleWidth, 3);

    // A zero or negative width or height must draw nothing, so every pixel stays fully
    // transparent.
    for (const auto size : { 0, -4 })
    {
        const auto nothing = lnftest::render (8, 8, [&] (juce::Graphics& g)
        {
            style.drawDocumentWindowTitleBar (window, g, size, 26, 0, 20, nullptr, true);
            style.drawDocumentWindowTitleBar (window, g, 26, size, 0, 20, nullptr, true);
        });
        EXPECT_TRUE (lnftest::boundsOf (nothing, [] (juce::Colour p) { return p.getAlpha() > 0; }).isEmpty());
    }

    // A null Image passed as the icon must not stop the bar from drawing.
    const juce::Image emptyIcon;
    lnftest::render (8, 8, [&] (juce::Graphics& g) { style.drawDocumentWindowTitleBar (window, g, 300, 26, 0, 260, &emptyIcon, true); });
}

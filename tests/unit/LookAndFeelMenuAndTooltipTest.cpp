/*
 * Checks the style's tooltip, popup menu and combo box methods by their results: text layout sizes
 * and line breaks, the rectangle chosen beside the mouse and clamped to a parent area, and pixels
 * drawn into images from lnftest::render. Expected text sizes come from juce::Font measurements
 * and the default colours, while drawing calls at zero, one or negative sizes only have to
 * complete without failing.
 */
#include "LookAndFeelTestSupport.h"

using kestrune::CorvexLookAndFeel_V1;
using lnftest::coloursMatch;

namespace
{
// Long enough to wrap onto more than two lines at the 250-pixel width limit.
const juce::String longTip ("Mixes the octaver's shifted copy into the signal: turn it up for a thicker, "
                            "organ-like sound and down for the plain voice of the two operators.");
}

TEST (CorvexTooltip, LayoutIsBoldLeftAlignedAndWrappedAt250)
{
    CorvexLookAndFeel_V1 style;

    const auto shortLayout = style.layoutTooltipText ("tilt EQ", juce::Colours::black);
    EXPECT_EQ (shortLayout.getNumLines(), 1);
    // A short tip stays on one line as wide as its text in a 14-point bold font, give or take one
    // pixel.
    EXPECT_NEAR (shortLayout.getWidth(), (float) juce::Font (14.0f, juce::Font::bold).getStringWidthFloat ("tilt EQ"), 1.0f);

    const auto longLayout = style.layoutTooltipText (longTip, juce::Colours::black);
    EXPECT_GT (longLayout.getNumLines(), 2);
    EXPECT_LE (longLayout.getWidth(), 250.0f);

    // Balanced: the lines are of similar length, not full lines and a stub.
    for (int i = 0; i < longLayout.getNumLines() - 1; ++i)
        EXPECT_GT (longLayout.getLine (i).getLineBoundsX().getLength(), 150.0f) << "line " << i;
}

// Expected size is the layout's width plus 14 and height plus 10, truncated to int. The parent's
// centre is (500, 400): left of it the box starts 24 pixels right of the mouse, right of it the
// box ends 12 pixels left of it (x = mouse - (w + 12)). Above the centre it starts 6 below the
// mouse, below it it ends 6 above. So (300, 200) gives (324, 206).
TEST (CorvexTooltip, BoundsSitBesideTheMouseAwayFromTheAreasCentre)
{
    CorvexLookAndFeel_V1 style;
    const juce::Rectangle<int> parent (0, 0, 1000, 800);

    for (const auto& text : { juce::String ("tilt EQ"), longTip })
    {
        const auto layout = style.layoutTooltipText (text, juce::Colours::black);
        const auto w = (int) (layout.getWidth() + 14.0f);
        const auto h = (int) (layout.getHeight() + 10.0f);

        struct Case { juce::Point<int> mouse; juce::Point<int> expected; };
        // Horizontal and vertical sides are chosen separately: the third case flips only x. A
        // mouse exactly on the centre falls on the left and upper side.
        const Case cases[] = {
            { { 300, 200 }, { 324, 206 } },                       // upper left: right of and below the mouse
            { { 900, 700 }, { 900 - (w + 12), 700 - (h + 6) } },  // lower right: left of and above it
            { { 900, 200 }, { 900 - (w + 12), 206 } },
            { { 500, 400 }, { 524, 406 } },                       // exactly at the centre counts as left/up
        };

        for (const auto& c : cases)
            EXPECT_EQ (style.getTooltipBounds (text, c.mouse, parent), juce::Rectangle<int> (c.expected.x, c.expected.y, w, h))
                << text << " at " << c.mouse.toString();
    }
}

// Near the right edge of a 300-wide area the box is shifted left until its right edge is at 300.
// In a 100-wide area the long tip is cut to that width and starts at the area's left edge, x 50.
TEST (CorvexTooltip, BoundsStayInsideTheParentArea)
{
    CorvexLookAndFeel_V1 style;

    // Near the right edge of a small area: moved left to stay inside.
    const juce::Rectangle<int> small (0, 0, 300, 100);
    const auto moved = style.getTooltipBounds (longTip, { 140, 10 }, small);
    EXPECT_TRUE (small.contains (moved)) << moved.toString();
    EXPECT_EQ (moved.getRight(), 300);

    // Wider than the area: cut to its width.
    const juce::Rectangle<int> narrow (50, 50, 100, 400);
    const auto cut = style.getTooltipBounds (longTip, { 60, 60 }, narrow);
    EXPECT_EQ (cut.getX(), 50);
    EXPECT_EQ (cut.getWidth(), 100);

    // Empty text still gets the 14 pixels of horizontal padding and at least the 10 of vertical
    // padding.
    const auto empty = style.getTooltipBounds ({}, { 10, 10 }, { 0, 0, 1000, 800 });
    EXPECT_EQ (empty.getWidth(), 14);
    EXPECT_GE (empty.getHeight(), 10);
}

// A 4-pixel margin on 114 by 27 leaves (4, 4, 106, 19), that is 114 - 8 by 27 - 8, with its middle
// near row 13. Any pixel more than 8 away from the fill colour counts as text.
TEST (CorvexTooltip, DrawsItsTextInsideA4PixelMarginOnAPlainFill)
{
    CorvexLookAndFeel_V1 style;
    const auto background = juce::Colour (0xff464e8a);

    const auto image = lnftest::render (114, 27, [&] (juce::Graphics& g) { style.drawTooltip (g, "tilt EQ", 114, 27); });
    const auto text = lnftest::boundsOf (image, [&] (juce::Colour p) { return ! lnftest::near (p, background, 8); });

    // No rounded corners, no outline: the corners keep the fill colour.
    for (const auto& corner : { juce::Point<int> (0, 0), juce::Point<int> (113, 0), juce::Point<int> (0, 26), juce::Point<int> (113, 26) })
        EXPECT_TRUE (coloursMatch (image.getPixelAt (corner.x, corner.y), background));

    // Text in (4, 4, 106, 19), left-aligned and vertically centred.
    ASSERT_FALSE (text.isEmpty());
    EXPECT_TRUE (juce::Rectangle<int> (4, 4, 106, 19).contains (text)) << text.toString();
    EXPECT_LE (text.getX(), 6);
    EXPECT_NEAR (text.getCentreY(), 13, 2);

    // The text colour is the highlighted text colour (white).
    int brightest = 0;
    // Red plus blue of at least 500 needs a nearly white pixel; the fill 0xff464e8a only reaches
    // 0x46 + 0x8a = 208.
    for (int y = 0; y < 27; ++y)
        for (int x = 0; x < 114; ++x)
            brightest = juce::jmax (brightest, (int) image.getPixelAt (x, y).getBlue() + image.getPixelAt (x, y).getRed());
    EXPECT_GE (brightest, 2 * 250);

    // Zero, negative and too-small sizes only have to draw without failing.
    for (const auto size : { 0, -3, 5 })
        lnftest::render (8, 8, [&] (juce::Graphics& g) { style.drawTooltip (g, longTip, size, size); });
}

// Across the item cases the width is the text width plus twice the item height (46 = 2 x 23, 60 =
// 2 x 30, 22 = 2 x 11), with a 21-point font except at height 11, where it drops to 10. A
// separator is 50 wide and 10 high unless the standard height is positive; 25 gives 2.
TEST (CorvexPopupMenu, IdealItemSizes)
{
    CorvexLookAndFeel_V1 style;
    const juce::String text ("load preset");

    struct Case { const char* what; juce::String text; bool separator; int standardHeight; int width; int height; };
    const Case cases[] = {
        { "separator, no standard height", text, true,  0,  50, 10 },
        { "separator, standard 25",        text, true,  25, 50, 2 },
        { "separator, negative standard",  text, true,  -4, 50, 10 },
        { "item, no standard height",      text, false, 0,  juce::Font (21.0f).getStringWidth (text) + 46, 23 },
        { "item, standard 30",             text, false, 30, juce::Font (21.0f).getStringWidth (text) + 60, 30 },
        { "item, standard 11",             text, false, 11, juce::Font (10.0f).getStringWidth (text) + 22, 11 },
        { "empty item",                    {},   false, 0,  46, 23 },
    };

    for (const auto& c : cases)
    {
        // Starting both outputs at -1 shows that each case writes width and height.
        int width = -1, height = -1;
        style.getIdealPopupMenuItemSize (c.text, c.separator, c.standardHeight, width, height);
        EXPECT_EQ (width, c.width) << c.what;
        EXPECT_EQ (height, c.height) << c.what;
    }
}

TEST (CorvexPopupMenu, ItemsUseTheMenuColoursAndMostOfTheirHeight)
{
    CorvexLookAndFeel_V1 style;

    auto draw = [&] (bool highlighted, bool active, int height)
    {
        return lnftest::render (200, height, [&] (juce::Graphics& g)
        {
            // The flags after the area are separator, active, highlighted, ticked and has-submenu.
            // "Hxg" has a capital, a short letter and a descender, so its drawn bounds span the
            // font's full height.
            style.drawPopupMenuItem (g, { 0, 0, 200, height }, false, active, highlighted, false, false,
                                     "Hxg", {}, nullptr, nullptr);
        });
    };

    // Highlighted: the highlight fill inside a 1-pixel margin.
    const auto highlighted = draw (true, true, 23);
    EXPECT_TRUE (coloursMatch (highlighted.getPixelAt (190, 11), juce::Colour (0xff464e8a)));
    // The transparent top row is the 1-pixel margin around the highlight.
    EXPECT_EQ (highlighted.getPixelAt (190, 0).getAlpha(), 0);

    // Normal: text in the default text colour, up to height / 1.1 tall
    // (the popup font is 17, so a 16-pixel row shrinks it to 13.3).
    const auto normal = draw (false, true, 16);
    // Any pixel with alpha counts as text, since an unhighlighted item draws no fill.
    const auto text = lnftest::boundsOf (normal, [] (juce::Colour p) { return p.getAlpha() > 0; });
    EXPECT_GT (text.getHeight(), 9);
    EXPECT_LE (text.getHeight(), 14);

    const auto inactive = draw (false, false, 23);
    juce::uint8 mostOpaque = 0;
    for (int y = 0; y < 23; ++y)
        for (int x = 0; x < 200; ++x)
            mostOpaque = juce::jmax (mostOpaque, inactive.getPixelAt (x, y).getAlpha());
    // Exactly 0x80 as the maximum means the inactive text is drawn at half alpha and nothing is
    // more opaque.
    EXPECT_EQ (mostOpaque, 0x80) << "inactive items at half alpha";

    for (const auto h : { 0, 1, -5 })
        lnftest::render (50, 10, [&] (juce::Graphics& g)
        {
            // Heights 0, 1 and -5 with every flag set, a shortcut, and a separator without text;
            // only completion is checked.
            style.drawPopupMenuItem (g, { 0, 0, 50, h }, false, true, true, true, true, "x", "ctrl+x", nullptr, nullptr);
            style.drawPopupMenuItem (g, { 0, 0, h, h }, true, true, true, true, true, {}, {}, nullptr, nullptr);
        });
}

// With the background and outline made transparent, only the arrow leaves alpha, so the bounds of
// all non-clear pixels are the arrow's. Its peak opacity must be near 0xe6 when enabled and 0x33
// when disabled, within 0x0c.
TEST (CorvexComboBox, ArrowHugsTheRightEdgeAndTheTextTakesTheRest)
{
    struct Case { bool enabled; juce::uint8 arrowAlpha; };

    for (const auto c : { Case { true, 0xe6 }, Case { false, 0x33 } })
    {
        CorvexLookAndFeel_V1 style;
        juce::ComboBox box;
        lnftest::StyleScope scope (box, style);
        box.setBounds (0, 0, 100, 20);
        box.setEnabled (c.enabled);
        box.setColour (juce::ComboBox::arrowColourId, juce::Colour (0xffff0000));
        box.setColour (juce::ComboBox::backgroundColourId, juce::Colours::transparentBlack);
        box.setColour (juce::ComboBox::outlineColourId, juce::Colours::transparentBlack);

        auto* label = dynamic_cast<juce::Label*> (box.getChildComponent (0));
        ASSERT_NE (label, nullptr);
        // The label is inset 1 pixel on each side and ends at x 87 (1 + 86), short of the arrow,
        // which starts at 90.
        EXPECT_EQ (label->getBounds(), juce::Rectangle<int> (1, 1, 86, 18));
        EXPECT_FLOAT_EQ (label->getFont().getHeight(), 16.0f);

        const auto image = lnftest::render (100, 20, [&] (juce::Graphics& g)
        {
            style.drawComboBox (g, 100, 20, false, 0, 0, 100, 20, box);
        });

        // The arrow's lines run from x 91 to 97 (2 thick, so pixels 90 to 97).
        const auto arrow = lnftest::boundsOf (image, [] (juce::Colour p) { return p.getAlpha() > 0; });
        EXPECT_GE (arrow.getX(), 90);
        EXPECT_LE (arrow.getRight(), 98);
        EXPECT_GE (arrow.getY(), 6);
        EXPECT_LE (arrow.getBottom(), 15);

        juce::uint8 mostOpaque = 0;
        for (int y = 0; y < 20; ++y)
            for (int x = 88; x < 100; ++x)
                mostOpaque = juce::jmax (mostOpaque, image.getPixelAt (x, y).getAlpha());
        EXPECT_NEAR ((int) mostOpaque, (int) c.arrowAlpha, 0x0c);
    }
}

TEST (CorvexComboBox, FontAndCornersFollowTheBox)
{
    CorvexLookAndFeel_V1 style;

    struct Case { int height; float font; };
    // The expected heights fit 0.89 times the box height capped at 16: 10 gives 8.9 and 17 gives
    // 15.13, while 20 x 0.89 = 17.8 is held at 16.
    for (const auto c : { Case { 20, 16.0f }, Case { 10, 8.9f }, Case { 17, 15.13f } })
    {
        juce::ComboBox box;
        box.setSize (100, c.height);
        EXPECT_NEAR (style.getComboBoxFont (box).getHeight(), c.font, 0.01f) << c.height;
    }

    // Corner 1: an opaque fill reaches nearly into the corner pixel.
    juce::ComboBox box;
    lnftest::StyleScope scope (box, style);
    box.setBounds (0, 0, 100, 20);
    box.setColour (juce::ComboBox::backgroundColourId, juce::Colour (0xff00ff00));
    box.setColour (juce::ComboBox::outlineColourId, juce::Colours::transparentBlack);
    const auto image = lnftest::render (100, 20, [&] (juce::Graphics& g) { style.drawComboBox (g, 100, 20, false, 0, 0, 0, 0, box); });
    // More than half coverage at (0, 0) and full opacity at (1, 1) means the corner is rounded by
    // only about one pixel.
    EXPECT_GT (image.getPixelAt (0, 0).getAlpha(), 0x80);
    EXPECT_EQ (image.getPixelAt (1, 1).getAlpha(), 0xff);

    for (const auto size : { 0, 1, -10 })
    {
        // The component size is kept at zero or more, but drawComboBox still gets the raw negative
        // size and must not fail.
        box.setSize (juce::jmax (0, size), juce::jmax (0, size));
        lnftest::render (8, 8, [&] (juce::Graphics& g) { style.drawComboBox (g, size, size, true, 0, 0, 0, 0, box); });
    }
}

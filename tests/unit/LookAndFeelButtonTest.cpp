/*
 * Renders parts of CorvexLookAndFeel_V1 and of LookAndFeel_SimplyCenteredTextButtons into images
 * with lnftest::render and checks chosen pixels, colours and ink bounds against expected geometry.
 * Each test pairs a component with a style through lnftest::StyleScope, sets its bounds, colours
 * and state, then calls one drawing method directly or paints the whole component. Button
 * backgrounds, captions, caption fonts, tick boxes and toggle widths are covered, and a last test
 * only draws degenerate sizes so that any crash or assertion shows.
 */
#include "LookAndFeelTestSupport.h"

#include "lookandfeel/LookAndFeel_SimplyCenteredTextButtons.h"

using kestrune::CorvexLookAndFeel_V1;
using kestrune::LookAndFeel_SimplyCenteredTextButtons;
using lnftest::coloursMatch;

namespace
{
// Passed to drawButtonBackground in every case; the expected centre colours in the case table are
// this ARGB, with the alpha halved to 0x80 for a disabled button.
const juce::Colour buttonColour (0xff464e8a);
// Expected at half alpha in column 0 of a button joined on its left.
const juce::Colour outlineColour (0xff111111);

// Draws only the background, into an image exactly the button's size, passing the highlighted and
// down flags straight through.
juce::Image drawBackground (CorvexLookAndFeel_V1& style, juce::TextButton& button, bool highlighted, bool down)
{
    return lnftest::render (button.getWidth(), button.getHeight(), [&] (juce::Graphics& g)
    {
        style.drawButtonBackground (g, button, buttonColour, highlighted, down);
    });
}
}

TEST (CorvexButton, BackgroundShowsItsStates)
{
    struct Case
    {
        const char* what;
        bool enabled, on, pressed;
        // The button's connected-edge flags; 0 means no edge is joined.
        int connected;
        juce::uint32 centre;       // pixel (30, 12)
        bool orangeMark;           // pixel (2, 2)
        bool cornerWedge;          // pixel (2, 22): the lower left wedge of a pressed button
        bool outlineOutside;       // pixel (0, 12): joined buttons stroke a 1-pixel edge there
    };

    // Computed with contrasting() instead of written as a literal, so the pressed case expects
    // whatever 0.2 of contrast gives this colour.
    const auto pressedColour = buttonColour.contrasting (0.2f).getARGB();
    // Only the toggled-on button that is not joined expects the orange mark; joined on the bottom
    // draws nothing in column 0, since only a left join puts the outline there.
    const Case cases[] = {
        { "normal",            true,  false, false, 0, 0xff464e8a, false, false, false },
        { "pressed",           true,  false, true,  0, pressedColour, false, true, false },
        { "toggled on",        true,  true,  false, 0, 0xff464e8a, true,  false, false },
        { "disabled",          false, false, false, 0, 0x80464e8a, false, false, false },
        { "on, joined left",   true,  true,  false, juce::Button::ConnectedOnLeft, 0xff464e8a, false, false, true },
        { "on, joined bottom", true,  true,  false, juce::Button::ConnectedOnBottom, 0xff464e8a, false, false, false },
    };

    for (const auto& c : cases)
    {
        CorvexLookAndFeel_V1 style;
        juce::TextButton button ("preset");
        lnftest::StyleScope scope (button, style);
        button.setBounds (0, 0, 60, 24);
        button.setEnabled (c.enabled);
        button.setToggleState (c.on, juce::dontSendNotification);
        button.setConnectedEdges (c.connected);

        // The button is put in its down state as well as drawn with down set, so the pressed look
        // appears whichever of the two the drawing reads.
        if (c.pressed)
            button.setState (juce::Button::buttonDown);

        const auto image = drawBackground (style, button, c.pressed, c.pressed);
        const auto centre = image.getPixelAt (30, 12);

        EXPECT_TRUE (coloursMatch (centre, juce::Colour (c.centre))) << c.what;
        EXPECT_EQ ((bool) coloursMatch (image.getPixelAt (2, 2), juce::Colours::orange), c.orangeMark) << c.what;
        // A wedge counts as present when the lower-left pixel differs by more than 6 from the
        // pixel in the middle of the same row.
        EXPECT_EQ (! lnftest::near (image.getPixelAt (2, 22), image.getPixelAt (30, 22), 6), c.cornerWedge) << c.what;
        // Alpha above 0x60 in column 0 counts as outline drawn outside the body.
        EXPECT_EQ (image.getPixelAt (0, 12).getAlpha() > 0x60, c.outlineOutside) << c.what;

        // The body is the local bounds reduced by one on every side (joined
        // buttons stroke their outline across that edge).
        if (c.pressed)
        {
            // The 0.5-thick frame on the body's edge spills a quarter pixel outside.
            EXPECT_NEAR ((int) image.getPixelAt (30, 0).getAlpha(), 0x40, 4) << c.what;
        }
        else if (! c.outlineOutside)
        {
            // Unpressed and not joined: rows 0 and 23 stay empty and row 22 has the body colour,
            // so the body covers rows 1 to 22.
            EXPECT_EQ (image.getPixelAt (30, 0).getAlpha(), 0) << c.what;
            EXPECT_TRUE (coloursMatch (image.getPixelAt (30, 22), juce::Colour (c.centre))) << c.what;
            EXPECT_EQ (image.getPixelAt (30, 23).getAlpha(), 0) << c.what;
        }
        else
        {
            // A tolerance of 8 absorbs the anti-aliasing of the half-pixel stroke.
            EXPECT_TRUE (coloursMatch (image.getPixelAt (0, 12), outlineColour.withAlpha ((juce::uint8) 0x80), 8)) << c.what;
        }
    }
}

TEST (CorvexButton, ToggleMarkIsAFifthOfTheInnerHeight)
{
    CorvexLookAndFeel_V1 style;
    juce::TextButton button ("preset");
    lnftest::StyleScope scope (button, style);
    button.setBounds (0, 0, 60, 24);
    button.setToggleState (true, juce::dontSendNotification);

    // 22 / 5 = 4: an orange square from (1, 1) to (5, 5).
    const auto image = drawBackground (style, button, false, false);
    // The mark's rectangle is the bounding box of every near-orange pixel.
    const auto mark = lnftest::boundsOf (image, [] (juce::Colour p) { return lnftest::near (p, juce::Colours::orange); });
    EXPECT_EQ (mark, juce::Rectangle<int> (1, 1, 4, 4));
}

TEST (CorvexButton, FontGrowsWithTheButtonUpTo20)
{
    CorvexLookAndFeel_V1 style;
    juce::TextButton button;

    struct Case { int height; float expected; };
    // Height is 0.9 of the button height, capped at 20: 30 gives 27, capped to 20; 12 gives 10.8;
    // 22 gives 19.8.
    for (const auto c : { Case { 30, 20.0f }, Case { 12, 10.8f }, Case { 22, 19.8f } })
    {
        const auto font = style.getTextButtonFont (button, c.height);
        EXPECT_FLOAT_EQ (font.getHeight(), c.expected) << c.height;
        EXPECT_FALSE (font.isBold());
    }
}

TEST (CorvexButton, CaptionAreaDependsOnTheStyle)
{
    // The caption is drawn exactly as fitted text in the expected area would be.
    struct Case { bool centredStyle; int height; juce::Rectangle<int> area; };
    // The base style fits the caption into the body inset by one pixel (a 24-high button gives 1,
    // 1, 78, 22); the centred style shifts it up, to y -1 at height 24 and y 0 at height 60, and a
    // 4-high button loses its vertical inset.
    const Case cases[] = {
        { false, 24, { 1, 1, 78, 22 } },
        { true,  24, { 1, -1, 78, 24 } },
        { false, 60, { 1, 1, 78, 58 } },
        { true,  60, { 1, 0, 78, 58 } },
        { false, 4,  { 1, 0, 78, 4 } },
    };

    for (const auto& c : cases)
    {
        CorvexLookAndFeel_V1 base;
        LookAndFeel_SimplyCenteredTextButtons centred;
        CorvexLookAndFeel_V1& style = c.centredStyle ? centred : base;

        juce::TextButton button ("save");
        lnftest::StyleScope scope (button, style);
        button.setBounds (0, 0, 80, c.height);
        button.setColour (juce::TextButton::textColourOffId, juce::Colours::white);

        const auto drawn = lnftest::render (80, c.height, [&] (juce::Graphics& g) { style.drawButtonText (g, button, false, false); });
        const auto expected = lnftest::render (80, c.height, [&] (juce::Graphics& g)
        {
            // The same font rule that FontGrowsWithTheButtonUpTo20 checks: 0.9 of the height, at
            // most 20.
            g.setFont (juce::Font (juce::jmin (0.9f * (float) c.height, 20.0f)));
            g.setColour (juce::Colours::white);
            g.drawFittedText ("save", c.area, juce::Justification::centred, 1, 0.0f);
        });

        EXPECT_TRUE (lnftest::imagesEqual (drawn, expected)) << (c.centredStyle ? "centred " : "base ") << c.height;
        // Without this, two blank images would also compare equal and the test would pass with no
        // caption drawn.
        EXPECT_FALSE (lnftest::boundsOf (drawn, [] (juce::Colour p) { return p.getAlpha() > 0; }).isEmpty());
    }
}

TEST (CorvexButton, DisabledCaptionsUseHalfTheirAlphaAndNarrowButtonsNone)
{
    CorvexLookAndFeel_V1 base;
    LookAndFeel_SimplyCenteredTextButtons centred;

    // The cast gives the initializer list one element type, so both styles run the same checks.
    for (auto* style : { &base, static_cast<CorvexLookAndFeel_V1*> (&centred) })
    {
        juce::TextButton button ("save");
        lnftest::StyleScope scope (button, *style);
        button.setBounds (0, 0, 80, 24);
        button.setColour (juce::TextButton::textColourOnId, juce::Colour (0xff00ff00));
        button.setColour (juce::TextButton::textColourOffId, juce::Colour (0xffff0000));
        button.setToggleState (true, juce::dontSendNotification);
        // Toggled on and disabled: the caption must use the on colour (green) at half its alpha
        // and no red at all.
        button.setEnabled (false);

        const auto drawn = lnftest::render (80, 24, [&] (juce::Graphics& g) { style->drawButtonText (g, button, false, false); });

        juce::uint8 mostOpaque = 0;
        bool anyRed = false;
        // Every pixel is scanned for the highest alpha and for any red component.
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 80; ++x)
            {
                const auto p = drawn.getPixelAt (x, y);
                mostOpaque = juce::jmax (mostOpaque, p.getAlpha());
                anyRed = anyRed || p.getRed() > 0;
            }

        EXPECT_EQ (mostOpaque, 0x80);
        EXPECT_FALSE (anyRed) << "the on-text colour is used";

        // At 2 pixels wide no caption pixel may be drawn at all.
        button.setSize (2, 24);
        const auto narrow = lnftest::render (2, 24, [&] (juce::Graphics& g) { style->drawButtonText (g, button, false, false); });
        EXPECT_TRUE (lnftest::boundsOf (narrow, [] (juce::Colour p) { return p.getAlpha() > 0; }).isEmpty());
    }
}

TEST (CorvexToggle, TickBoxIsAnOutlineFilledWhenTicked)
{
    CorvexLookAndFeel_V1 style;
    juce::ToggleButton toggle;
    lnftest::StyleScope scope (toggle, style);
    toggle.setColour (juce::ToggleButton::tickColourId, juce::Colour (0xffff0000));
    toggle.setColour (juce::ToggleButton::tickDisabledColourId, juce::Colour (0xff00ff00));

    for (const auto ticked : { false, true })
    {
        const auto image = lnftest::render (20, 20, [&] (juce::Graphics& g)
        {
            style.drawTickBox (g, toggle, 0.0f, 0.0f, 16.5f, 16.5f, ticked, false, true, true);
        });

        // Filled square from 1 to 15.5 inside the outline.
        const auto fill = lnftest::boundsOf (image, [] (juce::Colour p) { return p.getRed() > 200 && p.getGreen() < 60; });
        // Red fill appears only when the box is ticked.
        EXPECT_EQ (fill.isEmpty(), ! ticked);

        if (ticked)
        {
            EXPECT_EQ (fill.getX(), 1);
            EXPECT_EQ (fill.getRight(), 16);
            EXPECT_TRUE (coloursMatch (image.getPixelAt (8, 8), juce::Colour (0xffff0000)));
        }
        else
        {
            EXPECT_EQ (image.getPixelAt (8, 8).getAlpha(), 0);
        }

        // A green component above 60 in column 16 marks the outline on the right edge, which must
        // be there whether or not the box is ticked.
        EXPECT_GT (image.getPixelAt (16, 8).getGreen(), 60) << "outline on the right edge";
    }
}

TEST (CorvexToggle, WidthFitsTheTextAndTheBox)
{
    CorvexLookAndFeel_V1 style;
    juce::ToggleButton toggle ("tooltips");
    lnftest::StyleScope scope (toggle, style);

    // 16 high: font 12, box 13.2 (13 rounded), plus 14 of spacing.
    toggle.setBounds (5, 7, 10, 16);
    // Only the width changes: the position (5, 7) and the height 16 stay as they were.
    style.changeToggleButtonWidthToFitText (toggle);
    EXPECT_EQ (toggle.getBounds(), juce::Rectangle<int> (5, 7, juce::Font (12.0f).getStringWidth ("tooltips") + 13 + 14, 16));
}

TEST (CorvexToggle, DrawsItsBoxOnTheLeftAndTheTextBeside)
{
    CorvexLookAndFeel_V1 style;
    juce::ToggleButton toggle ("tooltips");
    lnftest::StyleScope scope (toggle, style);
    toggle.setBounds (0, 0, 120, 20);
    toggle.setToggleState (true, juce::dontSendNotification);
    toggle.setColour (juce::ToggleButton::tickColourId, juce::Colour (0xffff0000));
    toggle.setColour (juce::ToggleButton::textColourId, juce::Colour (0xff0000ff));

    // Paints the whole toggle, so its own layout decides where box and text go.
    const auto image = lnftest::render (120, 20, [&] (juce::Graphics& g) { toggle.paintEntireComponent (g, true); });

    // Box: font 15, side 16.5 at x 4, centred vertically; text from x 26
    // (the framework rounds 16.5 to even).
    const auto box = lnftest::boundsOf (image, [] (juce::Colour p) { return p.getRed() > 200 && p.getAlpha() > 200; });
    const auto text = lnftest::boundsOf (image, [] (juce::Colour p) { return p.getBlue() > 100 && p.getRed() < 50; });
    // The red fill starts one pixel inside the box, as in the tick-box test, so a box at x 4 shows
    // red from x 5.
    EXPECT_EQ (box.getX(), 5);
    EXPECT_NEAR (box.getCentreY(), 10, 1);
    // A range, since a glyph's ink starts a little after the text's origin.
    EXPECT_GE (text.getX(), 25);
    EXPECT_LE (text.getX(), 30);
}

TEST (CorvexButton, OddSizesAndEmptyTextsDrawWithoutFailing)
{
    CorvexLookAndFeel_V1 base;
    LookAndFeel_SimplyCenteredTextButtons centred;

    for (auto* style : { &base, static_cast<CorvexLookAndFeel_V1*> (&centred) })
    {
        // No expectations: sizes from 0 to 30000 are drawn into a fixed 32 by 32 image only to
        // show that every drawing method gets through them without failing.
        for (const auto size : { 0, 1, 2, 3, 30000 })
        {
            juce::TextButton button;
            juce::ToggleButton toggle;
            juce::Label label;
            lnftest::StyleScope s1 (button, *style), s2 (toggle, *style), s3 (label, *style);

            for (auto* c : { static_cast<juce::Component*> (&button), static_cast<juce::Component*> (&toggle),
                             static_cast<juce::Component*> (&label) })
                c->setBounds (0, 0, size, size);

            button.setToggleState (true, juce::dontSendNotification);
            style->changeToggleButtonWidthToFitText (toggle);

            lnftest::render (32, 32, [&] (juce::Graphics& g)
            {
                style->drawButtonBackground (g, button, juce::Colours::red, true, true);
                style->drawButtonText (g, button, false, false);
                style->drawToggleButton (g, toggle, true, true);
                // A tick box of negative size, deliberately.
                style->drawTickBox (g, toggle, 0.0f, 0.0f, -4.0f, -4.0f, true, true, false, false);
                style->drawLabel (g, label);
            });
        }
    }
}

#include "LookAndFeelTestSupport.h"

#include "lookandfeel/LookAndFeel_dorvelKnob.h"

#include <vector>

using kestrune::CorvexLookAndFeel_V1;
using lnftest::coloursMatch;

namespace
{
// The framework's default rotary angles: from 1.2 pi to 2.8 pi, clockwise
// from twelve o'clock.
constexpr float startAngle = juce::MathConstants<float>::pi * 1.2f;
constexpr float endAngle   = juce::MathConstants<float>::pi * 2.8f;

struct KnobFixture
{
    explicit KnobFixture (CorvexLookAndFeel_V1& style, double minimum = 0.0, double maximum = 1.0)
        : scope (slider, style)
    {
        slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        slider.setRange (minimum, maximum);
    }

    juce::Image draw (CorvexLookAndFeel_V1& style, int size, float position)
    {
        slider.setSize (size, size);
        return lnftest::render (size, size, [&] (juce::Graphics& g)
        {
            style.drawRotarySlider (g, 0, 0, size, size, position, startAngle, endAngle, slider);
        });
    }

    juce::Slider slider;
    lnftest::StyleScope scope;
};

/** Walks once around a circle and returns the centre angle (degrees from
    twelve o'clock, clockwise) of every run of pixels the test accepts. */
std::vector<float> runsAround (const juce::Image& image, float radius, const std::function<bool (juce::Colour)>& inRun)
{
    constexpr int steps = 3600;
    const auto c = 0.5f * (float) image.getWidth();
    std::vector<bool> hit (steps);

    for (int i = 0; i < steps; ++i)
        hit[(size_t) i] = inRun (lnftest::pixelAtPolar (image, c, c, radius, (float) i * 0.1f));

    // Start the walk on a gap so no run is split at 0 degrees.
    int start = 0;
    while (start < steps && hit[(size_t) start])
        ++start;

    std::vector<float> centres;
    int runStart = -1;

    for (int k = 1; k <= steps; ++k)
    {
        const auto i = (start + k) % steps;

        if (hit[(size_t) i] && runStart < 0)
            runStart = start + k;

        if (! hit[(size_t) i] && runStart >= 0)
        {
            const auto centre = 0.1f * 0.5f * (float) (runStart + start + k - 1);
            centres.push_back (std::fmod (centre, 360.0f));
            runStart = -1;
        }
    }

    std::sort (centres.begin(), centres.end());
    return centres;
}

float angleDistance (float a, float b)
{
    const auto d = std::fmod (std::abs (a - b), 360.0f);
    return juce::jmin (d, 360.0f - d);
}
}

TEST (CorvexKnob, TickMarksSpanTheRangeInEqualSteps)
{
    struct Case { const char* style; int expectedTicks; };
    const Case cases[] = { { "base", 17 }, { "13-mark refinement", 13 } };

    for (const auto& c : cases)
    {
        CorvexLookAndFeel_V1 base;
        kestrune::LookAndFeel_dorvelKnob refined;
        auto& style = c.expectedTicks == 17 ? base : refined;

        KnobFixture knob (style);
        knob.slider.setColour (juce::Slider::thumbColourId, juce::Colour (0xff00ff00));

        // At the minimum the arc is empty and the pointer lies on the first mark.
        const auto image = knob.draw (style, 200, 0.0f);
        const auto radius = 0.5f * 200.0f - 2.0f;
        const auto ticks = runsAround (image, 0.97f * radius, [] (juce::Colour p) { return p.getAlpha() > 40 && p.getGreen() > 100; });

        ASSERT_EQ ((int) ticks.size(), c.expectedTicks) << c.style;

        std::vector<float> expected;
        for (int i = 0; i < c.expectedTicks; ++i)
            expected.push_back (std::fmod (216.0f + (float) i * 288.0f / (float) (c.expectedTicks - 1), 360.0f));
        std::sort (expected.begin(), expected.end());

        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_LT (angleDistance (ticks[i], expected[i]), 1.5f) << c.style << " mark " << i;

        // Nothing between the marks' band and the rim of the arc.
        EXPECT_EQ (runsAround (image, 0.93f * radius, [] (juce::Colour p) { return p.getAlpha() > 40 && p.getGreen() > 100; }).size(), 1u)
            << "only the pointer crosses the band inside the marks";
    }
}

TEST (CorvexKnob, PictureFillsTheInsetSquareOfA62PixelKnob)
{
    static const auto& greenPng = lnftest::solidPicturePng (juce::Colour (0xff00ff00));
    CorvexLookAndFeel_V1 style (greenPng.getData(), greenPng.getSize());
    KnobFixture knob (style);

    // d = 0.089 x 62 = 5.518: the picture covers 6.518 .. 55.482 on both axes.
    const auto image = knob.draw (style, 62, 0.5f);
    auto isPicture = [&] (int x, int y) { return image.getPixelAt (x, y).getGreen() > 200 && image.getPixelAt (x, y).getRed() < 60; };

    // Sampled below the centre, where neither the arc, the marks, the
    // pointer nor the centre disc reach.
    EXPECT_TRUE (isPicture (31, 54));
    EXPECT_FALSE (isPicture (31, 56));
    EXPECT_TRUE (isPicture (7, 40));
    EXPECT_FALSE (isPicture (5, 40));
    EXPECT_TRUE (isPicture (54, 40));
    EXPECT_FALSE (isPicture (56, 40));

    // The centre disc (radius 13.578) darkens the middle with the translucent
    // slider background; the pointer's hub lies over it.
    EXPECT_FALSE (isPicture (31, 31));
}

TEST (CorvexKnob, SmallKnobsAreAPlainDiscWithALine)
{
    static const auto& greenPng = lnftest::solidPicturePng (juce::Colour (0xff00ff00));
    CorvexLookAndFeel_V1 style (greenPng.getData(), greenPng.getSize());
    KnobFixture knob (style);
    knob.slider.setColour (juce::Slider::rotarySliderOutlineColourId, juce::Colour (0xff000080));
    knob.slider.setColour (juce::Slider::thumbColourId, juce::Colour (0xffff0000));

    // 28 pixels: r = 12, the last size drawn this way.
    const auto image = knob.draw (style, 28, 0.5f);
    const auto discColour = juce::Colour (0xff000080).brighter (0.5f);

    EXPECT_TRUE (lnftest::boundsOf (image, [] (juce::Colour p) { return p.getGreen() > 200; }).isEmpty()) << "no picture";
    EXPECT_TRUE (coloursMatch (image.getPixelAt (8, 20), discColour));

    // At the middle of the range the line points straight up, 2.4 thick,
    // in the thumb colour darker by 0.9 at alpha 0.9.
    const auto line = lnftest::boundsOf (image, [&] (juce::Colour p) { return p.getRed() > discColour.getRed() + 20; });
    EXPECT_EQ (line.getCentreX(), 14);
    EXPECT_LE (line.getWidth(), 4);
    EXPECT_GE (line.getHeight(), 11);
    EXPECT_LE (line.getBottom(), 15);
}

TEST (CorvexKnob, ArcAndPointerFollowTheEnabledAndHoverStates)
{
    static const auto& greenPng = lnftest::solidPicturePng (juce::Colour (0xff00ff00));

    struct Case { const char* what; bool enabled; bool hot; juce::uint32 arc; juce::uint8 tickAlpha; bool pointerShadow; };
    const Case cases[] = {
        { "normal",   true,  false, 0xe6464e8a, 0x80, true },
        { "hovered",  true,  true,  0xff464e8a, 0xe6, true },
        { "disabled", false, false, 0x80808080, 0x80, false },
    };

    for (const auto& c : cases)
    {
        lnftest::Hovered<CorvexLookAndFeel_V1> hovered (greenPng.getData(), greenPng.getSize());
        CorvexLookAndFeel_V1 plain (greenPng.getData(), greenPng.getSize());
        CorvexLookAndFeel_V1& style = c.hot ? hovered : plain;

        KnobFixture knob (style);
        knob.slider.setEnabled (c.enabled);

        // Full arc; samples between marks and away from the pointer.
        const auto image = knob.draw (style, 200, 1.0f);
        const auto radius = 98.0f;

        EXPECT_TRUE (coloursMatch (lnftest::pixelAtPolar (image, 100, 100, 0.93f * radius, 9.0f), juce::Colour (c.arc))) << c.what;

        // The marks, drawn at the minimum where no arc lies under them: the
        // most opaque pixel of the mark at twelve o'clock.
        const auto atMinimum = knob.draw (style, 200, 0.0f);
        juce::uint8 brightest = 0;
        for (float r = 0.95f * radius; r <= 0.99f * radius; r += 0.5f)
            for (float a = -1.0f; a <= 1.0f; a += 0.25f)
                brightest = juce::jmax (brightest, lnftest::pixelAtPolar (atMinimum, 100, 100, r, a).getAlpha());

        EXPECT_NEAR ((int) brightest, (int) c.tickAlpha, 0x20) << c.what;

        // Just outside the pointer's hub (radius 0.2 r + 0.16 w = 51.6), below
        // the centre: the hub's shadow darkens the picture only when enabled.
        const auto besideHub = image.getPixelAt (100, 100 + 54).getGreen();
        const auto plainPicture = image.getPixelAt (100, 100 + 70).getGreen();
        EXPECT_EQ (besideHub + 10 < plainPicture, c.pointerShadow) << c.what << ": " << (int) besideHub << " vs " << (int) plainPicture;
    }
}

TEST (CorvexKnob, BipolarRangesStartTheArcAtTheTop)
{
    struct Case { double minimum; bool arcLeftOfTop; };
    const Case cases[] = { { -24.0, false }, { 0.0, true } };

    for (const auto& c : cases)
    {
        CorvexLookAndFeel_V1 style;
        KnobFixture knob (style, c.minimum, 24.0);

        // Three quarters of the way: the value lies 72 degrees right of the top.
        const auto image = knob.draw (style, 200, 0.75f);
        auto isArc = [&] (float degrees)
        {
            return coloursMatch (lnftest::pixelAtPolar (image, 100, 100, 0.92f * 98.0f, degrees), juce::Colour (0xe6464e8a));
        };

        EXPECT_TRUE (isArc (36.0f)) << c.minimum;
        EXPECT_EQ ((bool) isArc (-36.0f), c.arcLeftOfTop) << c.minimum;
        EXPECT_FALSE (isArc (90.0f)) << c.minimum;
    }
}

TEST (CorvexKnob, OddSizesAndMissingPictureDrawWithoutFailing)
{
    static const char garbage[] = "broken";
    CorvexLookAndFeel_V1 noPicture (garbage, sizeof (garbage));
    kestrune::LookAndFeel_dorvelKnob refined;

    for (auto* style : { &noPicture, static_cast<CorvexLookAndFeel_V1*> (&refined) })
    {
        juce::Slider slider;
        lnftest::StyleScope scope (slider, *style);

        for (const auto size : { 0, -20, 1, 25, 26, 30000 })
        {
            slider.setSize (juce::jmax (0, size), juce::jmax (0, size));
            lnftest::render (64, 64, [&] (juce::Graphics& g)
            {
                style->drawRotarySlider (g, 2, 2, size, size, 0.4f, startAngle, endAngle, slider);
                style->drawRotarySlider (g, 2, 2, size, size, 2.0f, endAngle, startAngle, slider);
            });
        }
    }

    // Without the picture the rest of the knob is still drawn.
    KnobFixture knob (noPicture);
    const auto image = knob.draw (noPicture, 200, 1.0f);
    EXPECT_TRUE (coloursMatch (lnftest::pixelAtPolar (image, 100, 100, 0.93f * 98.0f, 9.0f), juce::Colour (0xe6464e8a)));
}

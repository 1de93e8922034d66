/*
 * Checks how CorvexLookAndFeel_V1 draws and lays out linear sliders by rendering into images and
 * sampling single pixels. LinearFixture builds a slider with no text box, a chosen range and three
 * distinct colours, and attaches the style through a StyleScope. Its draw method calls
 * drawLinearSlider over the slider's whole bounds. The tests compare the sampled pixels with
 * colours derived from those three. Other tests query the thumb radius and layout directly, check
 * the bar's label justification after drawing, inspect the button and text-box factories, and draw
 * every linear style at degenerate sizes.
 */
#include "LookAndFeelTestSupport.h"

using kestrune::CorvexLookAndFeel_V1;
using lnftest::coloursMatch;

namespace
{
// Each fixture slider gets these three distinct colours, so every drawn part can be told apart by
// the colour derived from one of them below.
const juce::Colour backgroundColour (0xff00c000);
const juce::Colour trackColour (0xffff0000);
const juce::Colour thumbColour (0xff0000ff);

struct LinearFixture
{
    // The text box is turned off so the slider area is the whole bounds. The range defaults to
    // 0..1; tests pass -1..1 when they need a range that contains zero.
    LinearFixture (juce::Slider::SliderStyle kind, int width, int height, double minimum = 0.0, double maximum = 1.0)
        : scope (slider, style)
    {
        slider.setSliderStyle (kind);
        slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        slider.setRange (minimum, maximum);
        slider.setBounds (0, 0, width, height);
        slider.setColour (juce::Slider::backgroundColourId, backgroundColour);
        slider.setColour (juce::Slider::trackColourId, trackColour);
        slider.setColour (juce::Slider::thumbColourId, thumbColour);
    }

    // sliderPos, minPos and maxPos are pixel positions along the track, not slider values, and go
    // straight to drawLinearSlider. The result is a fresh transparent image the size of the
    // slider.
    juce::Image draw (float sliderPos, float minPos, float maxPos)
    {
        return lnftest::render (slider.getWidth(), slider.getHeight(), [&] (juce::Graphics& g)
        {
            style.drawLinearSlider (g, 0, 0, slider.getWidth(), slider.getHeight(), sliderPos, minPos, maxPos,
                                    slider.getSliderStyle(), slider);
        });
    }

    // Members are built in declaration order, so style and slider exist before scope takes them.
    // They are destroyed in reverse, so scope clears the slider's look-and-feel pointer while
    // style is still alive.
    CorvexLookAndFeel_V1 style;
    juce::Slider slider;
    lnftest::StyleScope scope;
};

// These are the colours the tests look for, derived from the three slider colours above: the empty
// track, the filled track and the thumb body.
const auto backgroundTrack = backgroundColour.darker (0.9f);
const auto valueTrack = trackColour.withSaturation (0.5f);
const auto thumbBody = thumbColour.darker (0.5f);
}

TEST (CorvexLinearSlider, HorizontalTracksAndThumbHaveTheirSizes)
{
    // 20 pixels high: track width 2 (a quarter of 20 is 5, capped), so a
    // background track 6 thick, a value track 4 thick and a 14 x 20 thumb.
    LinearFixture fixture (juce::Slider::LinearHorizontal, 200, 20);
    // The thumb sits at x 100 of a 200-wide track. Pixels at x 50 lie on the filled part and
    // pixels at x 150 on the empty part.
    const auto image = fixture.draw (100.0f, 0.0f, 200.0f);

    // Rows 8 to 11 are the 4-pixel value track, centred in the 20-pixel height.
    for (int y = 8; y <= 11; ++y)
        EXPECT_TRUE (coloursMatch (image.getPixelAt (50, y), valueTrack)) << "value track row " << y;

    // Rows 7 and 12 are the one extra pixel on each side of the 6-thick background track. They
    // show on both sides of the thumb.
    for (const auto y : { 7, 12 })
    {
        EXPECT_TRUE (coloursMatch (image.getPixelAt (50, y), backgroundTrack)) << "background track row " << y;
        EXPECT_TRUE (coloursMatch (image.getPixelAt (150, y), backgroundTrack)) << "background track row " << y;
    }

    EXPECT_TRUE (coloursMatch (image.getPixelAt (150, 9), backgroundTrack)) << "no value right of the thumb";
    // A loose tolerance of 40 means row 5 must differ clearly from the track colour, not just
    // slightly.
    EXPECT_FALSE (coloursMatch (image.getPixelAt (50, 5), backgroundTrack, 40)) << "tracks end at row 12";

    // Thumb from x 93 to 107, with a 2-pixel grip line in the thumb colour.
    EXPECT_TRUE (coloursMatch (image.getPixelAt (94, 3), thumbBody));
    EXPECT_TRUE (coloursMatch (image.getPixelAt (105, 16), thumbBody));
    // x 91 and x 108 lie just outside the thumb's span of 93 to 107.
    EXPECT_FALSE (coloursMatch (image.getPixelAt (91, 3), thumbBody, 30));
    EXPECT_FALSE (coloursMatch (image.getPixelAt (108, 3), thumbBody, 30));
    // The grip line covers x 99 and x 100, the two pixels on either side of the thumb position
    // 100.
    EXPECT_TRUE (coloursMatch (image.getPixelAt (99, 3), thumbColour));
    EXPECT_TRUE (coloursMatch (image.getPixelAt (100, 3), thumbColour));
}

TEST (CorvexLinearSlider, ValueTrackStartsInTheMiddleOfRangesAroundZero)
{
    struct Case { double minimum; double maximum; bool trackLeftOfValue; bool trackRightOfValue; };
    // The value sits at x 40 of 200. For -1..1, zero maps to x 100, so the fill runs from 40 to
    // 100: x 70 is filled and x 20 is not.
    const Case cases[] = {
        { -1.0, 1.0, false, true },   // from the middle (x 100) to the value (x 40)
        {  0.0, 1.0, true,  false },  // from the left end
        { -1.0, 0.0, true,  false },  // no zero inside: from the left end
    };

    for (const auto& c : cases)
    {
        LinearFixture fixture (juce::Slider::LinearHorizontal, 200, 20, c.minimum, c.maximum);
        const auto image = fixture.draw (40.0f, 0.0f, 200.0f);

        EXPECT_EQ ((bool) coloursMatch (image.getPixelAt (20, 9), valueTrack), c.trackLeftOfValue) << c.minimum << ".." << c.maximum;
        EXPECT_EQ ((bool) coloursMatch (image.getPixelAt (70, 9), valueTrack), c.trackRightOfValue) << c.minimum << ".." << c.maximum;
        // x 130 lies right of both the value and any zero point in every case, so it is never
        // filled.
        EXPECT_FALSE (coloursMatch (image.getPixelAt (130, 9), valueTrack)) << c.minimum << ".." << c.maximum;
    }
}

// The expected radius is the cross size of the slider (the height if horizontal, the width if
// vertical), capped at 24. For example, 200 x 40 gives 24, not 40.
TEST (CorvexLinearSlider, ThumbRadiusIsTheCrossSizeUpTo24)
{
    struct Case { juce::Slider::SliderStyle kind; int width; int height; int expected; };
    const Case cases[] = {
        { juce::Slider::LinearHorizontal, 200, 20, 20 },
        { juce::Slider::LinearHorizontal, 200, 40, 24 },
        { juce::Slider::LinearVertical,   10, 200, 10 },
        { juce::Slider::LinearVertical,   60, 200, 24 },
        { juce::Slider::TwoValueHorizontal, 200, 7, 7 },
    };

    for (const auto& c : cases)
    {
        LinearFixture fixture (c.kind, c.width, c.height);
        EXPECT_EQ (fixture.style.getSliderThumbRadius (fixture.slider), c.expected) << c.width << " x " << c.height;
    }
}

TEST (CorvexLinearSlider, LayoutKeepsLessRoomBesideTheTextBox)
{
    struct Case
    {
        const char* what;
        juce::Slider::SliderStyle kind;
        juce::Slider::TextEntryBoxPosition position;
        int width, height, boxWidth, boxHeight;
        juce::Rectangle<int> textBox, sliderArea;
    };

    // Worked numbers for "slider, box right": a 50 x 16 box sits at x 150 and is centred
    // vertically at y (20 - 16) / 2 = 2. For "bar", the box covers the whole 120 x 22 bar and the
    // track is inset one pixel on each side, giving 1, 1, 118, 20.
    const Case cases[] = {
        // The knob with its value below, as the editor's big knob.
        { "knob, box below", juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow, 110, 134, 110, 24,
          { 0, 110, 110, 24 }, { 0, 0, 110, 110 } },
        // 8 pixels stay free above a box below (the framework keeps 15).
        { "short knob", juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow, 60, 30, 60, 24,
          { 0, 8, 60, 22 }, { 0, 0, 60, 8 } },
        // 15 pixels stay free beside a box on the left (the framework keeps
        // 30); the slider area left over is too small to check.
        { "narrow slider", juce::Slider::LinearHorizontal, juce::Slider::TextBoxLeft, 40, 20, 30, 20,
          { 0, 0, 25, 20 }, { 45, 0, -30, 20 } },
        { "slider, box right", juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight, 200, 20, 50, 16,
          { 150, 2, 50, 16 }, { 20, 0, 110, 20 } },
        { "bar", juce::Slider::LinearBar, juce::Slider::TextBoxLeft, 120, 22, 50, 20,
          { 0, 0, 120, 22 }, { 1, 1, 118, 20 } },
    };

    for (const auto& c : cases)
    {
        LinearFixture fixture (c.kind, c.width, c.height);
        // The text box is set after the fixture's NoTextBox so that each case's position and size
        // take effect.
        fixture.slider.setTextBoxStyle (c.position, false, c.boxWidth, c.boxHeight);
        const auto layout = fixture.style.getSliderLayout (fixture.slider);

        EXPECT_EQ (layout.textBoxBounds, c.textBox) << c.what;

        // A negative expected width marks a case whose slider bounds are not compared.
        if (c.sliderArea.getWidth() >= 0)
        {
            EXPECT_EQ (layout.sliderBounds, c.sliderArea) << c.what;
        }
    }
}

// Drawing a bar changes the justification of its value label. With a 200-wide bar, positions above
// 100 put the text on the left and positions up to 100 put it on the right, so the text stays on
// the side away from the fill's end.
TEST (CorvexLinearSlider, HorizontalBarMovesItsValueTextAwayFromTheHandle)
{
    CorvexLookAndFeel_V1 style;
    juce::Slider slider (juce::Slider::LinearBar, juce::Slider::TextBoxLeft);
    lnftest::StyleScope scope (slider, style);
    slider.setBounds (0, 0, 200, 22);

    // The test expects the slider's first child to be its value label and stops if it is not.
    auto* valueBox = dynamic_cast<juce::Label*> (slider.getChildComponent (0));
    ASSERT_NE (valueBox, nullptr);

    struct Case { float sliderPos; juce::Justification expected; };
    const Case cases[] = {
        { 150.0f, juce::Justification::centredLeft },
        { 100.0f, juce::Justification::centredRight },
        { 101.0f, juce::Justification::centredLeft },
        { 20.0f,  juce::Justification::centredRight },
    };

    for (const auto& c : cases)
    {
        // The rendered image is thrown away. Only the side effect on the label's justification is
        // checked.
        lnftest::render (200, 22, [&] (juce::Graphics& g)
        {
            style.drawLinearSlider (g, 0, 0, 200, 22, c.sliderPos, 0.0f, 200.0f, juce::Slider::LinearBar, slider);
        });

        EXPECT_EQ (valueBox->getJustificationType(), c.expected) << c.sliderPos;
    }
}

TEST (CorvexLinearSlider, BarsFillUpToTheValue)
{
    // Horizontal: from the left edge to 1 + pos x (W - 4) / W, W = width - 1.
    {
        LinearFixture fixture (juce::Slider::LinearBar, 101, 20);
        // With width 101, W = 100, and the fill ends at 1 + 50 x 96 / 100 = 49. So x 40 is filled
        // and x 60 is not.
        const auto image = fixture.draw (50.0f, 0.0f, 101.0f);   // fill ends at 49
        EXPECT_TRUE (coloursMatch (image.getPixelAt (40, 10), trackColour));
        EXPECT_FALSE (coloursMatch (image.getPixelAt (60, 10), trackColour, 40));
    }

    // Small bipolar range: the fill grows from the middle toward the value.
    {
        // In -1..1 on 101 pixels, zero falls near x 50. The fill runs from the value at 25 up to
        // about 50: x 35 is filled, and x 10 and x 75 are not.
        LinearFixture fixture (juce::Slider::LinearBar, 101, 20, -1.0, 1.0);
        const auto image = fixture.draw (25.0f, 0.0f, 101.0f);
        EXPECT_FALSE (coloursMatch (image.getPixelAt (10, 10), trackColour, 40));
        EXPECT_TRUE (coloursMatch (image.getPixelAt (35, 10), trackColour));
        EXPECT_FALSE (coloursMatch (image.getPixelAt (75, 10), trackColour, 40));
    }

    // Vertical: from the bottom up to the value.
    {
        LinearFixture fixture (juce::Slider::LinearBarVertical, 20, 100);
        // The value is at y 40 of 100. The fill covers 40 to 100, so y 80 is filled and y 20 is
        // not.
        const auto image = fixture.draw (40.0f, 0.0f, 100.0f);
        EXPECT_TRUE (coloursMatch (image.getPixelAt (10, 80), trackColour));
        EXPECT_FALSE (coloursMatch (image.getPixelAt (10, 20), trackColour, 40));
    }
}

TEST (CorvexLinearSlider, ButtonsAndTextBoxUseTheSchemesColours)
{
    CorvexLookAndFeel_V1 style;
    juce::Slider slider;
    lnftest::StyleScope scope (slider, style);

    std::unique_ptr<juce::Button> increment (style.createSliderButton (slider, true));
    std::unique_ptr<juce::Button> decrement (style.createSliderButton (slider, false));

    // The labels are compared against fixed UTF-8 byte strings, one for each direction.
    EXPECT_EQ (increment->getButtonText(), juce::String (juce::CharPointer_UTF8 ("\xc2\xbb")));
    EXPECT_EQ (decrement->getButtonText(), juce::String (juce::CharPointer_UTF8 ("\xc2\xab")));
    EXPECT_TRUE (increment->getTooltip().isEmpty());
    // The created button carries the style as its own look-and-feel, not just through its parent.
    EXPECT_EQ (&increment->getLookAndFeel(), &style);
    // Exact ARGB values: the button colours and the label text colour must come from the style's
    // scheme unchanged.
    EXPECT_EQ (increment->findColour (juce::TextButton::buttonColourId).getARGB(), 0xff323e44u);
    EXPECT_EQ (increment->findColour (juce::TextButton::textColourOffId).getARGB(), 0xff464e8au);

    std::unique_ptr<juce::Label> box (style.createSliderTextBox (slider));
    EXPECT_EQ (box->findColour (juce::Label::textColourId).getARGB(), 0xff99aaffu);
    EXPECT_EQ (box->getJustificationType(), juce::Justification::centred);

    // Clears the look-and-feel pointer that createSliderButton set, as StyleScope does for the
    // slider.
    increment->setLookAndFeel (nullptr);
    decrement->setLookAndFeel (nullptr);
}

TEST (CorvexLinearSlider, EveryStyleSurvivesOddSizes)
{
    using S = juce::Slider;
    for (const auto kind : { S::LinearHorizontal, S::LinearVertical, S::LinearBar, S::LinearBarVertical,
                             S::TwoValueHorizontal, S::TwoValueVertical, S::ThreeValueHorizontal, S::ThreeValueVertical })
    {
        for (const auto size : { 0, -5, 1, 2, 30000 })
        {
            // Negative sizes are clamped to 0 for the bounds, but drawLinearSlider below still
            // receives the raw size, including -5.
            LinearFixture fixture (kind, juce::jmax (0, size), juce::jmax (0, size), -1.0, 1.0);
            lnftest::render (40, 40, [&] (juce::Graphics& g)
            {
                // The first call draws the thumb halfway along a track of the given size. For size
                // 30000, most of the drawing falls outside the 40 x 40 image.
                fixture.style.drawLinearSlider (g, 0, 0, size, size, 0.5f * (float) size, 0.0f, (float) size, kind, fixture.slider);
                // The second call uses a position outside the range and a reversed range (min 50,
                // max -50), drawn at an offset origin.
                fixture.style.drawLinearSlider (g, 3, 3, size, size, -100.0f, 50.0f, -50.0f, kind, fixture.slider);
            });
            (void) fixture.style.getSliderLayout (fixture.slider);
        }
    }
}

#include "LookAndFeelTestSupport.h"

#include "lookandfeel/LookAndFeel_SimplyCenteredTextButtons.h"
#include "lookandfeel/LookAndFeel_dorvelKnob.h"

using kestrune::CorvexLookAndFeel_V1;
using Scheme = CorvexLookAndFeel_V1::ColourScheme;

namespace
{
struct ColourRow { const char* what; int id; juce::uint32 expected; };

// What the editor and the preset browser rely on, with the default scheme.
const ColourRow defaultRows[] = {
    { "button on: default fill darker by 0.2",  juce::TextButton::buttonOnColourId,   0xff8d8db8 },
    { "button text off: text darker by 0.2",    juce::TextButton::textColourOffId,    0xffaaaaaa },
    { "button text on",                         juce::TextButton::textColourOnId,     0xffffffff },
    { "popup background: window background",    juce::PopupMenu::backgroundColourId,  0xff323232 },
    { "popup text: default text",               juce::PopupMenu::textColourId,        0xffcccccc },
    { "popup header: default text",             juce::PopupMenu::headerTextColourId,  0xffcccccc },
    { "bubble: highlighted fill",               juce::BubbleComponent::backgroundColourId, 0xff464e8a },
    { "keyboard shadow: light grey",            0x1005006,                            0xffd3d3d3 },
    { "keyboard spare row 7",                   0x1005007,                            0xff000000 },
    { "keyboard spare row 8",                   0x1005008,                            0x4c000000 },
    { "knob arc",                               juce::Slider::rotarySliderFillColourId, 0xff464e8a },
    { "slider track",                           juce::Slider::trackColourId,          0xff464e8a },
    { "knob outline",                           juce::Slider::rotarySliderOutlineColourId, 0x55111100 },
    { "slider background",                      juce::Slider::backgroundColourId,     0x55111100 },
    { "slider thumb",                           juce::Slider::thumbColourId,          0xffaaaadd },
    { "label text",                             juce::Label::textColourId,            0xffcccccc },
    { "combo outline",                          juce::ComboBox::outlineColourId,      0xff111111 },
    { "window background",                      juce::ResizableWindow::backgroundColourId, 0xff323232 },
    { "list text",                              juce::ListBox::textColourId,          0xffcccccc },
    { "tooltip background",                     juce::TooltipWindow::backgroundColourId, 0xff464e8a },
    { "tooltip text",                           juce::TooltipWindow::textColourId,    0xffffffff },
    { "tick box outline: text at alpha 0x80",   juce::ToggleButton::tickDisabledColourId, 0x80cccccc },
    { "toolbar: widget background at 0x66",     juce::Toolbar::backgroundColourId,    0x66111100 },
    { "text box background: fully clear",       juce::Slider::textBoxBackgroundColourId, 0x00111100 },
    { "side panel shadow: darker by 0.4",       juce::SidePanel::shadowBaseColour,    0x550c0c00 },
};
}

TEST (CorvexColours, DefaultSchemeFillsTheTableAsDocumented)
{
    CorvexLookAndFeel_V1 style;

    for (const auto& row : defaultRows)
        EXPECT_EQ (style.findColour (row.id).getARGB(), row.expected) << row.what;
}

TEST (CorvexColours, RowsLeftUnsetKeepTheBaseStylesValues)
{
    CorvexLookAndFeel_V1 style;
    juce::LookAndFeel_V3 base;

    // Keyboard scroll buttons and the MPE keyboard's five colours.
    for (const auto id : { 0x1004000, 0x1004001, 0x1006000, 0x1006001, 0x1006002, 0x1006003, 0x1006004 })
    {
        EXPECT_EQ (style.isColourSpecified (id), base.isColourSpecified (id)) << std::hex << id;
        EXPECT_EQ (style.findColour (id), base.findColour (id)) << std::hex << id;
    }
}

TEST (CorvexColours, SchemeChangesRederiveTheTable)
{
    struct Case { juce::uint32 defaultFill; juce::uint32 expectedButtonOn; };
    const Case cases[] = { { 0xff000000, 0xff000000 }, { 0xffffffff, 0xffd4d4d4 }, { 0x80aaaadd, 0x808d8db8 } };

    for (const auto& c : cases)
    {
        CorvexLookAndFeel_V1 style;
        Scheme scheme;
        scheme.setUIColour (Scheme::defaultFill, juce::Colour (c.defaultFill));
        style.setColourScheme (scheme);

        EXPECT_EQ (style.findColour (juce::TextButton::buttonOnColourId).getARGB(), c.expectedButtonOn);
        EXPECT_EQ (style.findColour (juce::Slider::thumbColourId).getARGB(), c.defaultFill);
        EXPECT_EQ (style.getColourScheme(), scheme);
    }
}

TEST (CorvexColours, AccentOnlyReachesSliderTextBoxesCreatedAfterTheChange)
{
    CorvexLookAndFeel_V1 plain, accented;
    juce::Slider slider;
    lnftest::StyleScope scope (slider, accented);

    std::unique_ptr<juce::Label> before (accented.createSliderTextBox (slider));

    Scheme scheme;
    scheme.setUIColour (Scheme::accent, juce::Colour (0xff00ff00));
    accented.setColourScheme (scheme);

    // Every colour id of the framework's range is unchanged.
    for (int id = 0x1000000; id < 0x1010000; ++id)
    {
        ASSERT_EQ (plain.isColourSpecified (id), accented.isColourSpecified (id)) << std::hex << id;
        ASSERT_EQ (plain.findColour (id), accented.findColour (id)) << std::hex << id;
    }

    std::unique_ptr<juce::Label> after (accented.createSliderTextBox (slider));
    EXPECT_EQ (before->findColour (juce::Label::textColourId).getARGB(), 0xff99aaffu);
    EXPECT_EQ (after->findColour (juce::Label::textColourId).getARGB(), 0xff00ff00u);
}

TEST (CorvexColours, ColoursSetOnComponentsSurviveASchemeChange)
{
    CorvexLookAndFeel_V1 style;
    juce::Slider slider;
    lnftest::StyleScope scope (slider, style);
    slider.setColour (juce::Slider::thumbColourId, juce::Colour (0xff555555));

    Scheme scheme;
    scheme.setUIColour (Scheme::defaultFill, juce::Colours::red);
    style.setColourScheme (scheme);

    EXPECT_EQ (slider.findColour (juce::Slider::thumbColourId).getARGB(), 0xff555555u);
    EXPECT_EQ (slider.findColour (juce::Slider::trackColourId).getARGB(), 0xff464e8au);
}

TEST (CorvexKnobPicture, IsA480SquareWithTransparentCorners)
{
    CorvexLookAndFeel_V1 style;
    const auto& picture = style.getKnobImage();

    ASSERT_TRUE (picture.isValid());
    EXPECT_EQ (picture.getWidth(), 480);
    EXPECT_EQ (picture.getHeight(), 480);
    EXPECT_TRUE (picture.hasAlphaChannel());

    // A round knob: clear in the corners, opaque in the middle.
    EXPECT_EQ (picture.getPixelAt (2, 2).getAlpha(), 0);
    EXPECT_EQ (picture.getPixelAt (477, 477).getAlpha(), 0);
    EXPECT_EQ (picture.getPixelAt (240, 240).getAlpha(), 255);
    EXPECT_EQ (picture.getPixelAt (240, 10).getAlpha(), 255);
}

TEST (CorvexKnobPicture, IsSharedAndOutlivesAnyOneInstance)
{
    auto first = std::make_unique<CorvexLookAndFeel_V1>();
    kestrune::LookAndFeel_dorvelKnob second;
    kestrune::LookAndFeel_SimplyCenteredTextButtons third;

    const auto before = second.getKnobImage().getPixelAt (100, 240);
    first.reset();

    ASSERT_TRUE (second.getKnobImage().isValid());
    ASSERT_TRUE (third.getKnobImage().isValid());
    EXPECT_EQ (second.getKnobImage().getPixelAt (100, 240), before);
    EXPECT_EQ (third.getKnobImage().getWidth(), 480);
}

TEST (CorvexKnobPicture, DataThatDoesNotDecodeLeavesNoPicture)
{
    static const char garbage[] = "not a picture at all";

    CorvexLookAndFeel_V1 fromGarbage (garbage, sizeof (garbage));
    CorvexLookAndFeel_V1 fromNothing (nullptr, 0);

    EXPECT_FALSE (fromGarbage.getKnobImage().isValid());
    EXPECT_FALSE (fromNothing.getKnobImage().isValid());
    EXPECT_EQ (fromNothing.findColour (juce::TextButton::buttonOnColourId).getARGB(), 0xff8d8db8u);
}

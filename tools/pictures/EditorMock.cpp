/*
 * Renders a still picture of the editor without opening a window. Mock lays out sliders, labels,
 * two-frame switches, text buttons, a title bar and a MIDI keyboard at fixed design-pixel
 * positions in an 880 x 486 frame, over a background drawn for the chosen style. The constructor
 * walks the file-scope tables in order and feeds the knobs a running value, so neighbouring knobs
 * sit at different angles. Mock makes its own look-and-feel the process-wide default on
 * construction and clears it on destruction. renderEditorMock builds one Mock and snapshots it
 * scaled to the requested width.
 */
#include "EditorMock.h"

#include "PictureStyle.h"
#include "lookandfeel/CorvexLookAndFeel_V1.h"
#include "lookandfeel/LookAndFeel_dorvelKnob.h"

namespace velmora::pictures
{
namespace
{
// Bounds are design pixels. An empty name gets no label. slider picks a horizontal linear slider
// over a rotary knob. valueBox adds a text box below and keeps the full height.
struct MockKnob { const char* name; int x, y, w, h; bool slider; bool valueBox; };

// The main window's controls (design pixels) with their name labels.
const MockKnob mockKnobs[] = {
    { "8va mix", 32, 81, 82, 82, false, false },    { "repeats", 228, 81, 82, 82, false, false },
    { "size", 385, 53, 110, 134, false, true },     { "rate", 570, 81, 82, 106, false, true },
    { "tilt EQ", 701, 103, 56, 56, false, false },  { "dry/wet", 766, 81, 82, 82, false, false },
    { "squeezeit", 193, 204, 152, 38, true, false },{ "", 193, 242, 152, 38, true, false },
    { "wet mix", 412, 242, 56, 56, false, false },  { "flangerit", 535, 242, 152, 38, true, false },
    { "reverb", 790, 242, 56, 56, false, false },
};

// The constructor reads exactly ten entries by index, so this array must hold at least ten names.
const char* const bottomNames[] = { "ratio", "timbre", "noise", "env mod", "attack",
                                    "decay", "sustain", "release", "vibrato", "volume" };

// draw returns a two-frame strip. Its address also identifies the tap pad: only the drawTapButton
// entry gets a caption and a shadow.
struct MockSwitch { juce::Image (*draw)(); int x, y, w, h; };

const MockSwitch mockSwitches[] = {
    { drawModuleSwitch, 12, 32, 20, 20 },  { drawOctaveSwitch, 134, 103, 40, 40 },
    { drawModuleSwitch, 208, 32, 20, 20 }, { drawReverseSwitch, 321, 32, 40, 20 },
    { drawModuleSwitch, 550, 32, 20, 20 }, { drawPreSwitch, 594, 32, 30, 20 },
    { drawTapButton, 453, 185, 32, 28 },
};

// Shows one of the two stacked frames of a strip, stretched to the component's bounds. The frame
// is fixed at construction.
class Filmstrip : public juce::Component
{
public:
    // on selects the lower frame (index 1) and off the upper (index 0).
    Filmstrip (juce::Image strip, bool on, bool tapCaption) : caption (tapCaption), image (std::move (strip)), frame (on ? 1 : 0) {}

    // Public so Mock::paint can find the captioned pad and draw its shadow.
    const bool caption;

    void paint (juce::Graphics& g) override
    {
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        // Frame height is half the strip, so a 232 px strip gives 116 and frame 1 reads rows 116
        // to 231. With an odd height the last row is never shown.
        const auto h = image.getHeight() / 2;
        g.drawImage (image, 0, 0, getWidth(), getHeight(), 0, frame * h, image.getWidth(), h);

        if (caption)
        {
            g.setColour (juce::Colours::black);
            // The text scales with the pad: a 28 px high pad gives an 8 px font.
            g.setFont (g.getCurrentFont().withHeight ((float) getHeight() / 3.5f));
            g.drawFittedText ("TAP\n120\nBPM", getLocalBounds(), juce::Justification::centred, 3);
        }
    }

private:
    juce::Image image;
    int frame;
};

// Paints the strip below the controls: a gradient, the blurred logo, an underlined maker line, the
// product title, a globe icon and right-aligned build text. Every size and position is a fraction
// of the component's own height or width.
class TitleBar : public juce::Component
{
public:
    void paint (juce::Graphics& g) override
    {
        const auto w = (float) getWidth();
        const auto h = (float) getHeight();
        // Both gradient points share a y, so the blend runs horizontally from x 40 to x 800. Left
        // of 40 and right of 800 the colour is flat.
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xe6ffffff), 40.0f, 200.0f, juce::Colour (0xff111111), 800.0f, 200.0f, false));
        g.fillAll();

        // drawTitleBarLogo encodes, decodes and blurs on every call, so each paint redoes that
        // work.
        auto logo = drawTitleBarLogo();
        logo.multiplyAllAlphas (0.9f);

        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        const auto ih = 0.9f * h;
        // Keeps the logo's aspect at 90% of the bar height, rounded to whole pixels. At h = 24, ih
        // = 21.6, and a 3084 x 636 logo gives 104.7, which rounds to 105.
        const auto iw = (float) juce::roundToInt ((float) logo.getWidth() / (float) logo.getHeight() * ih);
        g.drawImage (logo, { 0.005f * w, 0.09f * h, iw, ih }, juce::RectanglePlacement::stretchToFit);

        auto font = productFont (0.6f * h);
        font.setExtraKerningFactor (-0.01f);
        font.setUnderline (true);
        g.setFont (font);
        g.setColour (juce::Colour (0xbb555555));
        // Starts 1% of the width past the logo. The baseline at 75.2% of the height is shared with
        // the title and the right-hand text.
        g.drawSingleLineText ("Plumeroot Audio Tools", (int) (iw + 0.01f * w), (int) (0.752f * h));

        juce::GlyphArrangement title;
        // Laid out as glyphs rather than drawn directly so its bounding box can place the globe.
        // The huge maximum width keeps the line from ever being curtailed.
        title.addCurtailedLineOfText (productFont (0.72f * h), "Velmora Key", 0.41f * w, 0.752f * h, 1.0e10f, false);
        g.setColour (juce::Colour (0xff111111));
        title.draw (g);

        // A square 70% of the bar high, starting 1% of the width past the title's last glyph,
        // trailing whitespace included.
        const juce::Rectangle<float> link (title.getBoundingBox (0, -1, true).getRight() + 0.01f * w, 0.15f * h, 0.7f * h, 0.7f * h);
        auto globe = globePath();
        g.fillPath (globe, globe.getTransformToScaleToFit (link, true));

        g.setFont (productFont (0.5f * h));
        g.setColour (juce::Colour (0xff484848));
        const juce::String info ("v0.9.1 [17 Dec 2026] Intel VST3  ");
        // Subtracts the measured width, rounded up, to right-align the text. The string's trailing
        // spaces leave a margin at the right edge.
        g.drawSingleLineText (info, getWidth() - (int) std::ceil (g.getCurrentFont().getStringWidthFloat (info)), (int) (0.752f * h));
    }
};

class Mock : public juce::Component
{
public:
    // The default look-and-feel is set before any child exists. Every child without its own
    // look-and-feel then draws with lookAndFeel.
    Mock (BackgroundStyle style, bool switchesOn)
        : background (drawBackground (style))
    {
        juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
        const auto font = productFont (20.0f);

        // Makes a slider with range 0 to 1 and adds it as a child. A name adds a 24 px label
        // directly above the area.
        auto addKnob = [&] (const juce::String& name, juce::Rectangle<int> area, bool slider, bool valueBox, double value)
        {
            auto& s = *sliders.add (new juce::Slider (slider ? juce::Slider::LinearHorizontal : juce::Slider::RotaryHorizontalVerticalDrag,
                                                      valueBox ? juce::Slider::TextBoxBelow : juce::Slider::NoTextBox));
            // The box is as wide as the area and 24 px high. true makes it read-only.
            s.setTextBoxStyle (valueBox ? juce::Slider::TextBoxBelow : juce::Slider::NoTextBox, true, area.getWidth(), 24);
            s.setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (0x00ffffff));
            s.setRange (0.0, 1.0);
            s.setValue (value);
            // A rotary knob without a value box is squared to its width. A box or linear slider
            // keeps its full area, as in the 110 x 134 entry.
            s.setBounds (slider || valueBox ? area : area.withHeight (area.getWidth()));
            addAndMakeVisible (s);

            // The slider's text box is a Label child, so its font is set by searching the
            // children.
            if (valueBox)
                for (auto* child : s.getChildren())
                    if (auto* label = dynamic_cast<juce::Label*> (child))
                        label->setFont (font);

            if (name.isNotEmpty())
            {
                auto& l = *labels.add (new juce::Label ({}, name));
                l.setFont (font);
                l.setMinimumHorizontalScale (0.5f);
                l.setJustificationType (juce::Justification::centred);
                l.setBounds (area.getX(), area.getY() - 24, area.getWidth(), 24);
                addAndMakeVisible (l);
            }
        };

        // Each knob takes the previous value plus 0.37, wrapped into 0 to 1: 0.57, 0.94, 0.31,
        // 0.68 and so on. The sequence continues through the bottom row.
        double value = 0.2;
        for (const auto& k : mockKnobs)
            addKnob (k.name, { k.x, k.y, k.w, k.h }, k.slider, k.valueBox, value = std::fmod (value + 0.37, 1.0));

        // Ten 62 px knobs at an 85 px pitch from x 24. The last one spans 789 to 851.
        for (int i = 0; i < 10; ++i)
            addKnob (bottomNames[i], { 24 + 85 * i, 332, 62, 62 }, false, false, value = std::fmod (value + 0.37, 1.0));

        // The first entry of mockKnobs gets its own look-and-feel. The destructor detaches it.
        sliders[0]->setLookAndFeel (&ratioKnob);

        for (const auto* text : { "AM", "FM" })
        {
            auto& l = *labels.add (new juce::Label ({}, text));
            l.setFont (font);
            l.setJustificationType (juce::Justification::centred);
            // The first letter tells the two labels apart: A goes at y 204 and F at y 242, the y
            // of the two linear sliders at x 193.
            l.setBounds (335, text[0] == 'A' ? 204 : 242, 24, 38);
            addAndMakeVisible (l);
        }

        for (const auto& s : mockSwitches)
        {
            // Each switch draws its own fresh strip. Only the tap pad's function pointer matches
            // drawTapButton, so only it gets a caption.
            auto& f = *switches.add (new Filmstrip (s.draw(), switchesOn, s.draw == drawTapButton));
            f.setBounds (s.x, s.y, s.w, s.h);
            addAndMakeVisible (f);
        }

        auto addButton = [&] (const juce::String& text, juce::Rectangle<int> area, float alpha)
        {
            auto& b = *buttons.add (new juce::TextButton (text));
            b.setBounds (area);
            b.setAlpha (alpha);
            // Toggle state follows switchesOn without notifying anyone, so lit buttons match the
            // lit filmstrip frames.
            b.setToggleState (switchesOn, juce::dontSendNotification);
            addAndMakeVisible (b);
        };

        addButton ("T", { 428, 187, 24, 24 }, 1.0f);
        addButton ("WS", { 173, 373, 19, 19 }, 1.0f);
        addButton ("picture", { 846, 404, 32, 12 }, 0.5f);
        addButton ("tooltips", { 812, 404, 32, 12 }, 1.0f);

        // Inset 1 px from each side of the 880 px frame.
        titleBar.setBounds (1, 428, 878, 24);
        addAndMakeVisible (titleBar);

        keyboard.setBounds (14, 454, 852, 32);
        keyboard.setScrollButtonsVisible (false);
        keyboard.setAvailableRange (24, 110);
        keyboard.setKeyWidth (16.68f);
        addAndMakeVisible (keyboard);
        // The 880 px width here is the divisor renderEditorMock uses for its scale.
        setSize (880, 486);
    }

    // Detaches both look-and-feels from the slider and from the global default before the members
    // holding them are destroyed.
    ~Mock() override
    {
        sliders[0]->setLookAndFeel (nullptr);
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

    // Stretches the background to the component on each axis. The solid fill shows only where the
    // image is transparent.
    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colour (0xff111144));
        g.drawImageTransformed (background, juce::AffineTransform::scale ((float) getWidth() / (float) background.getWidth(),
                                                                          (float) getHeight() / (float) background.getHeight()));

        // The main window draws the tap pad's shadow with the pad.
        for (auto* f : switches)
            if (f->caption)
                drawSwitchShadow (g, f->getBounds().toFloat());
    }

private:
    // Installed as the default in the constructor.
    kestrune::CorvexLookAndFeel_V1 lookAndFeel;
    kestrune::LookAndFeel_dorvelKnob ratioKnob;
    juce::Image background;
    juce::OwnedArray<juce::Slider> sliders;
    juce::OwnedArray<juce::Label> labels;
    juce::OwnedArray<Filmstrip> switches;
    juce::OwnedArray<juce::TextButton> buttons;
    TitleBar titleBar;
    juce::MidiKeyboardState keyboardState;
    // Its initializer references keyboardState, so keyboardState must stay declared above it.
    juce::MidiKeyboardComponent keyboard { keyboardState, juce::MidiKeyboardComponent::horizontalKeyboard };
};
} // namespace

// The scale is width / 880, so 1760 gives 2.0 and a 1760 x 972 image. Children are included in the
// snapshot.
juce::Image renderEditorMock (BackgroundStyle style, int width, bool switchesOn)
{
    Mock mock (style, switchesOn);
    const auto scale = (float) width / 880.0f;
    return mock.createComponentSnapshot (mock.getLocalBounds(), true, scale);
}
}

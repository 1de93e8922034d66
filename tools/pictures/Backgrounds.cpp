// The editor's background: the panels of the synth's sections laid out under
// the main window's controls. Drawn in the window's 880 x 486 design
// coordinates at twice that size, so that it stays sharp on large editors.

#include "PictureStyle.h"
#include "ProductPictures.h"

namespace velmora::pictures
{
namespace
{
constexpr int designWidth = 880;
constexpr int designHeight = 486;
constexpr float pictureScale = 2.0f;

using Rect = juce::Rectangle<float>;

// Where the main window puts its controls (design pixels). The panels are
// drawn around these; change both together.
struct Knob { float x, y, size; };

const Knob knobs[] = {
    { 32.0f, 81.0f, 82.0f },  // 8va mix
    { 228.0f, 81.0f, 82.0f }, // repeats
    { 385.0f, 53.0f, 110.0f },// size (delay time)
    { 570.0f, 81.0f, 82.0f }, // rate
    { 701.0f, 103.0f, 56.0f },// tilt EQ
    { 766.0f, 81.0f, 82.0f }, // dry/wet
    { 412.0f, 242.0f, 56.0f },// wet mix
    { 790.0f, 242.0f, 56.0f },// reverb
};

constexpr float bottomRowX = 24.0f;
constexpr float bottomRowStep = 85.0f;
constexpr float bottomRowY = 332.0f;
constexpr float bottomKnobSize = 62.0f;
constexpr int bottomKnobCount = 10;

const Rect linearSliders[] = {
    { 193.0f, 204.0f, 152.0f, 38.0f }, // squeezeit (AM)
    { 193.0f, 242.0f, 152.0f, 38.0f }, // FMit
    { 535.0f, 242.0f, 152.0f, 38.0f }, // flangerit
};

// Value boxes under the delay time and flanger rate knobs.
const Rect valueBoxes[] = {
    { 385.0f, 163.0f, 110.0f, 24.0f },
    { 570.0f, 163.0f, 82.0f, 24.0f },
};

// Image switches and text buttons: a bezel shadow sits under each.
const Rect switches[] = {
    { 12.0f, 32.0f, 20.0f, 20.0f },  // octaver on
    { 134.0f, 103.0f, 40.0f, 40.0f },// octave up/down
    { 208.0f, 32.0f, 20.0f, 20.0f }, // delay on
    { 321.0f, 32.0f, 40.0f, 20.0f }, // reverse
    { 550.0f, 32.0f, 20.0f, 20.0f }, // flanger on
    { 594.0f, 32.0f, 30.0f, 20.0f }, // pre/post
};
// The tap pad is hidden while the delay follows the tempo, and its shadow
// with it: the main window draws that one.

struct Panel
{
    Rect area;
    const char* title; // empty: no header
};

// Effect modules along the top, the voice along the bottom.
const Panel topPanels[] = {
    { { 5.0f, 5.0f, 178.0f, 192.0f }, "Octaver" },
    { { 188.0f, 5.0f, 318.0f, 296.0f }, "Delay" },
    { { 528.0f, 5.0f, 164.0f, 296.0f }, "Flanger" },
    { { 697.0f, 5.0f, 178.0f, 192.0f }, "Mix" },
    { { 697.0f, 202.0f, 178.0f, 99.0f }, "Reverb" },
};

const Rect nameplateArea { 5.0f, 202.0f, 178.0f, 99.0f };
const Rect voicePanel { 5.0f, 305.0f, 870.0f, 95.0f };

// The voice panel's groups, each named in the gap to the left of its knobs.
struct VoiceGroup { int firstKnob; const char* title; };
const VoiceGroup voiceGroups[] = { { 0, "Operator" }, { 4, "Envelope" }, { 8, "Master" } };

const Rect toolbarBand { 0.0f, 402.0f, 880.0f, 26.0f };
const Rect keyboardBed { 0.0f, 452.0f, 880.0f, 34.0f };

constexpr float panelCorner = 5.0f;
constexpr float headerHeight = 19.0f;

//==============================================================================
void drawGround (juce::Graphics& g, BackgroundStyle style)
{
    const Rect all (0.0f, 0.0f, (float) designWidth, (float) designHeight);

    if (style == BackgroundStyle::plain)
    {
        g.setColour (colours::groundBottom);
        g.fillRect (all);
        return;
    }

    g.setGradientFill (juce::ColourGradient (colours::groundTop, 0.0f, 0.0f, colours::groundBottom, 0.0f, 400.0f, false));
    g.fillRect (all);

    // Coloured light from behind the instrument: indigo at the delay, its
    // centre, a violet glow low on the left and a cool blue on the right.
    const struct { float x, y, radius; juce::Colour colour; } glows[] = {
        { 440.0f, 130.0f, 460.0f, colours::indigo.withAlpha (0.45f) },
        { 90.0f, 260.0f, 260.0f, juce::Colour (0xff6a4aa0).withAlpha (0.30f) },
        { 800.0f, 250.0f, 240.0f, juce::Colour (0xff3a6aa8).withAlpha (0.25f) },
    };

    for (const auto& glow : glows)
    {
        g.setGradientFill (juce::ColourGradient (glow.colour, glow.x, glow.y, glow.colour.withAlpha (0.0f),
                                                 glow.x + glow.radius, glow.y, true));
        g.fillRect (all);
    }

    // FM waves sweeping across the instrument, each a bright line in a soft
    // halo, seen between and through the panels.
    for (int i = 0; i < 6; ++i)
    {
        const auto fi = (float) i;
        const auto wave = fmWave ({ -20.0f, 120.0f + 16.0f * fi, 920.0f, 150.0f - 18.0f * fi },
                                  2.0f + 0.5f * fi, 0.7f + 0.3f * fi, 2.0f);
        const auto alpha = 0.22f - 0.025f * fi;
        g.setColour (colours::glow.withAlpha (0.25f * alpha));
        g.strokePath (wave, juce::PathStrokeType (6.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        g.setColour (colours::glow.withAlpha (alpha));
        g.strokePath (wave, juce::PathStrokeType (1.1f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
}

void drawPanel (juce::Graphics& g, Rect area, BackgroundStyle style)
{
    drawSoftShadow (g, area, panelCorner, 3.0f, 0.45f, { 0.0f, 1.5f });

    const auto picture = style == BackgroundStyle::picture;
    const auto opacity = picture ? 0.84f : 1.0f;
    g.setGradientFill (juce::ColourGradient (colours::panelTop.withMultipliedAlpha (opacity), area.getX(), area.getY(),
                                             colours::panelBottom.withMultipliedAlpha (opacity), area.getX(), area.getBottom(), false));
    g.fillRoundedRectangle (area, panelCorner);

    if (picture)
    {
        // Light falling across the plate from the upper left, and the
        // header strip tinted in the accent colour.
        g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.06f), area.getX(), area.getY(),
                                                 juce::Colours::white.withAlpha (0.0f), area.getX() + 0.5f * area.getWidth(),
                                                 area.getY() + 0.6f * area.getWidth(), false));
        g.fillRoundedRectangle (area, panelCorner);

        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (area.withHeight (headerHeight).toNearestInt());
        g.setGradientFill (juce::ColourGradient (colours::indigo.withAlpha (0.45f), area.getX(), 0.0f,
                                                 colours::indigo.withAlpha (0.0f), area.getRight(), 0.0f, false));
        g.fillRoundedRectangle (area, panelCorner);
    }

    // Lit top edge, dark outline.
    g.setColour (juce::Colours::white.withAlpha (0.07f));
    g.drawRoundedRectangle (area.reduced (1.0f), panelCorner - 1.0f, 0.8f);
    g.setColour (colours::shadow);
    g.drawRoundedRectangle (area, panelCorner, 0.8f);
}

void drawPanelHeader (juce::Graphics& g, Rect area, const juce::String& title)
{
    const auto header = area.withHeight (headerHeight).reduced (8.0f, 0.0f);
    g.setColour (colours::caption);
    drawSpacedCaps (g, title, header, 10.5f, 0.18f, juce::Justification::centredLeft);

    const auto textWidth = [&]
    {
        auto font = productFont (10.5f);
        font.setExtraKerningFactor (0.18f);
        return font.getStringWidthFloat (title.toUpperCase());
    }();

    const auto lineStart = header.getX() + textWidth + 6.0f;
    g.setGradientFill (juce::ColourGradient (colours::indigo.brighter (0.3f), lineStart, 0.0f,
                                             colours::indigo.withAlpha (0.0f), header.getRight(), 0.0f, false));
    g.fillRect (Rect (lineStart, header.getCentreY(), juce::jmax (0.0f, header.getRight() - lineStart), 1.0f));
}

void drawKnobWell (juce::Graphics& g, float x, float y, float size)
{
    const auto centre = Rect (x, y, size, size).getCentre();
    const auto radius = 0.5f * size + 1.5f;

    g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (0.55f), centre.x, centre.y,
                                             juce::Colours::black.withAlpha (0.0f), centre.x + radius + 5.0f, centre.y, true));
    g.fillEllipse (Rect (2.0f * (radius + 5.0f), 2.0f * (radius + 5.0f)).withCentre (centre));

    // A machined seat: dark on the upper left, catching light on the lower right.
    const auto seat = Rect (2.0f * radius, 2.0f * radius).withCentre (centre);
    g.setGradientFill (juce::ColourGradient (colours::shadow, seat.getX(), seat.getY(),
                                             colours::steel.withAlpha (0.6f), seat.getRight(), seat.getBottom(), false));
    g.drawEllipse (seat, 1.0f);
}

void drawRecess (juce::Graphics& g, Rect area, float corner)
{
    g.setColour (juce::Colours::black.withAlpha (0.35f));
    g.fillRoundedRectangle (area, corner);
    g.setColour (colours::shadow.withAlpha (0.8f));
    g.drawRoundedRectangle (area, corner, 0.8f);
    g.setColour (juce::Colours::white.withAlpha (0.05f));
    g.drawLine (area.getX() + corner, area.getBottom() + 0.5f, area.getRight() - corner, area.getBottom() + 0.5f, 0.8f);
}

void drawControlBeds (juce::Graphics& g)
{
    for (const auto& knob : knobs)
        drawKnobWell (g, knob.x, knob.y, knob.size);

    for (int i = 0; i < bottomKnobCount; ++i)
        drawKnobWell (g, bottomRowX + bottomRowStep * (float) i, bottomRowY, bottomKnobSize);

    for (const auto& slider : linearSliders)
        drawRecess (g, slider.reduced (14.0f, 10.0f), 3.0f);

    for (const auto& box : valueBoxes)
        drawRecess (g, box.reduced (10.0f, 3.0f), 3.0f);

    for (const auto& area : switches)
        drawSwitchShadow (g, area);
}

void drawNameplate (juce::Graphics& g, BackgroundStyle style)
{
    const auto plate = nameplateArea.reduced (6.0f, 8.0f);

    if (style == BackgroundStyle::picture)
        drawLogoMark (g, Rect (30.0f, 30.0f).withCentre ({ plate.getCentreX(), plate.getY() + 17.0f }));

    const auto textTop = style == BackgroundStyle::picture ? plate.getY() + 38.0f : plate.getY() + 22.0f;
    g.setColour (colours::labelText);
    drawSpacedCaps (g, "Velmora Key", Rect (plate.getX(), textTop, plate.getWidth(), 24.0f), 19.0f, 0.14f, juce::Justification::centred);
    g.setColour (colours::caption);
    drawSpacedCaps (g, "FM Synthesizer", Rect (plate.getX(), textTop + 25.0f, plate.getWidth(), 14.0f), 9.0f, 0.4f, juce::Justification::centred);
}

void drawVoicePanel (juce::Graphics& g, BackgroundStyle style)
{
    drawPanel (g, voicePanel, style);

    for (const auto& group : voiceGroups)
    {
        const auto knobX = bottomRowX + bottomRowStep * (float) group.firstKnob;
        const auto gapRight = knobX - 2.0f;
        const auto gapLeft = group.firstKnob == 0 ? voicePanel.getX() + 2.0f : knobX - (bottomRowStep - bottomKnobSize) + 2.0f;
        const Rect gap (gapLeft, voicePanel.getY() + 6.0f, gapRight - gapLeft, voicePanel.getHeight() - 12.0f);

        if (group.firstKnob != 0)
        {
            g.setColour (colours::shadow);
            g.fillRect (Rect (gap.getX() - 1.0f, gap.getY(), 1.0f, gap.getHeight()));
            g.setColour (juce::Colours::white.withAlpha (0.05f));
            g.fillRect (Rect (gap.getX(), gap.getY(), 1.0f, gap.getHeight()));
        }

        // Written upwards along the gap.
        juce::Graphics::ScopedSaveState state (g);
        g.addTransform (juce::AffineTransform::rotation (-juce::MathConstants<float>::halfPi, gap.getCentreX(), gap.getCentreY()));
        g.setColour (colours::caption);
        drawSpacedCaps (g, group.title, Rect (gap.getHeight(), gap.getWidth()).withCentre (gap.getCentre()),
                        9.0f, 0.22f, juce::Justification::centred);
    }
}

void drawToolbarBand (juce::Graphics& g)
{
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff0f1016), 0.0f, toolbarBand.getY(),
                                             juce::Colour (0xff181a23), 0.0f, toolbarBand.getBottom(), false));
    g.fillRect (toolbarBand);
    g.setColour (juce::Colours::black);
    g.fillRect (toolbarBand.withHeight (1.0f));
    g.setColour (juce::Colours::white.withAlpha (0.06f));
    g.fillRect (toolbarBand.withY (toolbarBand.getBottom() - 1.0f).withHeight (1.0f));
}

void drawKeyboardBed (juce::Graphics& g)
{
    g.setColour (juce::Colour (0xff0b0c10));
    g.fillRect (keyboardBed);

    // End cheeks left and right of the keys.
    for (const auto x : { 0.0f, 866.0f })
    {
        const Rect cheek (x, keyboardBed.getY() + 1.0f, 14.0f, keyboardBed.getHeight() - 1.0f);
        g.setGradientFill (juce::ColourGradient (colours::steel, cheek.getX(), cheek.getY(),
                                                 colours::faceDark, cheek.getRight(), cheek.getBottom(), false));
        g.fillRect (cheek);
    }
}
} // namespace

juce::Image drawBackground (BackgroundStyle style)
{
    juce::Image picture (juce::Image::RGB, (int) (pictureScale * designWidth), (int) (pictureScale * designHeight), true);
    juce::Graphics g (picture);
    g.addTransform (juce::AffineTransform::scale (pictureScale));

    drawGround (g, style);

    for (const auto& panel : topPanels)
    {
        drawPanel (g, panel.area, style);
        drawPanelHeader (g, panel.area, panel.title);
    }

    drawNameplate (g, style);
    drawVoicePanel (g, style);
    drawControlBeds (g);
    drawToolbarBand (g);
    drawKeyboardBed (g);
    return picture;
}
}

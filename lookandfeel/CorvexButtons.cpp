// Text buttons, toggle buttons, tick boxes and labels.

#include "CorvexLookAndFeel_V1.h"

#include "TextCut.h"

namespace kestrune
{

void CorvexLookAndFeel_V1::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                                 const juce::Colour& backgroundColour,
                                                 bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto width = button.getWidth();
    const auto height = button.getHeight();
    // Inset by one pixel on each side; the clamp keeps the size at zero for buttons narrower or
    // shorter than 2 pixels.
    const juce::Rectangle<float> bounds (1.0f, 1.0f, (float) juce::jmax (0, width - 2), (float) juce::jmax (0, height - 2));

    // A disabled button draws at half opacity.
    auto base = backgroundColour.withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f);

    // A pressed button is shaded by 0.2; for a highlighted one the amount is 0.
    if (shouldDrawButtonAsDown || shouldDrawButtonAsHighlighted)
        base = base.contrasting (shouldDrawButtonAsDown ? 0.2f : 0.0f);

    g.setColour (base);

    const auto flatOnLeft = button.isConnectedOnLeft();
    const auto flatOnRight = button.isConnectedOnRight();

    // Edges joined to a neighbour get square corners: the four flags round the top-left,
    // top-right, bottom-left and bottom-right corners in turn. A grouped button is outlined in the
    // combo box outline colour and returns here, so it never gets the pressed frame or the toggle
    // mark.
    if (flatOnLeft || flatOnRight)
    {
        juce::Path shape;
        shape.addRoundedRectangle (bounds.getX(), bounds.getY(), bounds.getWidth(), bounds.getHeight(), 1.2f, 1.2f,
                                   ! flatOnLeft, ! flatOnRight, ! flatOnLeft, ! flatOnRight);
        g.fillPath (shape);

        g.setColour (button.findColour (juce::ComboBox::outlineColourId));
        g.strokePath (shape, juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
        return;
    }

    g.fillRoundedRectangle (bounds, 1.2f);

    // This checks the button's own state, not the shouldDrawButtonAsDown argument.
    if (button.getState() == juce::Button::buttonDown)
    {
        // A pressed button gets a thin frame with small corner wedges.
        const auto right = bounds.getRight();
        const auto bottom = bounds.getBottom();

        juce::Path frame;
        frame.addRectangle (bounds);
        // One wedge per corner, each with 2-pixel legs.
        frame.addTriangle (1.0f, bottom, 3.0f, bottom, 1.0f, bottom - 2.0f);
        frame.addTriangle (right, bottom, right - 2.0f, bottom, right, bottom - 2.0f);
        frame.addTriangle (1.0f, 1.0f, 3.0f, 1.0f, 1.0f, 3.0f);
        frame.addTriangle (right, 1.0f, right - 2.0f, 1.0f, right, 3.0f);

        g.setColour (base.contrasting (0.5f));
        g.strokePath (frame, juce::PathStrokeType (0.5f));
    }

    // The orange mark's side is a fifth of the inner height, so a button 22 pixels high gets a
    // 4-pixel square at its top-left corner.
    if (button.getToggleState() && ! button.isConnectedOnBottom())
    {
        const auto markSize = juce::jmax (0, height - 2) / 5;
        g.setColour (juce::Colours::orange);
        g.fillRect (juce::Rectangle<int> (1, 1, markSize, markSize));
    }
}

juce::Font CorvexLookAndFeel_V1::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    // 90 percent of the button's height, up to 20 points.
    return juce::Font (juce::jmin (0.9f * (float) buttonHeight, 20.0f), juce::Font::plain);
}

void CorvexLookAndFeel_V1::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    drawCaption (g, button, 0.1f, 0);
}

void CorvexLookAndFeel_V1::drawCaption (juce::Graphics& g, juce::TextButton& button, float indentFactor, int topOffset)
{
    g.setFont (getTextButtonFont (button, button.getHeight()));
    g.setColour (button.findColour (button.getToggleState() ? juce::TextButton::textColourOnId
                                                            : juce::TextButton::textColourOffId)
                       .withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f));

    // Two pixels or less leaves no room for text once the one-pixel insets are taken.
    if (button.getWidth() <= 2)
        return;

    // The indent is capped at 1 pixel: a height of 24 gives round(2.4) = 2, and so 1, while a
    // height of 4 gives 0.
    const auto indent = juce::jmin (1, juce::roundToInt ((float) button.getHeight() * indentFactor));
    const auto width = button.getWidth() - 2;
    // TextCut first shortens the caption to what one line of this width can show; it is then drawn
    // from x = 1 across the width less 2.
    g.drawFittedText (TextCut::forFittedText (button.getButtonText(), g.getCurrentFont(), (float) width, 1, 0.0f),
                      1, indent + topOffset, width, button.getHeight() - 2 * indent,
                      juce::Justification::centred, 1, 0.0f);
}

//==============================================================================
namespace
{
    // Shared by the drawing and the width fitting, so the two agree: three quarters of the height,
    // up to 15.
    float toggleFontSize (const juce::ToggleButton& button)
    {
        return juce::jmin (15.0f, (float) button.getHeight() * 0.75f);
    }
}

void CorvexLookAndFeel_V1::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button,
                                             bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto fontSize = toggleFontSize (button);
    // A square tick box 1.1 times the font size, 4 pixels from the left and centred vertically.
    const auto tickWidth = fontSize * 1.1f;

    drawTickBox (g, button, 4.0f, ((float) button.getHeight() - tickWidth) * 0.5f, tickWidth, tickWidth,
                 button.getToggleState(), button.isEnabled(), shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);

    g.setColour (button.findColour (juce::ToggleButton::textColourId));
    g.setFont (fontSize);

    if (! button.isEnabled())
        g.setOpacity (0.5f);

    // The text starts 10 pixels past the tick box and may wrap over up to 10 lines.
    g.drawFittedText (button.getButtonText(),
                      button.getLocalBounds().withTrimmedLeft (juce::roundToInt (tickWidth) + 10).withTrimmedRight (2),
                      juce::Justification::centredLeft, 10);
}

void CorvexLookAndFeel_V1::changeToggleButtonWidthToFitText (juce::ToggleButton& button)
{
    const auto fontSize = toggleFontSize (button);
    const juce::Font font (fontSize);

    // The extra 14 pixels are the box's 4-pixel margin plus the 10-pixel gap before the text.
    button.setSize (font.getStringWidth (button.getButtonText()) + juce::roundToInt (fontSize * 1.1f) + 14,
                    button.getHeight());
}

// The outline always uses the disabled tick colour; a ticked box is filled one pixel inside it.
// The highlight and pressed flags are ignored.
void CorvexLookAndFeel_V1::drawTickBox (juce::Graphics& g, juce::Component& component,
                                        float x, float y, float w, float h, bool ticked, bool, bool, bool)
{
    g.setColour (component.findColour (juce::ToggleButton::tickDisabledColourId));
    g.drawRoundedRectangle (x, y, w, h, 4.0f, 1.0f);

    if (ticked)
    {
        g.setColour (component.findColour (juce::ToggleButton::tickColourId));
        g.fillRoundedRectangle (x + 1.0f, y + 1.0f, juce::jmax (0.0f, w - 2.0f), juce::jmax (0.0f, h - 2.0f), 4.0f);
    }
}

// The framework's label drawing, given only what the label's room can show of
// its text (a preset's notes may be far longer).
void CorvexLookAndFeel_V1::drawLabel (juce::Graphics& g, juce::Label& label)
{
    g.fillAll (label.findColour (juce::Label::backgroundColourId));

    if (! label.isBeingEdited())
    {
        const auto alpha = label.isEnabled() ? 1.0f : 0.5f;
        const juce::Font font (getLabelFont (label));

        g.setColour (label.findColour (juce::Label::textColourId).withMultipliedAlpha (alpha));
        g.setFont (font);

        const auto textArea = getLabelBorderSize (label).subtractedFrom (label.getLocalBounds());
        // As many lines as whole font heights fit, at least one: a 40-pixel area with a 15-pixel
        // font gives 2.
        const auto lines = juce::jmax (1, (int) ((float) textArea.getHeight() / font.getHeight()));
        const auto text = TextCut::forFittedText (label.getText(), font, (float) textArea.getWidth(),
                                                  lines, label.getMinimumHorizontalScale());

        g.drawFittedText (text, textArea, label.getJustificationType(), lines, label.getMinimumHorizontalScale());

        g.setColour (label.findColour (juce::Label::outlineColourId).withMultipliedAlpha (alpha));
    }
    else if (label.isEnabled())
    {
        // While an enabled label is edited, only the outline is drawn; a disabled one keeps the
        // background colour from fillAll, so its frame does not show.
        g.setColour (label.findColour (juce::Label::outlineColourId));
    }

    g.drawRect (label.getLocalBounds());
}

//==============================================================================
juce::Path CorvexLookAndFeel_V1::getTickShape (float height)
{
    static const unsigned char pathData[] = { 110,109,32,210,202,64,126,183,148,64,108,39,244,247,64,245,76,124,64,108,178,131,27,65,246,76,252,
        64,108,175,242,4,65,246,76,252,64,108,236,5,68,65,0,0,160,180,108,240,150,90,65,21,136,52,63,108,48,59,16,65,0,0,32,65,108,32,210,202,64,126,183,148,64, 99,101,0,0 };

    juce::Path path;
    path.loadPathFromData (pathData, sizeof (pathData));
    // Fitted, keeping its proportions, into a box twice as wide as the requested height.
    path.scaleToFit (0, 0, height * 2.0f, height, true);
    return path;
}

juce::Path CorvexLookAndFeel_V1::getCrossShape (float height)
{
    static const unsigned char pathData[] = { 110,109,51,51,255,66,0,0,0,0,108,205,204,13,67,51,51,99,65,108,0,0,170,66,205,204,141,66,108,51,179,13,67,52,51,255,66,108,0,0,255,
        66,205,204,13,67,108,205,204,141,66,0,0,170,66,108,52,51,99,65,51,179,13,67,108,0,0,0,0,51,51,255,66,108,205,204,98,66, 204,204,141,66,108,0,0,0,0,51,51,99,65,108,51,51,
        99,65,0,0,0,0,108,205,204,141,66,205,204,98,66,108,51,51,255,66,0,0,0,0,99,101,0,0 };

    juce::Path path;
    path.loadPathFromData (pathData, sizeof (pathData));
    // Fitted in the same way as the tick, into a box twice as wide as it is high.
    path.scaleToFit (0, 0, height * 2.0f, height, true);
    return path;
}

} // namespace kestrune

/*
 * Title-bar button that paints a fill and one of two shapes, normalShape or toggledShape depending
 * on its toggle state. It takes its fill from the widgetBackground scheme colour of the enclosing
 * window's CorvexLookAndFeel_V1 style, falling back to grey.
 */
#include "CorvexLookAndFeel_V1_DocumentWindowButton.h"

#include "CorvexLookAndFeel_V1.h"

namespace kestrune
{

CorvexLookAndFeel_V1_DocumentWindowButton::CorvexLookAndFeel_V1_DocumentWindowButton (const juce::String& name,
                                                                                      juce::Colour c,
                                                                                      const juce::Path& normal,
                                                                                      const juce::Path& toggled)
    : juce::Button (name), colour (c), normalShape (normal), toggledShape (toggled)
{
}

CorvexLookAndFeel_V1_DocumentWindowButton::~CorvexLookAndFeel_V1_DocumentWindowButton() = default;

void CorvexLookAndFeel_V1_DocumentWindowButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted,
                                                             bool shouldDrawButtonAsDown)
{
    // Used when no ResizableWindow encloses the button or its style is another class.
    auto background = juce::Colour (0xff808080);

    // Asks the window's style rather than the button's own.
    if (auto* window = findParentComponentOfClass<juce::ResizableWindow>())
        if (auto* style = dynamic_cast<CorvexLookAndFeel_V1*> (&window->getLookAndFeel()))
            background = style->getColourScheme().getUIColour (CorvexLookAndFeel_V1::ColourScheme::widgetBackground);

    g.fillAll (background);

    // When disabled or pressed, the shape colour is drawn at alpha 0x99, about 60%.
    g.setColour (! isEnabled() || shouldDrawButtonAsDown ? colour.withAlpha ((juce::uint8) 0x99) : colour);

    // When hovered, the colours swap: the whole button is filled with the shape colour, and the
    // shape is then drawn in the background colour.
    if (shouldDrawButtonAsHighlighted)
    {
        g.fillAll();
        g.setColour (background);
    }

    const auto& shape = getToggleState() ? toggledShape : normalShape;
    // Uses a square with sides equal to the height, centred, then shrunk on each side by 30% of
    // the height. For a 40x20 button that is 10..30 by 0..20, reduced to an 8x8 box at (16,6).
    const auto target = juce::Justification (juce::Justification::centred)
                            .appliedToRectangle (juce::Rectangle<int> (getHeight(), getHeight()), getLocalBounds())
                            .toFloat()
                            .reduced ((float) getHeight() * 0.3f);

    if (! target.isEmpty() && ! shape.isEmpty())
        g.fillPath (shape, shape.getTransformToScaleToFit (target, true));
}

} // namespace kestrune

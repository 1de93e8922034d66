#include "LookAndFeel_SimplyCenteredTextButtons.h"

namespace kestrune
{

LookAndFeel_SimplyCenteredTextButtons::~LookAndFeel_SimplyCenteredTextButtons() = default;

void LookAndFeel_SimplyCenteredTextButtons::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    // Only buttons taller than 50 pixels keep a margin, and the text sits one
    // pixel higher, which centres it better on the small toolbar buttons.
    drawCaption (g, button, 0.01f, -1);
}

} // namespace kestrune

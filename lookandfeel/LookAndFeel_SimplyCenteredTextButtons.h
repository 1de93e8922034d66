#pragma once

#include "CorvexLookAndFeel_V1.h"

namespace kestrune
{

/** Draws text-button captions centred over nearly the whole button height,
    for rows of small buttons where the base style's margin would shrink the
    text. Everything else is the base style. */
class LookAndFeel_SimplyCenteredTextButtons : public CorvexLookAndFeel_V1
{
public:
    using CorvexLookAndFeel_V1::CorvexLookAndFeel_V1;
    ~LookAndFeel_SimplyCenteredTextButtons() override;

    void drawButtonText (juce::Graphics&, juce::TextButton&,
                         bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
};

} // namespace kestrune

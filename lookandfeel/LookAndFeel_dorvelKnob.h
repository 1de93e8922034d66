#pragma once

#include "CorvexLookAndFeel_V1.h"

namespace kestrune
{

/** Draws rotary knobs with 13 tick marks instead of 17, for a knob whose
    range has 13 steps, so that each mark stands on a value. Everything else is
    the base style. */
class LookAndFeel_dorvelKnob : public CorvexLookAndFeel_V1
{
public:
    using CorvexLookAndFeel_V1::CorvexLookAndFeel_V1;
    ~LookAndFeel_dorvelKnob() override;

    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
};

} // namespace kestrune

/*
 * Rotary sliders use the base style's knob drawing with 12 as its last argument; every other part
 * of the style is inherited unchanged.
 */
#include "LookAndFeel_dorvelKnob.h"

namespace kestrune
{

LookAndFeel_dorvelKnob::~LookAndFeel_dorvelKnob() = default;

void LookAndFeel_dorvelKnob::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                               float sliderPosProportional, float rotaryStartAngle,
                                               float rotaryEndAngle, juce::Slider& slider)
{
    drawKnob (g, x, y, width, height, sliderPosProportional, rotaryStartAngle, rotaryEndAngle, slider, 12);
}

} // namespace kestrune

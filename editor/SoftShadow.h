#pragma once

#include <JuceHeader.h>

// Shadows of the editor's design, shared by the window (which draws them at
// run time) and the program that draws the pictures.

// A soft shadow under a rounded shape, built from a few widening fills.
void drawSoftShadow (juce::Graphics& g, juce::Rectangle<float> shape, float cornerSize,
                     float spread, float opacity, juce::Point<float> offset = {});

// The shadow a switch casts on the panel under it.
void drawSwitchShadow (juce::Graphics& g, juce::Rectangle<float> switchArea);

// How far a switch's shadow reaches past the switch, in design pixels.
constexpr int switchShadowReach = 3;

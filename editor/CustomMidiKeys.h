#pragma once

#include <JuceHeader.h>

#include <array>

// The framework's keyboard with overlays: a veil over the keys outside the
// instrument's usual range (36 to 95), a tint on the black keys, a frame and
// a marker on note 96.
class CustomMidiKeys : public juce::MidiKeyboardComponent
{
public:
    using juce::MidiKeyboardComponent::MidiKeyboardComponent;
    ~CustomMidiKeys() override;

    void paint (juce::Graphics&) override;

    static constexpr juce::uint32 outsideRangeVeil = 0x55111111;
    static constexpr juce::uint32 pitchClassTint = 0x55002244;
    static constexpr juce::uint32 frameColour = 0xff111111;
    static constexpr juce::uint32 markerColour = 0x55aa1111;

    const std::array<juce::int32, 12> markedPitchClasses { 0, 1, 0, 1, 0, 0, 1, 0, 1, 0, 1, 0 };
    const juce::int32 markedNote = 96;
};

#pragma once

#include <JuceHeader.h>

#include <array>
#include <functional>

// A switch drawn from a two-frame filmstrip (off or released above, on or
// pressed below). A latching switch flips on release; a momentary one is on
// while held. A momentary switch also measures a tempo from every four
// presses, which the main window hands to the delay time.
class ImgToggleButton : public juce::ToggleButton
{
public:
    ImgToggleButton (const juce::Image& filmstrip, bool latching);
    ~ImgToggleButton() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    // The caption "TAP", the tempo (or "Your" before a measurement), "BPM".
    juce::String getTapCaption() const;

    bool showsTapTempo = false;
    const bool latching;
    bool held = false;
    juce::Image filmstrip;
    int frameIndex = 0;
    int frameWidth = 20;
    int frameHeight = 20;
    std::array<juce::uint32, 4> tapTimes {};
    int tapIntervalMs = -1;
    int tapCount = 0;
    bool tapReady = false;

    // Where tap times come from; tests put their own clock here.
    std::function<juce::uint32()> clock = [] { return juce::Time::getApproximateMillisecondCounter(); };

private:
    void recordTap();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ImgToggleButton)
};

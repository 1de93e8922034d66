#pragma once

#include <JuceHeader.h>

namespace kestrune
{

/** The close, minimise and maximise buttons of a document window's title bar.
    The button takes its background from the scheme of the window's
    CorvexLookAndFeel_V1, and falls back to grey under any other style. */
class CorvexLookAndFeel_V1_DocumentWindowButton : public juce::Button
{
public:
    CorvexLookAndFeel_V1_DocumentWindowButton (const juce::String& name, juce::Colour colour,
                                               const juce::Path& normal, const juce::Path& toggled);
    ~CorvexLookAndFeel_V1_DocumentWindowButton() override;

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    juce::Colour colour;
    juce::Path normalShape, toggledShape;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CorvexLookAndFeel_V1_DocumentWindowButton)
};

} // namespace kestrune

/*
 * Draws the switch from a filmstrip split into an upper and a lower half, and drives its state
 * from its own mouse handlers rather than the base button's. A press or release sets held, the
 * toggle state and the frame shown. A momentary switch also stamps each press through clock, and
 * every fourth press turns the three gaps into a mean interval that getTapCaption shows as beats
 * per minute.
 */
#include "ImgToggleButton.h"

#include <climits>
#include <cmath>

ImgToggleButton::ImgToggleButton (const juce::Image& picture, bool isLatching)
    : juce::ToggleButton (juce::String()), latching (isLatching), filmstrip (picture)
{
    if (filmstrip.isValid())
    {
        frameWidth = filmstrip.getWidth();
        // Each frame spans the full width and half the height; with an odd height, the last row
        // belongs to neither frame.
        frameHeight = filmstrip.getHeight() / 2;
    }
}

ImgToggleButton::~ImgToggleButton() = default;

void ImgToggleButton::mouseDown (const juce::MouseEvent& e)
{
    // Popup-menu clicks, such as a right click, change nothing.
    if (e.mods.isPopupMenu())
        return;

    held = true;

    if (latching)
        return;

    frameIndex = 1;
    repaint();
    setToggleState (true, juce::sendNotification);
    recordTap();
}

void ImgToggleButton::mouseUp (const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu())
        return;

    held = false;

    if (latching)
    {
        // A latching switch flips on release, so listeners hear of it only once the press is
        // complete.
        setToggleState (! getToggleState(), juce::sendNotification);
        frameIndex = getToggleState() ? 1 : 0;
    }
    else
    {
        setToggleState (false, juce::sendNotification);
        frameIndex = 0;
    }

    repaint();
}

void ImgToggleButton::recordTap()
{
    const auto now = clock();
    tapTimes[(size_t) (tapCount % 4)] = now;
    tapReady = false;

    if (++tapCount < 4)
        return;

    tapCount = 0;
    // The differences are taken in 32-bit unsigned arithmetic, so a gap that spans the wrap of the
    // millisecond counter still comes out at its true length. Presses at 0, 500, 1000 and 1500 ms
    // sum to 1500, giving a mean of 500.
    const double sum = (double) (juce::uint32) (tapTimes[1] - tapTimes[0])
                     + (double) (juce::uint32) (tapTimes[2] - tapTimes[1])
                     + (double) (juce::uint32) (tapTimes[3] - tapTimes[2]);
    // Rounded to nearest, halves to even.
    const auto mean = std::nearbyint (sum / 3.0);

    // Four presses within one tick of the counter measure nothing: there is
    // no tempo to show, and nothing may divide by the interval.
    if (mean < 1.0)
    {
        tapIntervalMs = -1;
        return;
    }

    // The mean is capped at INT_MAX ms so the conversion to int cannot overflow.
    tapIntervalMs = (int) juce::jmin (mean, (double) INT_MAX);
    tapReady = true;
}

juce::String ImgToggleButton::getTapCaption() const
{
    // 60000 divided by the interval: 500 ms gives 120 BPM, and 0.7 ms would round to 85714.
    const auto tempo = tapIntervalMs > 0
                           ? juce::String ((juce::int64) std::nearbyint (1000.0 / tapIntervalMs * 60.0))
                           : juce::String ("Your");
    return "TAP\n" + tempo + "\nBPM";
}

void ImgToggleButton::paint (juce::Graphics& g)
{
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    // While not held, a latching switch takes its frame from the toggle state, so a state set from
    // outside is drawn correctly.
    if (latching && ! held)
        frameIndex = getToggleState() ? 1 : 0;

    if (filmstrip.isValid())
    {
        // The source rectangle is clipped to the image, so a frame index past the strip draws
        // nothing from outside it.
        const auto source = juce::Rectangle<int> (0, frameIndex * frameHeight, frameWidth, frameHeight)
                                .getIntersection (filmstrip.getBounds());
        g.drawImage (filmstrip, 0, 0, getWidth(), getHeight(),
                     source.getX(), source.getY(), source.getWidth(), source.getHeight());
    }

    if (showsTapTempo)
    {
        g.setColour (juce::Colours::black);
        g.setFont (g.getCurrentFont().withHeight ((float) getHeight() / 3.5f));
        g.drawFittedText (getTapCaption(), getLocalBounds(), juce::Justification::centred, 3);
    }
}

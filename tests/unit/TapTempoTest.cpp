/*
 * Checks the tap-tempo button end to end by driving it with an injected millisecond clock instead
 * of real time. `tapAt` swaps that clock in, presses the button at the given times and restores a
 * constant clock. Four taps leave `tapReady` set, and the window's `timerCallback` consumes it and
 * writes the `time` parameter. `HostSide` listens on the processor to check that each write
 * reaches the host inside one begin/end gesture.
 */
#include "EditorFixture.h"

namespace
{
    // Records what the host hears of one parameter.
    struct HostSide : juce::AudioProcessorListener
    {
        // Set before the listener is added; changes of every other parameter index are ignored.
        int parameterIndex = -1;
        int gestureBegins = 0, gestureEnds = 0, changes = 0;
        bool changeInsideGesture = true;

        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
        {
            if (index != parameterIndex)
                return;
            ++changes;
            // Latches false for good once any change arrives while no gesture, or more than one,
            // is open.
            changeInsideGesture = changeInsideGesture && gestureBegins == gestureEnds + 1;
        }
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { gestureBegins += index == parameterIndex; }
        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { gestureEnds += index == parameterIndex; }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    };

    // Presses the tap button at the given times (ms on the injected clock).
    void tapAt (ImgToggleButton& tap, std::initializer_list<juce::uint32> times)
    {
        juce::uint32 now = 0;
        // Captures `now` by reference, so the clock is replaced at the end before `now` goes out
        // of scope.
        tap.clock = [&now] { return now; };
        for (auto t : times)
        {
            now = t;
            editortest::press (tap);
        }
        tap.clock = [] { return 0u; };
    }
}

TEST_F (EditorTest, FourTapsSetTheDelayToFourIntervals)
{
    setValue ("sync", 0.0f);
    auto& w = openWindow();
    auto* time = processor->parameters.getParameter ("time");

    HostSide host;
    host.parameterIndex = time->getParameterIndex();
    processor->addListener (&host);

    struct Case { std::initializer_list<juce::uint32> taps; const char* caption; float delayMs; };
    // Four taps make three intervals, and the delay is four of them: 500 ms apart is 120 BPM and
    // 2000 ms. In the last case the unsigned gaps still come out as 500, since 4294967296 -
    // 4294967000 + 204 = 500.
    const Case cases[] = {
        { { 1000, 1500, 2000, 2500 }, "TAP\n120\nBPM", 2000.0f },   // the time knob's skew applies in reverse
        { { 10000, 10600, 11200, 11800 }, "TAP\n100\nBPM", 2400.0f },
        { { 20000, 21000, 22000, 23000 }, "TAP\n60\nBPM", 2980.0f },  // beyond the range: the longest delay
        { { 30000, 30005, 30010, 30015 }, "TAP\n12000\nBPM", 40.0f },   // far too fast: the shortest
        { { 4294966500u, 4294967000u, 204, 704 }, "TAP\n120\nBPM", 2000.0f }, // the counter wraps
    };

    for (const auto& c : cases)
    {
        tapAt (w.tapButton, c.taps);
        EXPECT_EQ (w.tapButton.getTapCaption(), c.caption);
        EXPECT_TRUE (w.tapButton.tapReady);

        // The timer tick, not the tap, writes the parameter and clears the flag.
        w.timerCallback();
        EXPECT_FALSE (w.tapButton.tapReady);
        EXPECT_NEAR (value ("time"), c.delayMs, 0.5f) << c.caption;
    }

    // Five cases give one change each, with one gesture around each.
    EXPECT_EQ (host.changes, 5);
    EXPECT_EQ (host.gestureBegins, 5);
    EXPECT_EQ (host.gestureEnds, 5);
    EXPECT_TRUE (host.changeInsideGesture);
    processor->removeListener (&host);
}

TEST_F (EditorTest, TapsThatMeasureNothingChangeNothing)
{
    auto& w = openWindow();
    auto& tap = w.tapButton;
    EXPECT_EQ (tap.getTapCaption(), "TAP\nYour\nBPM");

    setValue ("time", 777.0f);

    // Four presses within one tick of the counter.
    tapAt (tap, { 5000, 5000, 5000, 5000 });
    // Equal times measure a zero interval, so nothing becomes ready.
    EXPECT_FALSE (tap.tapReady);
    EXPECT_EQ (tap.getTapCaption(), "TAP\nYour\nBPM");
    w.timerCallback();
    EXPECT_FLOAT_EQ (value ("time"), 777.0f);
    EXPECT_TRUE (editortest::snapshot (tap).isValid());

    // Popup clicks record no tap and leave the button off.
    tapAt (tap, { 100, 600, 1100 });
    for (auto mods : editortest::popupClicks())
        editortest::press (tap, mods);
    // Only the three timed taps count; the popup clicks add none.
    EXPECT_EQ (tap.tapCount, 3);
    EXPECT_FALSE (tap.getToggleState());

    // Three taps, a pause, and a fourth still make one measurement.
    tapAt (tap, { 3100 });
    // The taps at 100, 600, 1100 and 3100 average (3100 - 100) / 3 = 1000 ms.
    EXPECT_EQ (tap.tapIntervalMs, 1000);
}

TEST_F (EditorTest, TapButtonIsOnOnlyWhileHeld)
{
    auto& w = openWindow();
    auto& tap = w.tapButton;
    int clicks = 0;
    tap.onClick = [&clicks] { ++clicks; };

    tap.mouseDown (editortest::mouseEvent (tap));
    EXPECT_TRUE (tap.getToggleState());
    EXPECT_EQ (tap.frameIndex, 1);
    tap.mouseUp (editortest::mouseEvent (tap));
    EXPECT_FALSE (tap.getToggleState());
    EXPECT_EQ (tap.frameIndex, 0);
    // `onClick` is expected on both the press and the release.
    EXPECT_EQ (clicks, 2);
}

/*
 * Checks that the main window's controls and the processor's parameters follow each other in both
 * directions, that the bypass switches dim their module's controls, that sync hides tap and locks
 * the time box, and that the latching switch flips on release only. Each test builds its window on
 * the fixture's processor through openWindow. Values are read raw through value() and changed
 * through setValue(), which notifies the host. press() calls mouseDown and mouseUp directly, while
 * triggerClick posts its click, so messageloop::runPending must run before the parameter shows it.
 */
#include "EditorFixture.h"

using editortest::press;

TEST_F (EditorTest, ControlsAndParametersFollowEachOther)
{
    auto& w = openWindow();

    // Control to parameter.
    w.sliders[ParamIndex::fdbk]->setValue (0.25, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (value ("fdbk"), 0.25f);
    w.sliders[ParamIndex::time]->setValue (700.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (value ("time"), 700.0f);
    const auto bp2Before = value ("bp2");
    press (w.bp2Button);
    // press flips the switch, so a bp2 of 0 reads 1 afterwards and a bp2 of 1 reads 0.
    EXPECT_EQ (value ("bp2"), 1.0f - bp2Before);
    w.wsButton.triggerClick();
    // triggerClick is asynchronous; without running the pending messages ws would still read its
    // old value.
    messageloop::runPending();
    EXPECT_EQ (value ("ws"), 1.0f);

    // Parameter to control (host automation, preset, undo).
    setValue ("volume", 0.3f);
    EXPECT_NEAR (w.sliders[ParamIndex::volume]->getValue(), 0.3, 1e-6);
    setValue ("up", 1.0f);
    EXPECT_TRUE (w.upButton.getToggleState());
    setValue ("sync", 1.0f);
    EXPECT_TRUE (w.syncButton.getToggleState());

    // Double-click values are the table defaults.
    for (int index : { (int) ParamIndex::time, (int) ParamIndex::pitch, (int) ParamIndex::flangerit })
    {
        EXPECT_TRUE (w.sliders[(size_t) index]->isDoubleClickReturnEnabled());
        // The value streamed after the id names the parameter whose default differs.
        EXPECT_DOUBLE_EQ (w.sliders[(size_t) index]->getDoubleClickReturnValue(), paramInfos[index].defaultValue)
            << paramInfos[index].id;
    }
}

TEST_F (EditorTest, ModuleSwitchesDimTheirControlsWhateverSwitchesThem)
{
    setValue ("bp2", 0.0f);
    auto& w = openWindow();
    using namespace ParamIndex;

    // The delay module's knobs, labels and buttons; all of them are expected to share one alpha.
    const std::vector<juce::Component*> delay = {
        w.sliders[ParamIndex::time].get(), w.sliders[fdbk].get(), w.sliders[revmix].get(), w.sliders[squeezeit].get(),
        w.sliders[fmit].get(), w.nameLabels[ParamIndex::time].get(), w.nameLabels[fmit].get(),
        &w.revButton, &w.syncButton, &w.tapButton
    };
    // Collects the distinct alphas, so a single-element result means every control is dimmed or
    // lit alike.
    const auto alphaOfDelay = [&] {
        std::set<float> alphas;
        for (auto* c : delay)
            alphas.insert (c->getAlpha());
        return alphas;
    };
    const auto dimmed = std::set<float> { 0.4f };
    const auto full = std::set<float> { 1.0f };

    EXPECT_EQ (alphaOfDelay(), dimmed);
    // octave belongs to the bp1 module, so its alpha follows whatever bp1 happens to be.
    EXPECT_EQ (w.sliders[octave]->getAlpha(), w.bp1Button.getToggleState() ? 1.0f : 0.4f);
    EXPECT_EQ (w.sliders[pitch]->getAlpha(), 1.0f);

    press (w.bp2Button);                   // mouse
    EXPECT_EQ (alphaOfDelay(), full);
    setValue ("bp2", 0.0f);                // host automation
    EXPECT_EQ (alphaOfDelay(), dimmed);

    // A preset that has the delay on.
    auto state = processor->parameters.copyState();
    // The state is edited in the copied tree and loaded with replaceState, with no setValue, and
    // the dimming still has to follow.
    state.getChildWithProperty ("id", "bp2").setProperty ("value", 1.0, nullptr);
    processor->parameters.replaceState (state);
    EXPECT_EQ (alphaOfDelay(), full);

    // Installing twice keeps one handler, which still dims.
    auto* handler = &w.bp3Button.onClick;
    // The handler's target type is recorded so a second install can be shown to leave the same
    // kind of handler in place.
    const auto before = w.bp3Button.onClick.target_type().hash_code();
    w.setAlphaUsingBypass (w.bp3Button, 2);
    EXPECT_EQ (handler->target_type().hash_code(), before);
    press (w.bp3Button);
    // After the press, rate is lit only if bp3 ended up on.
    EXPECT_EQ (w.sliders[rate]->getAlpha(), w.bp3Button.getToggleState() ? 1.0f : 0.4f);
    w.setAlphaUsingBypass (w.bp3Button, 7); // not a module: nothing happens
}

TEST_F (EditorTest, SyncHidesTapAndLocksTheTimeBox)
{
    setValue ("sync", 1.0f);
    auto& w = openWindow();
    EXPECT_FALSE (w.tapButton.isVisible());
    // While sync is on, the time box is expected to be read-only.
    EXPECT_FALSE (w.sliders[ParamIndex::time]->isTextBoxEditable());

    w.syncButton.triggerClick();
    messageloop::runPending();
    EXPECT_EQ (value ("sync"), 0.0f);
    EXPECT_TRUE (w.tapButton.isVisible());
    EXPECT_TRUE (w.sliders[ParamIndex::time]->isTextBoxEditable());

    // From the host: the same handler runs through the attachment.
    setValue ("sync", 1.0f);
    EXPECT_FALSE (w.tapButton.isVisible());
    EXPECT_FALSE (w.sliders[ParamIndex::time]->isTextBoxEditable());
}

TEST_F (EditorTest, LatchingSwitchFlipsOnReleaseAndIgnoresPopupClicks)
{
    auto& w = openWindow();
    auto& up = w.upButton;
    const bool before = up.getToggleState();

    up.mouseDown (editortest::mouseEvent (up));
    EXPECT_EQ (up.getToggleState(), before);
    up.mouseUp (editortest::mouseEvent (up));
    // The toggle changes on mouseUp only; mouseDown alone leaves it as it was.
    EXPECT_NE (up.getToggleState(), before);

    for (auto mods : editortest::popupClicks())
    {
        press (up, mods);
        // Each popup-menu click is ignored, so the state stays flipped from the click above.
        EXPECT_NE (up.getToggleState(), before);
    }

    // A parameter change from elsewhere shows the matching frame when painted.
    setValue ("up", before ? 1.0f : 0.0f);
    // The snapshot paints the button, which is when frameIndex is expected to catch up: 1 for on,
    // 0 for off.
    editortest::snapshot (up);
    EXPECT_EQ (up.frameIndex, before ? 1 : 0);
}

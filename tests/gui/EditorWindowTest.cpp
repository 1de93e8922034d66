// Needs a display (run under xvfb-run); skipped without one.

#include "editor/LumiskAudioProcessorEditor.h"
#include "../MessageLoop.h"
#include "../ProcessorHarness.h"

#include <JuceHeader.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
    // Each test calls this first and skips when there is no primary display.
    bool haveDisplay()
    {
        return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
    }

    // Plays notes on the audio thread until stopped, as a host does while the
    // user opens and closes the editor.
    struct AudioThread
    {
        // The thread starts in the member initialiser list. harness, stop and blocks are declared
        // before thread, so they are already built when run() first reads them.
        explicit AudioThread (ProcessorHarness& h) : harness (h), thread ([this] { run(); }) {}
        // Setting stop makes run() leave at its next check. join waits for the current block to
        // finish.
        ~AudioThread() { stop = true; thread.join(); }

        void run()
        {
            // Each pass is one 256-sample block. A note starts every 16 blocks and ends 8 blocks
            // later, stepping through keys 48..71. For example, block 32 plays note 50 and block
            // 40 releases it.
            for (int block = 0; ! stop; ++block)
            {
                if (block % 16 == 0)
                    harness.noteOn (48 + block / 16 % 24);
                if (block % 16 == 8)
                    harness.noteOff (48 + block / 16 % 24);
                harness.process (256);
                // Counted after processing, so the message thread can see that audio really moved
                // on.
                ++blocks;
                std::this_thread::sleep_for (std::chrono::microseconds (500));
            }
        }

        ProcessorHarness& harness;
        std::atomic<bool> stop { false };
        std::atomic<int> blocks { 0 };
        std::thread thread;
    };
}

TEST (EditorWindow, OpensAndClosesOnTheDesktopWhileAudioRuns)
{
    if (! haveDisplay())
        GTEST_SKIP() << "no display";

    ProcessorHarness harness;
    harness.prepare (48000.0, 256);
    AudioThread audio (harness);

    for (int round = 0; round < 25; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (harness.processor->createEditorIfNeeded());
        ASSERT_NE (dynamic_cast<LumiskAudioProcessorEditor*> (editor.get()), nullptr);
        editor->addToDesktop (0);
        editor->setVisible (true);
        // Every fifth round asks for a width growing by 40 per round (round 10 asks for 840 x
        // 100). The check below expects the editor to replace the requested height with its own
        // proportion.
        if (round % 5 == 0)
            editor->setSize (440 + round * 40, 100);

        // This static_cast is sound only because the ASSERT above has already stopped the test for
        // any other editor type.
        auto& window = *static_cast<LumiskAudioProcessorEditor&> (*editor).mainWindow;
        window.sliders[ParamIndex::time]->setValue (100.0 + round * 50.0, juce::sendNotificationSync);
        window.bp2Button.triggerClick();
        // A left-button press at (300, 28) sent straight to the keyboard with no mouseUp, so a key
        // can still be held when the editor is deleted.
        window.keyboard.mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { 300.0f, 28.0f },
                                                     juce::ModifierKeys::leftButtonModifier, 1.0f, 0, 0, 0, 0,
                                                     &window.keyboard, &window.keyboard, juce::Time::getCurrentTime(),
                                                     { 300.0f, 28.0f }, juce::Time::getCurrentTime(), 1, false));
        // Audio goes on while the editor is open.
        const auto blocksBefore = audio.blocks.load();
        messageloop::runPending();
        // Waits for at least two more processed blocks, showing audio keeps running while the
        // editor's messages are handled.
        messageloop::runUntil ([&] { return audio.blocks.load() >= blocksBefore + 2; });

        if (round % 5 == 0)
        {
            // The height must equal the width times the fixed factor, truncated to int. The resize
            // may settle asynchronously, which is why the loop is run before the check.
            const auto keepsItsProportions = [&] { return editor->getHeight() == (int) ((float) editor->getWidth() * 0.55227274f); };
            messageloop::runUntil (keepsItsProportions);
            EXPECT_TRUE (keepsItsProportions()) << editor->getWidth() << " x " << editor->getHeight();
        }

        // The host closes the editor, sometimes with a key still held.
        harness.processor->editorBeingDeleted (editor.get());
        editor.reset();
        messageloop::runPending();
    }

    // Each round waits for two blocks, so far more than 25 must have passed unless the thread
    // stalled.
    EXPECT_GT (audio.blocks.load(), 25);
}

TEST (EditorWindow, TwoEditorsOfOneInstanceAtOnce)
{
    if (! haveDisplay())
        GTEST_SKIP() << "no display";

    ProcessorHarness harness;
    // Both editors are built directly rather than through createEditorIfNeeded, so two exist for
    // one processor at once.
    auto first = std::make_unique<LumiskAudioProcessorEditor> (*harness.processor);
    auto second = std::make_unique<LumiskAudioProcessorEditor> (*harness.processor);
    first->addToDesktop (0);
    second->addToDesktop (0);
    first->setVisible (true);
    second->setVisible (true);
    messageloop::runPending();

    // The second editor is destroyed first. The first must then still paint, and its controls must
    // still reach the shared parameters.
    second.reset();
    first->repaint();
    messageloop::runPending();
    first->mainWindow->sliders[ParamIndex::volume]->setValue (0.2, juce::sendNotificationSync);
    // The notification is synchronous, so the parameter can be read at once without running the
    // loop.
    EXPECT_FLOAT_EQ (harness.get ("volume"), 0.2f);
}

TEST (EditorWindow, KeyboardNotesReachTheSynthesiser)
{
    if (! haveDisplay())
        GTEST_SKIP() << "no display";

    ProcessorHarness harness;
    harness.prepare (44100.0, 512);
    LumiskAudioProcessorEditor editor (*harness.processor);
    editor.addToDesktop (0);
    editor.setVisible (true);
    messageloop::runPending();
    auto& keys = editor.mainWindow->keyboard;

    // Key 30 lies under the veil and still plays note 30.
    for (int note : { 30, 60 })
    {
        const auto key = keys.getRectangleForKey (note);
        // The centre of the key, 3 pixels above its bottom edge.
        const juce::Point<float> where { key.getCentreX(), key.getBottom() - 3.0f };
        const auto now = juce::Time::getCurrentTime();
        const juce::MouseEvent e (juce::Desktop::getInstance().getMainMouseSource(), where, juce::ModifierKeys::leftButtonModifier,
                                  1.0f, 0, 0, 0, 0, &keys, &keys, now, where, now, 1, false);
        keys.mouseDown (e);
        EXPECT_TRUE (harness.processor->keyboardState.isNoteOn (1, note)) << note;

        float peak = 0.0f;
        // Eight 512-sample blocks give the voice about 93 ms at 44.1 kHz. The peak of channel 0
        // over them must exceed 0.001.
        for (int block = 0; block < 8; ++block)
            peak = std::max (peak, harness.process (512).getMagnitude (0, 512));
        EXPECT_GT (peak, 0.001f) << note;

        // Releasing with the same event must clear the note on channel 1.
        keys.mouseUp (e);
        EXPECT_FALSE (harness.processor->keyboardState.isNoteOn (1, note)) << note;
    }
}

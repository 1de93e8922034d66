#include "BenchRegistry.h"

#include "editor/LumiskAudioProcessorEditor.h"
#include "tools/StoredEditorWidth.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

// A host answers for X errors; without a handler, requests that a bare
// display (no window manager) refuses would end the process. (XDisplayErrors.cpp)
void ignoreXErrors();

namespace
{
    double nowMs() { return juce::Time::getMillisecondCounterHiRes(); }

    double cpuMs()
    {
        timespec t {};
        clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &t);
        return (double) t.tv_sec * 1000.0 + (double) t.tv_nsec / 1.0e6;
    }

    bool haveDisplay()
    {
        return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
    }

    // Construction of the editor and its first complete paint, at one width.
    void openAndPaint (BrisfoldAudioProcessor& processor, int width)
    {
        storeEditorWidth (processor.dataFolderPath, width);
        std::vector<double> times;

        for (int run = 0; run < 12; ++run)
        {
            const auto start = nowMs();
            auto editor = std::make_unique<LumiskAudioProcessorEditor> (processor);
            const auto built = nowMs();
            const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
            const auto painted = nowMs();
            times.push_back (painted - start);

            if (run == 0)
                std::printf ("  %d wide, first in the process: %.1f ms (built %.1f + painted %.1f)\n",
                             width, painted - start, built - start, painted - built);
        }

        std::sort (times.begin() + 1, times.end());
        std::printf ("  %d wide, again: median %.1f ms, best %.1f ms (goal at 880: under 150 ms)\n",
                     width, times[1 + (times.size() - 1) / 2], times[1]);
    }

    // CPU time of the whole process over a few seconds of the message loop,
    // as a share of one core.
    double loopShare (BrisfoldAudioProcessor& processor, bool notesFromHost)
    {
        constexpr int seconds = 5;
        const auto cpuStart = cpuMs();
        const auto wallStart = nowMs();

        for (int step = 0; step < seconds * 4; ++step)
        {
            if (notesFromHost)
            {
                if (step % 2 == 0)
                    processor.keyboardState.noteOn (1, 60 + step % 12, 0.8f);
                else
                    processor.keyboardState.allNotesOff (1);
            }
            juce::MessageManager::getInstance()->runDispatchLoopUntil (250);
        }

        return (cpuMs() - cpuStart) / (nowMs() - wallStart) * 100.0;
    }

    // What an open editor adds to the idle message loop. The loop used here
    // polls (a host's blocks), so its own cost is measured without an editor
    // and taken away. With a display the editor is a real window and paints.
    void idle (BrisfoldAudioProcessor& processor, bool notesFromHost)
    {
        const auto baseline = loopShare (processor, notesFromHost);

        storeEditorWidth (processor.dataFolderPath, 880);
        LumiskAudioProcessorEditor editor (processor);
        const bool onScreen = haveDisplay();

        if (onScreen)
        {
            editor.addToDesktop (0);
            editor.setVisible (true);
        }

        juce::MessageManager::getInstance()->runDispatchLoopUntil (500);
        const auto withEditor = loopShare (processor, notesFromHost);

        std::printf ("  open and idle%s, %s: %.2f %% of a core (goal: under 1 %%; the loop alone %.2f %%)\n",
                     notesFromHost ? " with two notes a second from the host" : "",
                     onScreen ? "a window on the display" : "no display, so nothing paints",
                     withEditor - baseline, baseline);
    }

    const Bench editorBench ("editor", [] {
        ignoreXErrors();

        auto processor = std::make_unique<BrisfoldAudioProcessor>();
        openAndPaint (*processor, 880);
        openAndPaint (*processor, 1760);
        idle (*processor, false);
        idle (*processor, true);
    });
}

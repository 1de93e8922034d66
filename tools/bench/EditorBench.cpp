#include "BenchRegistry.h"

#include "editor/LumiskAudioProcessorEditor.h"
#include "editor/MainWindow.h"
#include "editor/PictureWorker.h"
#include "tests/RefinementScanPictures.h"
#include "tests/ScratchFolder.h"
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

    double median (std::vector<double> values)
    {
        std::sort (values.begin(), values.end());
        return values[values.size() / 2];
    }

    // Runs the message loop for a while, posting one message after another:
    // the longest any of them waited to be handled, in milliseconds.
    double longestMessageWait (double forMs)
    {
        const auto end = nowMs() + forMs;
        double longest = 0.0;
        while (nowMs() < end)
        {
            auto handled = std::make_shared<bool> (false);
            const auto posted = nowMs();
            juce::MessageManager::callAsync ([handled] { *handled = true; });
            while (! *handled)
                juce::MessageManager::getInstance()->runDispatchLoopUntil (0);
            longest = std::max (longest, nowMs() - posted);
        }
        return longest;
    }

    // Opening the main window (built and painted) with a picture chosen
    // that holds libjpeg for seconds, against opening it with none; then
    // closing it while that picture decodes, and letting go of the worker
    // (as unloading the plug-in does) while it decodes.
    void openWithSlowPictures (BrisfoldAudioProcessor& processor)
    {
        const auto folder = makeScratchFolder ("velmora-bench-editor-pictures");
        const BackgroundLocations locations { folder.getFullPathName(), folder.getChildFile ("savedBkgrd.txt") };

        struct Chosen { const char* what; juce::MemoryBlock file; };
        const Chosen choices[] = {
            { "no picture", {} },
            { "998 refinement scans, 6600 x 6600 grey", refinementscans::repeatedRefinements() },
            { "883-scan progression, 5200 x 5200 grey", refinementscans::consistentProgression() },
            { "12 MP photo with 900 refinement scans appended", refinementscans::photoWithAppendedRefinements() },
        };

        double withoutPicture = 0.0;
        for (const auto& chosen : choices)
        {
            const bool none = chosen.file.isEmpty();
            const auto name = none ? juce::String() : juce::String ("chosen.jpg");
            if (! none)
                folder.getChildFile (name).replaceWithData (chosen.file.getData(), chosen.file.getSize());
            locations.choiceFile.replaceWithText (name);

            std::vector<double> opening, closing, unloading, stalls;
            for (int run = 0; run < 15; ++run)
            {
                auto worker = std::make_unique<PictureWorker>();
                const auto start = nowMs();
                auto window = std::make_unique<MainWindow> (processor, locations, *worker);
                window->setBounds (0, 0, 880, 486);
                window->setVisible (true);
                const auto image = window->createComponentSnapshot (window->getLocalBounds(), true, 1.0f);
                const auto opened = nowMs();

                // The decoding starts from the message loop, after the
                // opening; it gets well into libjpeg while the loop goes on.
                stalls.push_back (longestMessageWait (100.0));
                const auto closeStart = nowMs();
                window.reset();
                const auto closed = nowMs();
                worker.reset();
                const auto unloaded = nowMs();

                opening.push_back (opened - start);
                closing.push_back (closed - closeStart);
                unloading.push_back (unloaded - closed);
            }

            const auto open = median (opening);
            if (none)
                withoutPicture = open;
            std::printf ("  opened with %s chosen: median %.1f ms (%+.0f %% against none); message loop then waited "
                         "at most %.1f ms; closed mid-decode %.2f ms, worker gone mid-decode %.2f ms (slowest %.2f)\n",
                         chosen.what, open, 100.0 * (open / withoutPicture - 1.0),
                         *std::max_element (stalls.begin(), stalls.end()), median (closing), median (unloading),
                         *std::max_element (unloading.begin(), unloading.end()));
        }

        std::printf ("  (goal: opening within 10 %% of no picture; the loop never held, closing and unloading, under 100 ms)\n");
        folder.deleteRecursively();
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
        openWithSlowPictures (*processor);
        idle (*processor, false);
        idle (*processor, true);
    });
}

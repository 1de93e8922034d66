/*
 * Times the preset library at the scale a large collection reaches. It writes 5,000 presets into a
 * temporary folder and waits out the file cache's rest time. It then times building the manager,
 * the first scan, opening the editor with and without files changed on disk, and the "update",
 * "save new" and "save changes" buttons. Each is driven through the same toolbar and panels the
 * editor uses. The steps share one processor and one manager, so each stage measures a library
 * changed by the stages before it.
 */
#include "BenchRegistry.h"

#include "engine/BrisfoldAudioProcessor.h"
#include "presets/PresetManager.h"
#include "presets/PresetsToolbar.h"
#include "tests/PropertySearch.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace
{
    constexpr int presetCount = 5000;
    constexpr int bulkEditCount = 200;

    // A library as collectors grow it: presets of eight types, each type in
    // a folder of its own, fifty authors, every preset with its own values.
    void writeLibrary (BrisfoldAudioProcessor& processor, const juce::File& folder)
    {
        const char* const types[] = { "Keys", "Bass", "Pad", "Lead", "Pluck", "Bell", "FX", "Sequence" };
        // A fixed seed gives the same library, with the same values, on every bench run, so
        // timings compare across runs.
        juce::Random random (42);

        for (int i = 0; i < presetCount; ++i)
        {
            auto state = processor.parameters.copyState();
            for (auto child : state)
                if (child.hasProperty ("value"))
                    child.setProperty ("value", random.nextFloat(), nullptr);

            // Cycling with i % 8 puts 625 presets in each type folder, and i % 50 gives each
            // author 100 presets.
            const juce::String type = types[i % 8];
            const kestrune::PresetInfo info { "Preset " + juce::String (i), "Author " + juce::String (i % 50), type,
                                              "Play it softly; the mod wheel opens the filter." };
            const auto file = folder.getChildFile (type).getChildFile ("Preset " + juce::String (i) + ".xml");
            file.getParentDirectory().createDirectory();
            kestrune::PresetManager::createPresetTree (state, info).createXml()->writeTo (file);
        }
    }

    double millisecondsFor (const std::function<void()>& work)
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        work();
        return juce::Time::getMillisecondCounterHiRes() - start;
    }

    struct Figures
    {
        std::vector<double> runs;

        void add (double ms) { runs.push_back (ms); }

        // Sorting makes the middle element the median: with 11 runs that is index 5, and with 5
        // runs index 2. Every caller adds runs before printing.
        void print (const char* what, const char* goal)
        {
            std::sort (runs.begin(), runs.end());
            std::printf ("  %-40s median %7.1f ms, best %7.1f, worst %7.1f (goal: %s)\n",
                         what, runs[runs.size() / 2], runs.front(), runs.back(), goal);
        }
    };

    // Types into a field of the save panel as the user does and leaves it.
    void typeInto (kestrune::ProgramPanel& panel, const juce::String& field, const juce::String& text)
    {
        if (auto* property = findTextProperty (panel.propertyPanel, field))
        {
            property->setText (text);
            panel.textPropertyComponentChanged (property);
        }
    }

    // A knob turned: the parameter state's flush makes it a property change.
    void turnAKnob (BrisfoldAudioProcessor& processor, float value)
    {
        processor.parameters.getParameter ("timbre")->setValueNotifyingHost (value);
        processor.parameters.copyState();
    }

    const Bench presetScan ("preset-scan", [] {
        const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                .getNonexistentChildFile ("velmora-bench-presets", "", false);
        auto processorInstance = std::make_unique<BrisfoldAudioProcessor>(); // too large for the stack
        auto& processor = *processorInstance;
        writeLibrary (processor, folder);

        // A library is not written the moment before it is scanned: files
        // changed more recently than the rest time are read at every rescan.
        juce::Thread::sleep (static_cast<int> (kestrune::PresetFileCache::restTimeNs / 1'000'000) + 500);

        std::printf ("library of %d presets, 8 types in 8 subfolders, 50 authors\n", presetCount);

        // The pointer lives outside the timed lambda, so the manager outlives the measurement and
        // only its construction is counted.
        std::unique_ptr<kestrune::PresetManager> constructed;
        std::printf ("  %-40s %7.1f ms\n", "manager built (seeding, leftovers swept)",
                     millisecondsFor ([&] { constructed = std::make_unique<kestrune::PresetManager> (processor.parameters, kestrune::PresetFolders { folder, {} }); }));
        auto& manager = *constructed;
        std::printf ("  %-40s %7.1f ms\n", "first scan (plug-in construction)",
                     millisecondsFor ([&] { manager.scanPresetFolder(); }));

        // What the main window does on opening: build the browser, reload.
        Figures open, openBrowser, openRescan;
        for (int run = 0; run < 11; ++run)
        {
            std::unique_ptr<kestrune::PresetsToolbar> toolbar;
            const auto built = millisecondsFor ([&] {
                toolbar = std::make_unique<kestrune::PresetsToolbar> (manager, &processor.undoManager);
                toolbar->unitsPerModification = 90;
            });
            const auto rescanned = millisecondsFor ([&] { manager.reloadPresets(); });
            openBrowser.add (built);
            openRescan.add (rescanned);
            // The total is kept per run rather than summed from the two medians, because the
            // medians of the parts need not come from the same run.
            open.add (built + rescanned);
        }
        open.print ("editor open, nothing changed on disk", "at most 50 ms");
        openBrowser.print ("  of which building the browser", "-");
        openRescan.print ("  of which the rescan", "-");

        Figures openAfterChanges;
        for (int run = 0; run < 5; ++run)
        {
            // Another instance or the user changed 50 files meanwhile.
            for (int i = 0; i < 50; ++i)
            {
                // The index steps by 19, so run 0 touches presets 0, 19 … 931 and run 1 starts at
                // 950. All 250 indices stay below 5,000, so no file is rewritten twice.
                const auto& preset = *manager.presets[static_cast<size_t> ((run * 50 + i) * 19 % presetCount)];
                juce::XmlElement document (preset.xml);
                document.setAttribute ("changed", run);
                document.writeTo (preset.file);
            }

            openAfterChanges.add (millisecondsFor ([&] {
                // The toolbar is local to the lambda, so its destruction falls inside the timed
                // span too.
                kestrune::PresetsToolbar toolbar (manager, &processor.undoManager);
                manager.reloadPresets();
            }));
        }
        openAfterChanges.print ("editor open, 50 files changed on disk", "-");

        kestrune::PresetsToolbar toolbar (manager, &processor.undoManager);
        toolbar.setBounds (52, 404, 776, 24);
        toolbar.unitsPerModification = 90;
        auto& programPanel = toolbar.programPanel;

        Figures update;
        for (int run = 0; run < 11; ++run)
        {
            // Indices 0, 37 … 370 load a different preset for each run, so every update writes
            // another file.
            manager.loadPreset (manager.presets[static_cast<size_t> (run * 37)].get());
            turnAKnob (processor, static_cast<float> (run) / 11.0f);
            // Hiding and showing the panel runs its hide and show handling before the field is
            // typed, as between two uses in the editor.
            programPanel.setVisible (false);
            programPanel.setVisible (true);
            typeInto (programPanel, "Notes", "Updated " + juce::String (run));
            // The click handler is called directly, so the time covers the save alone and no event
            // dispatch.
            update.add (millisecondsFor ([&] { programPanel.updateButton.onClick(); }));
        }
        update.print ("\"update\"", "at most 100 ms");

        Figures saveNew;
        for (int run = 0; run < 11; ++run)
        {
            turnAKnob (processor, static_cast<float> (run) / 13.0f);
            programPanel.setVisible (false);
            programPanel.setVisible (true);
            typeInto (programPanel, "Name", "Saved anew " + juce::String (run));
            saveNew.add (millisecondsFor ([&] { programPanel.saveNewButton.onClick(); }));
        }
        saveNew.print ("\"save new\"", "at most 100 ms");

        auto& presetsPanel = toolbar.presetsPanel;
        Figures saveChanges;
        for (int run = 0; run < 5; ++run)
        {
            for (int i = 0; i < bulkEditCount; ++i)
            {
                // With 5,000 / 200 = 25, run r edits presets r, 25 + r, 50 + r …, a fresh set of
                // 200 files spread over the whole library in each run.
                const auto& preset = *manager.presets[static_cast<size_t> (i * (presetCount / bulkEditCount) + run)];
                // Edits are keyed by file, so a second edit to the same file would replace the
                // first rather than add to the count.
                presetsPanel.metadataTable.pendingEdits[preset.file] = { {}, {}, {}, "Bulk edit " + juce::String (run) };
            }

            saveChanges.add (millisecondsFor ([&] { presetsPanel.saveChangesButton.onClick(); }));
        }
        saveChanges.print ("\"save changes\" with 200 edits", "at most 300 ms");

        // The library is removed, so repeated bench runs do not fill the temporary folder.
        folder.deleteRecursively();
    });
}

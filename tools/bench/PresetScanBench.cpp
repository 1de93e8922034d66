#include "BenchRegistry.h"

#include "engine/BrisfoldAudioProcessor.h"
#include "presets/PresetManager.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace
{
    constexpr int presetCount = 1000;

    // A library as users grow it: presets of eight types, each type in a
    // folder of its own, every preset with its own values.
    void writeLibrary (BrisfoldAudioProcessor& processor, const juce::File& folder)
    {
        const char* const types[] = { "Keys", "Bass", "Pad", "Lead", "Pluck", "Bell", "FX", "Sequence" };
        const char* const authors[] = { "Kestrune", "Ann", "Bo", "Cy", "Dee" };
        juce::Random random (42);

        for (int i = 0; i < presetCount; ++i)
        {
            auto state = processor.parameters.copyState();
            for (auto child : state)
                if (child.hasProperty ("value"))
                    child.setProperty ("value", random.nextFloat(), nullptr);

            const juce::String type = types[i % 8];
            const kestrune::PresetInfo info { "Preset " + juce::String (i), authors[i % 5], type,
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

    const Bench presetScan ("preset-scan", [] {
        const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                .getNonexistentChildFile ("velmora-bench-presets", "", false);
        auto processorInstance = std::make_unique<BrisfoldAudioProcessor>(); // too large for the stack
        auto& processor = *processorInstance;
        writeLibrary (processor, folder);

        kestrune::PresetManager manager (processor.parameters, { folder, {} });
        const auto first = millisecondsFor ([&] { manager.scanPresetFolder(); });

        std::vector<double> reloads;
        for (int run = 0; run < 15; ++run)
            reloads.push_back (millisecondsFor ([&] { manager.reloadPresets(); }));
        std::sort (reloads.begin(), reloads.end());

        std::printf ("scan of %zu presets: first %.1f ms, reload median %.1f ms, best %.1f ms (goal: under 100 ms)\n",
                     manager.presets.size(), first, reloads[reloads.size() / 2], reloads.front());

        folder.deleteRecursively();
    });
}

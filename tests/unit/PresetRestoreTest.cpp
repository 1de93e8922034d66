#include "engine/BrisfoldAudioProcessor.h"

#include <memory>

#include <gtest/gtest.h>

#include <thread>

using kestrune::PresetManager;

namespace
{
    // A host state block; with a name, it carries a PROGRAM child as one
    // saved after a preset load does.
    juce::MemoryBlock stateBlock (BrisfoldAudioProcessor& processor, const juce::String& name = {})
    {
        auto state = processor.parameters.copyState();
        if (name.isNotEmpty())
            state = PresetManager::createPresetTree (state, { name, "Ann", "Keys", "notes of " + name });

        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (*state.createXml(), block);
        return block;
    }

    void restoreOnAnotherThread (BrisfoldAudioProcessor& processor, const juce::MemoryBlock& block)
    {
        std::thread host ([&] { processor.setStateInformation (block.getData(), static_cast<int> (block.getSize())); });
        host.join();
    }

    void runMessageLoop() { juce::MessageManager::getInstance()->runDispatchLoopUntil (50); }
}

TEST (PresetRestore, ARestoredStateBecomesTheCurrentProgramTiedToNoPreset)
{
    auto processorInstance = std::make_unique<BrisfoldAudioProcessor>(); // too large for the stack
    auto& processor = *processorInstance;
    auto& manager = processor.presetManager;
    ASSERT_FALSE (manager.presets.empty());   // scanned by the constructor
    manager.selectPreset (0);
    ASSERT_NE (manager.loadedPreset, nullptr);

    const auto plain = stateBlock (processor);
    const auto saved = stateBlock (processor, "Glass");
    processor.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));

    EXPECT_EQ (manager.current->info.name, "Glass");
    EXPECT_EQ (manager.current->info.notes, "notes of Glass");
    EXPECT_EQ (manager.current->preset, nullptr);
    EXPECT_EQ (manager.loadedPreset, nullptr);
    EXPECT_FALSE (manager.hasSelection);
    EXPECT_FALSE (manager.selection.hasProperty ("index"));

    processor.setStateInformation (plain.getData(), static_cast<int> (plain.getSize()));
    EXPECT_EQ (manager.current->info.name, "[init]");
}

TEST (PresetRestore, ARestoreOffTheMessageThreadWaitsForItAndTheLatestWins)
{
    auto processorInstance = std::make_unique<BrisfoldAudioProcessor>(); // too large for the stack
    auto& processor = *processorInstance;
    auto& manager = processor.presetManager;

    restoreOnAnotherThread (processor, stateBlock (processor, "Early"));
    EXPECT_EQ (manager.current->info.name, "[init]");
    runMessageLoop();
    EXPECT_EQ (manager.current->info.name, "Early");

    // A restore still on its way must not undo a later one.
    restoreOnAnotherThread (processor, stateBlock (processor, "Stale"));
    const auto fresh = stateBlock (processor, "Fresh");
    processor.setStateInformation (fresh.getData(), static_cast<int> (fresh.getSize()));
    runMessageLoop();
    EXPECT_EQ (manager.current->info.name, "Fresh");
}

TEST (PresetRestore, AProcessorMayGoWhileARestoreIsOnItsWay)
{
    auto processor = std::make_unique<BrisfoldAudioProcessor>();
    restoreOnAnotherThread (*processor, stateBlock (*processor, "Late"));
    processor.reset();
    runMessageLoop();   // must not touch the destroyed manager
    SUCCEED();
}

#include "engine/BrisfoldAudioProcessor.h"
#include "../MessageLoop.h"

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

    void runMessageLoop() { messageloop::runPending(); }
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

TEST (PresetRestore, TheCurrentProgramIsTheStateAsPutInPlace)
{
    auto processorInstance = std::make_unique<BrisfoldAudioProcessor>(); // too large for the stack
    auto& processor = *processorInstance;

    // Two parameters, one beyond its range.
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (R"(<velmora_key><PROGRAM NAME="Two"/>)"
                                                            R"(<PARAM id="time" value="99999"/><PARAM id="tilt" value="0.5"/></velmora_key>)"),
                                           block);
    processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));

    const auto& program = *processor.presetManager.current;
    EXPECT_EQ (program.info.name, "Two");
    EXPECT_TRUE (program.state.isEquivalentTo (processor.parameters.copyState()));
    EXPECT_EQ (program.state.getNumChildren(), numParams + 1);
    EXPECT_EQ (static_cast<float> (program.state.getChildWithProperty ("id", "time").getProperty ("value")), 2980.0f);
}

TEST (PresetRestore, SavesAndRestoresOnHostThreadsTellThePresetManagerOnTheMessageThreadOnly)
{
    auto processorInstance = std::make_unique<BrisfoldAudioProcessor>(); // too large for the stack
    auto& processor = *processorInstance;
    auto& manager = processor.presetManager;
    runMessageLoop();

    int callsElsewhere = 0;
    manager.onProgramModified = [&] { callsElsewhere += juce::MessageManager::existsAndIsCurrentThread() ? 0 : 1; };

    // A value beyond its range is written back into the state as the
    // framework puts it in place.
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (R"(<velmora_key><PARAM id="time" value="99999"/></velmora_key>)"), block);
    restoreOnAnotherThread (processor, block);
    EXPECT_EQ (callsElsewhere, 0);
    runMessageLoop();
    EXPECT_EQ (callsElsewhere, 0);
    EXPECT_FALSE (manager.current->modified);   // the restore's own flush is no change of the program

    // A parameter changed since the last flush, saved on a host thread:
    // the save holds it, and neither the undo history nor the preset
    // manager hear of it there.
    processor.parameters.getParameter ("decay")->setValueNotifyingHost (0.9f);
    const auto expected = processor.parameters.getRawParameterValue ("decay")->load();
    juce::MemoryBlock saved;
    std::thread host ([&] { processor.getStateInformation (saved); });
    host.join();
    EXPECT_EQ (callsElsewhere, 0);
    EXPECT_FALSE (processor.undoManager.canUndo());

    const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), static_cast<int> (saved.getSize()));
    ASSERT_NE (xml, nullptr);
    ASSERT_EQ (xml->getNumChildElements(), numParams);
    for (const auto* param : xml->getChildIterator())
        EXPECT_EQ (static_cast<float> (param->getDoubleAttribute ("value")),
                   processor.parameters.getRawParameterValue (param->getStringAttribute ("id"))->load());
    EXPECT_FLOAT_EQ (static_cast<float> (xml->getChildByAttribute ("id", "decay")->getDoubleAttribute ("value")), expected);
}

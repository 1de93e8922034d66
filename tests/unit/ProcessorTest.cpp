// The processor as a host sees it outside the audio callback: identity,
// programs, buses and the data folder.

#include "engine/BrisfoldAudioProcessor.h"
#include "../MessageLoop.h"

#include <memory>

#include <gtest/gtest.h>

TEST (Processor, AnswersTheHostsQuestionsAboutItself)
{
    auto pInstance = std::make_unique<BrisfoldAudioProcessor>(); // too large for the stack
    auto& p = *pInstance;
    EXPECT_EQ (p.getName(), "velmora key");
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
    EXPECT_TRUE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_FALSE (p.supportsMPE());
    EXPECT_FALSE (p.isMidiEffect());
    EXPECT_TRUE (p.hasEditor());
    EXPECT_EQ (p.getOutputChannelName (0), "1");
    EXPECT_EQ (p.getOutputChannelName (1), "2");
    EXPECT_EQ (p.getInputChannelName (0), "1");
}

TEST (Processor, DeclaresOneStereoOutputAndNoInput)
{
    auto pInstance = std::make_unique<BrisfoldAudioProcessor>(); // too large for the stack
    auto& p = *pInstance;
    EXPECT_EQ (p.getBusCount (true), 0);
    ASSERT_EQ (p.getBusCount (false), 1);
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (p.getBus (false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_TRUE (p.getBus (false, 0)->isEnabled());
    EXPECT_EQ (p.getTotalNumOutputChannels(), 2);
    EXPECT_EQ (p.getSampleRate(), 44100.0);
    EXPECT_EQ (p.getBlockSize(), 512);
}

TEST (Processor, AcceptsExactlyAStereoOutput)
{
    auto pInstance = std::make_unique<BrisfoldAudioProcessor>(); // too large for the stack
    auto& p = *pInstance;
    auto layoutWithOutput = [] (const juce::AudioChannelSet& out) {
        juce::AudioProcessor::BusesLayout layout;
        layout.outputBuses.add (out);
        return layout;
    };

    EXPECT_TRUE (p.checkBusesLayoutSupported (layoutWithOutput (juce::AudioChannelSet::stereo())));
    EXPECT_FALSE (p.checkBusesLayoutSupported (layoutWithOutput (juce::AudioChannelSet::mono())));
    EXPECT_FALSE (p.checkBusesLayoutSupported (layoutWithOutput (juce::AudioChannelSet::disabled())));
    EXPECT_FALSE (p.checkBusesLayoutSupported (layoutWithOutput (juce::AudioChannelSet::create5point1())));
}

TEST (Processor, HasOneProgramWhoseNameIsNotPartOfTheState)
{
    auto pInstance = std::make_unique<BrisfoldAudioProcessor>(); // too large for the stack
    auto& p = *pInstance;
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getProgramName (0), "no name");
    EXPECT_EQ (p.getProgramName (5), "no name");

    p.setCurrentProgram (3);
    EXPECT_EQ (p.getCurrentProgram(), 0);

    p.changeProgramName (7, "Glass Keys");
    EXPECT_EQ (p.getProgramName (0), "Glass Keys");

    juce::MemoryBlock state;
    p.getStateInformation (state);
    EXPECT_FALSE (state.toString().contains ("Glass Keys"));

    auto restoredInstance = std::make_unique<BrisfoldAudioProcessor>(); // too large for the stack

    auto& restored = *restoredInstance;
    restored.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    EXPECT_EQ (restored.getProgramName (0), "no name");
}

TEST (Processor, CreatesItsDataFolderAndWorksInIt)
{
    auto firstInstance = std::make_unique<BrisfoldAudioProcessor>(); // too large for the stack
    auto& first = *firstInstance;
    const auto expected = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                              .getChildFile ("Kestrune Data/velmora_key");
    EXPECT_EQ (first.dataFolderPath, expected.getFullPathName());
    EXPECT_TRUE (expected.isDirectory());
    EXPECT_EQ (juce::File::getCurrentWorkingDirectory(), expected);

    // A second instance finds the folder already there.
    auto secondInstance = std::make_unique<BrisfoldAudioProcessor>(); // too large for the stack
    auto& second = *secondInstance;
    EXPECT_EQ (second.dataFolderPath, first.dataFolderPath);
    EXPECT_EQ (juce::File::getCurrentWorkingDirectory(), expected);
}

TEST (Processor, StillWorksWhenTheDataFolderCannotBeCreated)
{
    const auto base = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
    const auto blocker = base.getChildFile ("Kestrune Data");
    const auto wasThere = blocker.exists();
    const auto previousFolder = juce::File::getSpecialLocation (juce::File::tempDirectory);
    previousFolder.setAsCurrentWorkingDirectory();

    // A plain file where the maker's folder should be makes creation fail.
    blocker.deleteRecursively();
    base.createDirectory();
    ASSERT_TRUE (blocker.replaceWithText ("not a folder"));

    {
        auto pInstance = std::make_unique<BrisfoldAudioProcessor>(); // too large for the stack
        auto& p = *pInstance;
        EXPECT_EQ (p.dataFolderPath, base.getFullPathName() + "/Kestrune Data/velmora_key");
        EXPECT_FALSE (juce::File (p.dataFolderPath).exists());
        EXPECT_EQ (juce::File::getCurrentWorkingDirectory(), previousFolder);

        juce::MemoryBlock state;
        p.getStateInformation (state);
        EXPECT_GT (state.getSize(), 9u);

        // The message box arrives through the message loop; without a
        // display it is skipped rather than crashing the host.
        messageloop::runPending();
    }

    blocker.deleteFile();
    if (wasThere)
        blocker.getChildFile ("velmora_key").createDirectory();
}

#include "BrisfoldAudioProcessor.h"

#include "DataFolder.h"
#include "StateSanitiser.h"

BrisfoldAudioProcessor::BrisfoldAudioProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, &undoManager, "velmora_key", createParameterLayout()),
      presetManager (parameters)
{
    setPlayConfigDetails (0, 2, 44100.0, 512);
    createDataFolder();
    programName = "no name";

    for (const auto& info : paramInfos)
        rawParamValues[static_cast<size_t> (info.index)] = parameters.getRawParameterValue (info.id);

    // Last, so the preset list is there before a host or an editor looks.
    presetManager.scanPresetFolder();
}

BrisfoldAudioProcessor::~BrisfoldAudioProcessor() = default;

void BrisfoldAudioProcessor::createDataFolder()
{
    dataFolderPath = DataFolder::pathFor (DataFolder::basePath());
    dataFolder = juce::File (dataFolderPath);

    const auto result = dataFolder.createDirectory();

    if (dataFolder.exists())
        dataFolder.setAsCurrentWorkingDirectory();

    if (result.failed())
        DataFolder::reportCreationFailure (dataFolderPath, result.getErrorMessage());
}

// ------------------------------------------------------------------ identity

const juce::String BrisfoldAudioProcessor::getName() const { return "velmora key"; }
double BrisfoldAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool BrisfoldAudioProcessor::acceptsMidi() const { return true; }
bool BrisfoldAudioProcessor::producesMidi() const { return false; }
bool BrisfoldAudioProcessor::supportsMPE() const { return false; }
bool BrisfoldAudioProcessor::isMidiEffect() const { return false; }

juce::AudioProcessorEditor* BrisfoldAudioProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor (*this);
}

bool BrisfoldAudioProcessor::hasEditor() const { return true; }

// ------------------------------------------------------------------ programs

int BrisfoldAudioProcessor::getNumPrograms() { return 1; }
int BrisfoldAudioProcessor::getCurrentProgram() { return 0; }

void BrisfoldAudioProcessor::setCurrentProgram (int)
{
    updateHostDisplay();
}

const juce::String BrisfoldAudioProcessor::getProgramName (int) { return programName; }

void BrisfoldAudioProcessor::changeProgramName (int, const juce::String& newName)
{
    programName = newName;
}

// ------------------------------------------------------------------ audio

void BrisfoldAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    setPlayConfigDetails (0, 2, sampleRate, samplesPerBlock);
    storedSampleRate = sampleRate;
}

void BrisfoldAudioProcessor::releaseResources()
{
    keyboardState.reset();
}

void BrisfoldAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;
    buffer.clear();
    midi.clear();
}

// ------------------------------------------------------------------ state

void BrisfoldAudioProcessor::getStateInformation (juce::MemoryBlock& destination)
{
    if (auto xml = parameters.copyState().createXml())
        copyXmlToBinary (*xml, destination);
}

void BrisfoldAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // Both happen for every call, also for data that is then refused.
    lastTilt.store (-2.0f);
    blockDelayResetRequested.store (true);

    auto xml = getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr)
        return;

    StateSanitiser::replaceNonFiniteValues (*xml);
    const auto tree = juce::ValueTree::fromXml (*xml);
    parameters.replaceState (tree);

    // The preset manager gets a tree of its own: the one above is now the
    // live state, which may change before the message thread gets to it.
    restoredStateHandOff.deliver (juce::ValueTree::fromXml (*xml));
}

// ------------------------------------------------------------------ buses

bool BrisfoldAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();

   #if JUCE_MAC
    const auto in = layouts.getMainInputChannelSet();
    if (in.isDisabled() || out.isDisabled() || out != juce::AudioChannelSet::stereo())
        return false;
    return in == out;
   #else
    // processBlock always writes two channels, so only a stereo output will do.
    return out == juce::AudioChannelSet::stereo();
   #endif
}

const juce::String BrisfoldAudioProcessor::getInputChannelName (int channelIndex) const
{
    return juce::String (channelIndex + 1);
}

const juce::String BrisfoldAudioProcessor::getOutputChannelName (int channelIndex) const
{
    return juce::String (channelIndex + 1);
}

// ------------------------------------------------------------------ factory

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new BrisfoldAudioProcessor();
}

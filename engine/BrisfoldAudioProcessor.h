#pragma once

#include <JuceHeader.h>

#include <array>
#include <cmath>
#include <atomic>

#include "BlockDelay.h"
#include "DcBlocker.h"
#include "Flanger.h"
#include "HeldKeys.h"
#include "OnePoleFilter.h"
#include "PitchShifter.h"
#include "StateSnapshot.h"
#include "StereoRoomReverb.h"
#include "VoiceBank.h"
#include "ParamInfo.h"
#include "presets/PresetManager.h"
#include "presets/RestoredStateHandOff.h"

// One plug-in instance: parameters with their undo history, the on-screen
// keyboard's MIDI state, the synthesiser and the whole effect state.
class BrisfoldAudioProcessor : public juce::AudioProcessor
{
public:
    BrisfoldAudioProcessor();
    ~BrisfoldAudioProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;

    // Stops every note at once, without its release, and clears what the
    // tilt filters remember; the delay and reverb are cleared by
    // prepareToPlay. For a host that restarts processing and wants nothing
    // of what played before (LV2's activate). Not the audio thread.
    void forgetWhatPlayed();

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool supportsMPE() const override;
    bool isMidiEffect() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destination) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    const juce::String getInputChannelName (int channelIndex) const override;
    const juce::String getOutputChannelName (int channelIndex) const override;

    juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    // ------------------------------------------------------------------ state
    juce::String dataFolderPath;
    juce::File dataFolder;
    juce::String programName;
    juce::AudioProcessorValueTreeState parameters;
    kestrune::PresetManager presetManager;
    juce::UndoManager undoManager;
    std::array<std::atomic<float>*, numParams> rawParamValues {};
    juce::MidiKeyboardState keyboardState;

    // ------------------------------------------------------------ effect state
    bool octaverOn = false;
    bool delayOn = false;
    bool flangerPre = false;
    bool flangerOn = false;
    BlockDelay blockDelay;
    float octaveFactor = 2.0f;
    PitchShifter pitchShifter;
    juce::AudioBuffer<float> octaverBuffer;
    double hostBpm = 120.0;
    double storedSampleRate = 48000.0;
    Flanger flanger;
    std::array<OnePoleFilter, 2> tiltLowpass;
    std::array<OnePoleFilter, 2> tiltHighpass;
    // The tilt value the tilt filters were last computed for; -2 lies outside
    // the parameter's range, so the next block recomputes them.
    std::atomic<float> lastTilt { -2.0f };
    // A state restore asks for the recorded blocks to be cleared; the audio
    // thread does it at the start of its next block.
    std::atomic<bool> blockDelayResetRequested { false };
    std::array<DcBlocker, 2> reverbInputDc;
    std::array<DcBlocker, 2> synthDc;
    StereoRoomReverb reverb;

    VoiceBank synth;
    int numVoices = 8;

    juce::SmoothedValue<float> polyphonyGain { 1.0f };
    int heldNoteCount = 0;   // the number of keys in heldKeys
    HeldKeys heldKeys;

    // A mod-wheel (controller 1) event sets "vibrato"; other events are
    // ignored. The last one of a block wins; applyModWheel passes it on.
    void handleModWheel (const juce::MidiMessageMetadata& event);
    void applyModWheel();

private:
    void createDataFolder();
    juce::ValueTree copyStateOnThisThread();

    // A host can set a parameter to a value that is not a number (the
    // framework's range passes it through); it plays as the default instead
    // of turning the whole output into NaN.
    float param (int index) const noexcept
    {
        const float value = rawParamValues[static_cast<size_t> (index)]->load (std::memory_order_relaxed);
        return std::isnan (value) ? static_cast<float> (paramInfos[index].defaultValue) : value;
    }

    void addVoices();
    void prepareWorkBuffers (int maximumBlockSize);
    void prepareFlanger (double sampleRate);
    void updateHostTempo();
    void updateVoiceParameters();
    void applyPolyphonyGain (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi, int numSamples);
    void applyPolyphonyGainBetween (juce::AudioBuffer<float>& buffer, int start, int end, float scale) noexcept;
    void countHeldNote (const juce::MidiMessageMetadata& event);
    void followHeldKeys();
    void resetKeyboard();
    void applySoftClip (juce::AudioBuffer<float>& buffer);
    static void markNotClear (juce::AudioBuffer<float>& buffer) noexcept;
    void updateBlockDelay();
    void updateTiltEqualiser();
    void updateFlanger();
    void processEffectChunk (juce::AudioBuffer<float>& buffer, int start, int numSamples);
    void processOctaver (int numSamples);
    void processFlanger (int numSamples);
    void processDelayAndTilt (int numSamples);
    void applyTiltEqualiser (int numSamples);
    static void applyDcBlockers (std::array<DcBlocker, 2>& blockers, float* left, float* right, int numSamples) noexcept;
    void mixDryWet (juce::AudioBuffer<float>& buffer, int start, int numSamples);
    void processReverb (juce::AudioBuffer<float>& buffer, int start, int numSamples);

    // Work buffers for the effect chain, sized when preparing. A host block
    // longer than announced runs through the chain in pieces of this size,
    // so the audio thread never allocates.
    int effectChunkSize = 0;
    juce::AudioBuffer<float> wetBuffer;
    juce::AudioBuffer<float> octaverInput;
    juce::RangedAudioParameter* vibratoParameter = nullptr;
    int modWheelValue = -1;   // the block's last mod-wheel value, -1 for none

    // Saves on host threads copy from here rather than from the live state.
    StateSnapshot stateSnapshot { parameters };

    // Declared last, so it is gone before the preset manager it feeds.
    kestrune::RestoredStateHandOff restoredStateHandOff { presetManager };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BrisfoldAudioProcessor)
};

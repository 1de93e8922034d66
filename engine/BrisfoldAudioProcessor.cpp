#include "BrisfoldAudioProcessor.h"

#include "DataFolder.h"
#include "SafeXml.h"
#include "Silence.h"
#include "editor/LumiskAudioProcessorEditor.h"
#include "StateSanitiser.h"
#include "SynthSound.h"
#include "SynthVoice.h"

#include <cmath>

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

    addVoices();
    vibratoParameter = parameters.getParameter ("vibrato");

    // Some hosts process before they prepare: the work buffers and the
    // flanger are made ready for the rate and block size set above.
    prepareWorkBuffers (getBlockSize());
    prepareFlanger (getSampleRate());

    // Last, so the preset list is there before a host or an editor looks.
    presetManager.scanPresetFolder();
}

void BrisfoldAudioProcessor::addVoices()
{
    synth.addSound (new SynthSound());
    for (int i = 0; i < numVoices; ++i)
        synth.addVoice (new SynthVoice());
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
    return new LumiskAudioProcessorEditor (*this);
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
    resetKeyboard();
    setLatencySamples (0);

    synth.setCurrentPlaybackSampleRate (sampleRate);
    synth.setNoteStealingEnabled (true);
    storedSampleRate = sampleRate;

    // The tilt coefficients depend on the rate: the next block works them
    // out anew even when the knob has not moved.
    lastTilt.store (-2.0f);

    for (auto* blocker : { &synthDc[0], &synthDc[1], &reverbInputDc[0], &reverbInputDc[1] })
        blocker->prepare (sampleRate);

    prepareWorkBuffers (samplesPerBlock);
    pitchShifter.prepare (static_cast<float> (sampleRate));
    prepareFlanger (sampleRate);

    {
        // The room reverbs take their rate from values shared by every
        // instance in the process.
        const std::lock_guard<std::recursive_mutex> guard (StereoRoomReverb::setupLock());
        reverb.prepare (static_cast<float> (storedSampleRate));
        reverb.setParameters (1.0f, 1.0f, 40.0f, 0.5f);
    }

    blockDelay.reset (static_cast<float> (storedSampleRate));

    for (int i = 0; i < synth.getNumVoices(); ++i)
        if (auto* voice = dynamic_cast<SynthVoice*> (synth.getVoice (i)))
            voice->prepare (sampleRate);

    polyphonyGain.reset (sampleRate, 0.01);
}

void BrisfoldAudioProcessor::prepareWorkBuffers (int maximumBlockSize)
{
    effectChunkSize = std::max (maximumBlockSize, 1);

    if (octaverBuffer.getNumChannels() != 1 || octaverBuffer.getNumSamples() != effectChunkSize)
        octaverBuffer.setSize (1, effectChunkSize);
    octaverInput.setSize (1, effectChunkSize);
    wetBuffer.setSize (2, effectChunkSize);
}

void BrisfoldAudioProcessor::prepareFlanger (double sampleRate)
{
    flanger.prepare (sampleRate, effectChunkSize);
    flanger.setCentreDelay (2.23f);
    flanger.setDepth (0.11f);
}

void BrisfoldAudioProcessor::releaseResources()
{
    resetKeyboard();
    blockDelay.reset (static_cast<float> (storedSampleRate));
}

void BrisfoldAudioProcessor::forgetWhatPlayed()
{
    for (int i = 0; i < synth.getNumVoices(); ++i)
        if (auto* voice = dynamic_cast<SynthVoice*> (synth.getVoice (i)))
            voice->silence();

    for (auto* filter : { &tiltLowpass[0], &tiltLowpass[1], &tiltHighpass[0], &tiltHighpass[1] })
        filter->state = 0.0;
}

void BrisfoldAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;
    const int numSamples = buffer.getNumSamples();

    // Where that is every channel of the buffer, clearing it whole also
    // marks it clear, so that an idle block can skip the gain and the clip.
    if (getTotalNumInputChannels() == 0 && buffer.getNumChannels() == getTotalNumOutputChannels())
        buffer.clear();
    else
        for (auto channel = getTotalNumInputChannels(); channel < getTotalNumOutputChannels(); ++channel)
            buffer.clear (channel, 0, numSamples);

    // A state restore on another thread only asks; the reset happens here,
    // before anything else touches the delay.
    if (blockDelayResetRequested.exchange (false))
        blockDelay.reset (static_cast<float> (storedSampleRate));

    updateHostTempo();
    updateVoiceParameters();

    keyboardState.processNextMidiBuffer (midi, 0, numSamples, true);
    synth.renderNextBlock (buffer, midi, 0, numSamples);

    applyPolyphonyGain (buffer, midi, numSamples);
    for (const auto event : midi)
        handleModWheel (event);
    applyModWheel();
    midi.clear();

    // A buffer nothing was written into holds +0, which the clip leaves as it is.
    if (buffer.hasBeenCleared())
        markNotClear (buffer);
    else
        applySoftClip (buffer);
    updateBlockDelay();
    updateTiltEqualiser();

    octaveFactor = param (ParamIndex::up) > 0.0f ? 2.0f : 0.5f;
    octaverOn = param (ParamIndex::bp1) >= 0.5f;
    delayOn = param (ParamIndex::bp2) >= 0.5f;
    flangerOn = param (ParamIndex::bp3) >= 0.5f;
    flangerPre = param (ParamIndex::pre) >= 0.5f;

    if (flangerOn)
        updateFlanger();

    reverb.mix = param (ParamIndex::reverb) * 0.9f;

    for (int start = 0; start < numSamples; start += effectChunkSize)
        processEffectChunk (buffer, start, std::min (effectChunkSize, numSamples - start));
}

void BrisfoldAudioProcessor::updateHostTempo()
{
    auto* host = getPlayHead();
    const auto position = host != nullptr ? host->getPosition() : juce::Optional<juce::AudioPlayHead::PositionInfo>();

    if (! position.hasValue())
        hostBpm = 120.0;
    else if (const auto bpm = position->getBpm())
        hostBpm = *bpm;
}

void BrisfoldAudioProcessor::updateVoiceParameters()
{
    for (int i = 0; i < synth.getNumVoices(); ++i)
    {
        if (auto* voice = dynamic_cast<SynthVoice*> (synth.getVoice (i)))
        {
            voice->setEnvelope (param (ParamIndex::attack), param (ParamIndex::decay),
                                param (ParamIndex::sustain), param (ParamIndex::release));
            voice->setTimbre (param (ParamIndex::timbre), param (ParamIndex::envmod));
            voice->setNoise (param (ParamIndex::noise));
            voice->setVibrato (param (ParamIndex::vibrato));
            voice->setModulatorPitch (param (ParamIndex::pitch));
            voice->setWaveShaping (param (ParamIndex::ws) > 0.5f);
        }
    }
}

void BrisfoldAudioProcessor::applyPolyphonyGain (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi, int numSamples)
{
    // The gain glides from the very sample a key goes down or comes up, one
    // smoother step per sample, so that the glide and the level it reaches
    // are the same whatever size of block the host plays in.
    const float scale = param (ParamIndex::volume) * 0.5f;
    int done = 0;

    for (const auto event : midi)
    {
        if (event.samplePosition < 0 || event.samplePosition >= numSamples)
            continue;

        applyPolyphonyGainBetween (buffer, done, event.samplePosition, scale);
        done = event.samplePosition;
        countHeldNote (event);
    }

    applyPolyphonyGainBetween (buffer, done, numSamples, scale);
}

void BrisfoldAudioProcessor::applyPolyphonyGainBetween (juce::AudioBuffer<float>& buffer, int start, int end, float scale) noexcept
{
    if (end <= start)
        return;

    // A buffer nothing was written into stays as it is; the smoother still
    // moves on, as time does.
    if (buffer.hasBeenCleared())
    {
        polyphonyGain.skip (end - start);
        return;
    }

    if (! polyphonyGain.isSmoothing())
    {
        buffer.applyGain (start, end - start, polyphonyGain.getTargetValue() * scale);
        return;
    }

    auto* const* channels = buffer.getArrayOfWritePointers();
    for (int i = start; i < end; ++i)
    {
        const float gain = polyphonyGain.getNextValue() * scale;
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            channels[channel][i] *= gain;
    }
}

void BrisfoldAudioProcessor::countHeldNote (const juce::MidiMessageMetadata& event)
{
    if (event.numBytes < 3)
        return;

    const auto status = event.data[0] & 0xf0;
    const auto channel = event.data[0] & 0x0f;
    const auto note = event.data[1];
    bool changed = false;

    if (status == 0x90 && event.data[2] > 0)
        changed = heldKeys.press (channel, note);
    else if (status == 0x80 || status == 0x90)
        changed = heldKeys.release (channel, note);
    else if (status == 0xb0 && (note == 120 || note == 123))   // all sound off, all notes off
        changed = heldKeys.releaseChannel (channel);

    if (changed)
        followHeldKeys();
}

void BrisfoldAudioProcessor::followHeldKeys()
{
    heldNoteCount = heldKeys.count();
    polyphonyGain.setTargetValue (heldNoteCount < 1 ? 1.0f : 1.0f / static_cast<float> (heldNoteCount));
}

void BrisfoldAudioProcessor::resetKeyboard()
{
    // The keyboard state forgets its notes without sending note-offs, so
    // the keys it held are let go here as well.
    keyboardState.reset();
    heldKeys.releaseAll();
    followHeldKeys();
}

void BrisfoldAudioProcessor::handleModWheel (const juce::MidiMessageMetadata& event)
{
    if (event.numBytes >= 3 && (event.data[0] & 0xf0) == 0xb0 && event.data[1] == 1)
        modWheelValue = event.data[2];
}

void BrisfoldAudioProcessor::applyModWheel()
{
    if (modWheelValue < 0)
        return;

    // Telling the host takes the parameter's listener lock: once a block,
    // and only for a new value, keeps the audio thread from waiting on it.
    const float value = static_cast<float> (modWheelValue) / 127.0f;
    modWheelValue = -1;

    if (value != vibratoParameter->getValue())
        vibratoParameter->setValueNotifyingHost (value);
}

void BrisfoldAudioProcessor::applySoftClip (juce::AudioBuffer<float>& buffer)
{
    // 1.1 x - 0.1 x^11 meets 1 with zero slope at x = 1.
    for (int channel = 0; channel < 2; ++channel)
    {
        auto* samples = buffer.getWritePointer (channel);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const float x = juce::jlimit (-1.0f, 1.0f, samples[i]);
            const float x2 = x * x;
            const float x4 = x2 * x2;
            samples[i] = 1.1f * x - 0.1f * ((x4 * x4) * (x2 * x));
        }
    }
}

void BrisfoldAudioProcessor::markNotClear (juce::AudioBuffer<float>& buffer) noexcept
{
    // Asking for write access is what marks a buffer as holding samples.
    if (buffer.getNumChannels() > 0)
        buffer.getWritePointer (0);
}

void BrisfoldAudioProcessor::updateBlockDelay()
{
    const auto sr = static_cast<float> (getSampleRate());
    const float time = param (ParamIndex::time);

    float length = time / 1000.0f * sr;
    if (param (ParamIndex::sync) > 0.5f)
    {
        char label[8];
        const auto index = std::floor ((time - 160.0f) / 2820.0f * 10.0f);
        const double wholeNotes = tempoDivision (index, label);
        length = static_cast<float> (static_cast<double> (sr) * (wholeNotes * (240.0 / hostBpm)));
    }
    blockDelay.setLength (length);

    const double fm = param (ParamIndex::fmit);
    const double m = fm / 1400.0;
    const double s = blockDelay.getSampleRate();

    blockDelay.setReverse (param (ParamIndex::rev) >= 0.5f);
    blockDelay.setFeedback (param (ParamIndex::fdbk) * 0.9f);
    blockDelay.setRampSamples (param (ParamIndex::envms) / 1000.0f * sr);
    blockDelay.setAmplitudeModulation (static_cast<int> (std::lrint (param (ParamIndex::squeezeit))));
    blockDelay.setFrequencyModulation (static_cast<float> (fm), m * (s / 44100.0 * 1e-4) + (1.0 - m) * (5e-4 * s / 44100.0));
}

void BrisfoldAudioProcessor::updateTiltEqualiser()
{
    const float tilt = param (ParamIndex::tilt);
    float last = lastTilt.load();

    // A value that is not a number once reached the filters must not keep
    // the chain silent for good: their states start again from rest, and
    // a marker that is not a number asks for new coefficients.
    for (auto* filter : { &tiltLowpass[0], &tiltLowpass[1], &tiltHighpass[0], &tiltHighpass[1] })
        if (! std::isfinite (filter->state))
            filter->state = 0.0;

    if (std::isfinite (last) && std::abs (last - tilt) <= 0.001f)
        return;

    // Should a state restore mark the filters again meanwhile, the marker
    // stays and the next block recomputes once more.
    lastTilt.compare_exchange_strong (last, tilt);

    const double inv = 1.0 / getSampleRate();
    const double highPassCorner = tilt >= 0.0f ? (400.0 * tilt + 20.0) * inv : 20.0 * inv;
    const double lowPassCorner = tilt >= 0.0f ? 10000.0 * inv : (9600.0 * tilt + 10000.0) * inv;
    constexpr double twoPi = juce::MathConstants<double>::twoPi;

    for (auto& f : tiltLowpass)
        f.setPole (std::exp (-twoPi * lowPassCorner));
    for (auto& f : tiltHighpass)
        f.setPole (std::exp (-twoPi * highPassCorner));
}

void BrisfoldAudioProcessor::updateFlanger()
{
    const float f = param (ParamIndex::flangerit);
    flanger.setRate (param (ParamIndex::rate));
    flanger.setFeedback ((std::abs (f) * 0.2f + 1.0f) * (f > 0.0f ? -0.62f : 0.62f));
    flanger.setMix (std::abs (f));
}

void BrisfoldAudioProcessor::processEffectChunk (juce::AudioBuffer<float>& buffer, int start, int numSamples)
{
    applyDcBlockers (synthDc, buffer.getWritePointer (0, start), buffer.getWritePointer (1, start), numSamples);
    for (int channel = 0; channel < 2; ++channel)
        wetBuffer.copyFrom (channel, 0, buffer, channel, start, numSamples);

    if (octaverOn)
        processOctaver (numSamples);
    if (flangerOn && flangerPre)
        processFlanger (numSamples);

    processDelayAndTilt (numSamples);

    if (flangerOn && ! flangerPre)
        processFlanger (numSamples);

    mixDryWet (buffer, start, numSamples);
    processReverb (buffer, start, numSamples);
}

void BrisfoldAudioProcessor::processOctaver (int numSamples)
{
    auto* left = wetBuffer.getWritePointer (0);
    auto* right = wetBuffer.getWritePointer (1);
    auto* mono = octaverInput.getWritePointer (0);

    for (int i = 0; i < numSamples; ++i)
    {
        // The mono sum clamped to [-1, 1].
        const float v = (left[i] + right[i]) * 0.5f;
        mono[i] = (std::abs (v + 1.0f) - std::abs (v - 1.0f)) * 0.5f;
    }

    octaverBuffer.clear();
    pitchShifter.process (octaveFactor, numSamples, mono, octaverBuffer.getWritePointer (0));

    const float mix = param (ParamIndex::octave);
    const float boost = octaveFactor > 1.0f ? 1.2f : 1.0f;
    const auto* shifted = octaverBuffer.getReadPointer (0);

    wetBuffer.applyGain (0, numSamples, 1.0f - mix);
    for (int i = 0; i < numSamples; ++i)
    {
        const float s = shifted[i] * mix * boost;
        left[i] += s;
        right[i] += s;
    }
}

void BrisfoldAudioProcessor::processFlanger (int numSamples)
{
    flanger.process (wetBuffer.getWritePointer (0), wetBuffer.getWritePointer (1), numSamples);
}

void BrisfoldAudioProcessor::processDelayAndTilt (int numSamples)
{
    auto* left = wetBuffer.getWritePointer (0);
    auto* right = wetBuffer.getWritePointer (1);
    const float mix = param (ParamIndex::revmix);

    for (int i = 0; i < numSamples; ++i)
    {
        // The delay runs also when switched off, so it always holds recent material.
        const auto delayed = blockDelay.processSample (left[i], right[i]);
        if (delayOn)
        {
            left[i] = left[i] * (1.0f - mix) + delayed.left * mix;
            right[i] = right[i] * (1.0f - mix) + delayed.right * mix;
        }
    }

    // Nothing of the tilt equaliser's output reaches the delay, so it can
    // follow over the whole chunk.
    applyTiltEqualiser (numSamples);
}

void BrisfoldAudioProcessor::applyTiltEqualiser (int numSamples)
{
    auto* left = wetBuffer.getWritePointer (0);
    auto* right = wetBuffer.getWritePointer (1);

    // Silence through filters at rest comes out as +0 and leaves them at rest.
    const bool atRest = isPositiveZero (tiltLowpass[0].state) && isPositiveZero (tiltLowpass[1].state)
                     && isPositiveZero (tiltHighpass[0].state) && isPositiveZero (tiltHighpass[1].state);
    if (atRest && isSilent (left, numSamples) && isSilent (right, numSamples))
    {
        std::fill (left, left + numSamples, 0.0f);
        std::fill (right, right + numSamples, 0.0f);
        return;
    }

    // Local copies keep the filter states in registers instead of memory
    // that the sample writes might alias; both channels in one loop let
    // their recursions overlap.
    auto lowL = tiltLowpass[0], lowR = tiltLowpass[1];
    auto highL = tiltHighpass[0], highR = tiltHighpass[1];

    for (int i = 0; i < numSamples; ++i)
    {
        const auto l = static_cast<float> (lowL.processLowpass (left[i]));
        const auto r = static_cast<float> (lowR.processLowpass (right[i]));
        left[i] = static_cast<float> (highL.processHighpass (l));
        right[i] = static_cast<float> (highR.processHighpass (r));
    }

    tiltLowpass = { lowL, lowR };
    tiltHighpass = { highL, highR };
}

void BrisfoldAudioProcessor::applyDcBlockers (std::array<DcBlocker, 2>& blockers, float* left, float* right, int numSamples) noexcept
{
    // Silence into blockers at rest comes out as +0; they keep only the sign
    // of the last zero they saw.
    if (isPositiveZero (blockers[0].y1) && isPositiveZero (blockers[1].y1) && blockers[0].x1 == 0.0f
        && blockers[1].x1 == 0.0f && numSamples > 0 && isSilent (left, numSamples) && isSilent (right, numSamples))
    {
        blockers[0].x1 = left[numSamples - 1];
        blockers[1].x1 = right[numSamples - 1];
        std::fill (left, left + numSamples, 0.0f);
        std::fill (right, right + numSamples, 0.0f);
        return;
    }

    // As for the tilt equaliser: states in registers, channels overlapped.
    auto l = blockers[0], r = blockers[1];
    for (int i = 0; i < numSamples; ++i)
    {
        left[i] = l.process (left[i]);
        right[i] = r.process (right[i]);
    }
    blockers = { l, r };
}

void BrisfoldAudioProcessor::mixDryWet (juce::AudioBuffer<float>& buffer, int start, int numSamples)
{
    const float d = param (ParamIndex::drywet);
    buffer.applyGain (start, numSamples, 1.0f - d);
    for (int channel = 0; channel < 2; ++channel)
        buffer.addFrom (channel, start, wetBuffer, channel, 0, numSamples, d);
}

void BrisfoldAudioProcessor::processReverb (juce::AudioBuffer<float>& buffer, int start, int numSamples)
{
    auto* left = buffer.getWritePointer (0, start);
    auto* right = buffer.getWritePointer (1, start);

    // The blockers see only their own input, so they can run ahead of the
    // reverb over the whole chunk.
    applyDcBlockers (reverbInputDc, left, right, numSamples);

    // A resting reverb given +0 gives +0 and only counts the samples.
    if (reverb.canSkipSilence() && isPositiveZero (left, numSamples) && isPositiveZero (right, numSamples))
    {
        reverb.skipSilence (numSamples);
        return;
    }

    for (int i = 0; i < numSamples; ++i)
        reverb.processSample (left[i], right[i]);
}

// ------------------------------------------------------------------ state

juce::ValueTree BrisfoldAudioProcessor::copyStateOnThisThread()
{
    // Off the message thread the live state is left alone: see StateSnapshot.
    const auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    if (messageManager == nullptr || messageManager->isThisTheMessageThread())
        return parameters.copyState();

    return stateSnapshot.copy();
}

void BrisfoldAudioProcessor::getStateInformation (juce::MemoryBlock& destination)
{
    if (auto xml = copyStateOnThisThread().createXml())
        copyXmlToBinary (*xml, destination);
}

void BrisfoldAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // Both happen for every call, also for data that is then refused.
    lastTilt.store (-2.0f);
    blockDelayResetRequested.store (true);

    auto xml = SafeXml::parseStateBlock (data, sizeInBytes);
    if (xml == nullptr)
        return;

    StateSanitiser::replaceNonFiniteValues (*xml);
    parameters.replaceState (juce::ValueTree::fromXml (*xml));

    // The preset manager gets the state as it was put in place (every
    // parameter present, values within their ranges), as a copy of its own:
    // the live state may change before the message thread gets to it.
    restoredStateHandOff.deliver (copyStateOnThisThread());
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

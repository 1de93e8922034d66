/*
 * Loads one VST3 plug-in from a bundle and renders MIDI through it offline, block by block, under
 * a fixed 4/4 play head whose tempo the caller can set. The constructor leaves instance null with
 * errorText set on failure, and every method checks for that. The first render prepares the
 * plug-in, and the destructor releases it only if that happened. The free functions supply render
 * input and store its output: a MIDI file merged into one sequence in seconds, a built-in four-bar
 * phrase, and a 24-bit WAV writer.
 */
#include "PluginHost.h"

#include "engine/ParamInfo.h"

PluginHost::PluginHost (const juce::File& bundle, double sampleRate, int blockSize)
    : rate (sampleRate), block (blockSize)
{
    // getPosition divides the sample position by this rate to report the time in seconds.
    playHead.sampleRate = sampleRate;
    // The manager can create instances only of formats registered with it.
    formats.addFormat (new juce::VST3PluginFormat());

    juce::OwnedArray<juce::PluginDescription> found;
    juce::VST3PluginFormat vst3;
    vst3.findAllTypesForFile (found, bundle.getFullPathName());

    if (found.isEmpty())
    {
        errorText = "No VST3 plug-in found in " + bundle.getFullPathName();
        return;
    }

    // Only the first plug-in in the bundle is loaded; a failure leaves instance null and the
    // reason in errorText.
    instance = formats.createPluginInstance (*found[0], sampleRate, blockSize, errorText);
    if (instance == nullptr)
        return;

    // The plug-in asks the play head for tempo and position during processBlock.
    instance->setPlayHead (&playHead);
    instance->enableAllBuses();
}

PluginHost::~PluginHost()
{
    // releaseResources is called only to pair with the prepareToPlay made by render.
    if (instance != nullptr && prepared)
        instance->releaseResources();
}

juce::AudioProcessorParameter* PluginHost::findParameter (const juce::String& idOrIndex) const
{
    if (instance == nullptr)
        return nullptr;

    const auto& params = instance->getParameters();

    // An all-digit string is a host index ("3" gives params[3]); an index outside the list gives
    // nullptr.
    if (idOrIndex.containsOnly ("0123456789"))
    {
        const int index = idOrIndex.getIntValue();
        return juce::isPositiveAndBelow (index, params.size()) ? params[index] : nullptr;
    }

    // A VST3 host sees only numeric parameter ids; the plug-in's identifiers
    // map to host indexes through its parameter table.
    const int row = findParamIndex (idOrIndex.toRawUTF8());
    // Rejects a negative row as well as one beyond the host's parameter list.
    if (juce::isPositiveAndBelow (row, params.size()))
        return params[row];

    return nullptr;
}

bool PluginHost::setParameterFromText (const juce::String& idOrIndex, const juce::String& value)
{
    auto* p = findParameter (idOrIndex);
    if (p == nullptr)
        return false;

    // The parameter parses the text into its normalised value, so "500" for "time" is read the way
    // the parameter reads it.
    p->setValueNotifyingHost (p->getValueForText (value));
    return true;
}

juce::MemoryBlock PluginHost::saveState()
{
    juce::MemoryBlock state;
    if (instance != nullptr)
        instance->getStateInformation (state);
    return state;
}

bool PluginHost::restoreState (const juce::MemoryBlock& state)
{
    // An empty block is refused and leaves the plug-in's state unchanged.
    if (instance == nullptr || state.isEmpty())
        return false;

    // A VST3 host keeps the plug-in's own block as the component state
    // inside an XML of its own; both are framework XML blocks, told apart by
    // the root element.
    const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), static_cast<int> (state.getSize()));
    // Anything that is not XML, or has another root, is treated as the plug-in's own block and
    // wrapped base64 under IComponent, the way the VST3 host state holds it.
    if (xml == nullptr || ! xml->hasTagName ("VST3PluginState"))
    {
        juce::XmlElement hostState ("VST3PluginState");
        hostState.createNewChildElement ("IComponent")->addTextElement (state.toBase64Encoding());
        juce::MemoryBlock wrapped;
        juce::AudioProcessor::copyXmlToBinary (hostState, wrapped);
        instance->setStateInformation (wrapped.getData(), static_cast<int> (wrapped.getSize()));
        return true;
    }

    instance->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    return true;
}

juce::Optional<juce::AudioPlayHead::PositionInfo> PluginHost::SimplePlayHead::getPosition() const
{
    // Always reports playing in 4/4; only tempo and position change between calls.
    PositionInfo info;
    info.setBpm (bpm);
    info.setTimeInSamples (samplePosition);
    // At 48000 Hz, position 24000 gives 0.5 s.
    info.setTimeInSeconds (static_cast<double> (samplePosition) / sampleRate);
    info.setIsPlaying (true);
    info.setTimeSignature (juce::AudioPlayHead::TimeSignature { 4, 4 });
    return info;
}

double PluginHost::render (const juce::MidiMessageSequence& midi, juce::AudioBuffer<float>& out)
{
    if (instance == nullptr)
        return 0.0;

    // Prepared once on the first render; later renders reuse that preparation.
    if (! prepared)
    {
        instance->setRateAndBufferSizeDetails (rate, block);
        instance->prepareToPlay (rate, block);
        prepared = true;
    }

    // At least two channels, so a mono plug-in still gives a stereo buffer a second source
    // channel.
    const int channels = juce::jmax (2, instance->getTotalNumOutputChannels());
    juce::AudioBuffer<float> work (channels, block);
    juce::MidiBuffer events;
    double secondsInside = 0.0;
    // Restarts at the first event, so each render plays the sequence from its beginning.
    int nextEvent = 0;

    for (int start = 0; start < out.getNumSamples(); start += block)
    {
        // The last block may be short: 1000 samples with block 512 give 512, then 488.
        const int n = juce::jmin (block, out.getNumSamples() - start);
        collectBlockEvents (midi, nextEvent, start, n, rate, events);

        // Keeps the existing allocation; only the final short block shrinks it.
        work.setSize (channels, n, false, false, true);
        work.clear();
        playHead.samplePosition = start;

        const auto t0 = juce::Time::getHighResolutionTicks();
        instance->processBlock (work, events);
        // Only the time spent inside processBlock is counted, not event collection or copying.
        secondsInside += juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - t0);

        // An output channel beyond the plug-in's last one copies that last channel.
        for (int ch = 0; ch < out.getNumChannels(); ++ch)
            out.copyFrom (ch, start, work, juce::jmin (ch, channels - 1), 0, n);
    }

    return secondsInside;
}

bool writeWav24 (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate)
{
    // Deleted first because the output stream would otherwise write into the existing file instead
    // of starting a new one.
    file.deleteFile();
    auto stream = std::unique_ptr<juce::FileOutputStream> (file.createOutputStream());
    if (stream == nullptr || stream->failedToOpen())
        return false;

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), sampleRate, static_cast<unsigned int> (audio.getNumChannels()), 24, {}, 0));
    if (writer == nullptr)
        return false;

    stream.release(); // the writer owns the stream now
    return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

bool loadMidiFile (const juce::File& file, juce::MidiMessageSequence& sequence)
{
    juce::FileInputStream in (file);
    juce::MidiFile midiFile;
    if (! in.openedOk() || ! midiFile.readFrom (in))
        return false;

    // Converts ticks to seconds using the file's own tempo events before the tracks are merged.
    midiFile.convertTimestampTicksToSeconds();
    sequence.clear();
    for (int t = 0; t < midiFile.getNumTracks(); ++t)
        sequence.addSequence (*midiFile.getTrack (t), 0.0);
    // Links each note-on to its note-off after the merge.
    sequence.updateMatchedPairs();
    return true;
}

juce::MidiMessageSequence builtInPhrase()
{
    juce::MidiMessageSequence seq;
    const double beat = 0.5; // 120 BPM

    auto note = [&seq] (int key, double start, double length, int velocity) {
        seq.addEvent (juce::MidiMessage::noteOn (1, key, static_cast<juce::uint8> (velocity)), start);
        seq.addEvent (juce::MidiMessage::noteOff (1, key), start + length);
    };

    // Four bars of chords: Am7, Fmaj7, Cmaj7, G6.
    const int chords[4][4] = { { 57, 60, 64, 67 }, { 53, 57, 60, 64 }, { 48, 55, 59, 64 }, { 55, 59, 62, 64 } };
    for (int bar = 0; bar < 4; ++bar)
        for (int key : chords[bar])
            note (key, bar * 4 * beat, 4 * beat - 0.05, 70);

    // A melody on top.
    const int melody[] = { 76, 74, 72, 71, 72, 74, 76, 79, 77, 76, 74, 72, 74, 71, 72, 74 };
    for (int i = 0; i < 16; ++i)
        note (melody[i], i * beat, beat * 0.9, 90 + (i % 4) * 8);

    // A mod-wheel swell over the last two bars.
    for (int step = 0; step <= 16; ++step)
        seq.addEvent (juce::MidiMessage::controllerEvent (1, 1, step * 127 / 16), 8 * beat + step * beat * 0.5);
    // Returns the wheel to 0 at 8 s, the same time as the swell's last step.
    seq.addEvent (juce::MidiMessage::controllerEvent (1, 1, 0), 16 * beat);

    seq.sort();
    seq.updateMatchedPairs();
    return seq;
}

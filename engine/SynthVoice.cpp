#include "SynthVoice.h"

#include "NoiseSequence.h"
#include "WaveFolder.h"

#include <cmath>
#include <cstring>


bool SynthVoice::canPlaySound (juce::SynthesiserSound* sound)
{
    return sound != nullptr;
}

void SynthVoice::prepare (double newSampleRate)
{
    const auto sr = static_cast<float> (newSampleRate);
    sampleRate = sr;

    carrier.prepare (sr);
    modulator.prepare (sr);
    envelope.setSampleRate (sr);
    lfo.prepare (sr);

    foldPreFilter.setCutoff (2500.0, newSampleRate);
    noiseFilter.setCutoff (5500.0, newSampleRate);

    outputHighPass1.reset();
    outputHighPass2.reset();
    folderHighPass.reset();
    outputHighPass1.setCutoff (newSampleRate, 35.0f);
    outputHighPass2.setCutoff (newSampleRate, 25.0f);
    folderHighPass.setCutoff (newSampleRate, 40.0f);

    foldMix.reset (newSampleRate, 0.05);

    setCurrentPlaybackSampleRate (newSampleRate);
}

// ------------------------------------------------------------------ settings

void SynthVoice::setEnvelope (float attack, float decay, float sustain, float release) noexcept
{
    envelope.attack = attack + 0.0014f;
    envelope.decay = decay + 0.0014f;
    envelope.sustain = sustain < 0.001f ? 0.0f : sustain;
    envelope.release = release;
    envelope.recalculate();
}

void SynthVoice::setTimbre (float timbre, float envelopeModulationAmount) noexcept
{
    timbreSquared = timbre * timbre;
    envelopeModulation = envelopeModulationAmount;
}

void SynthVoice::setNoise (float noiseValue) noexcept
{
    noiseAmount = noiseValue * 0.25f * noiseValue;
}

void SynthVoice::setVibrato (float vibrato) noexcept
{
    vibratoDepth = vibrato * vibrato;
}

void SynthVoice::setModulatorPitch (float semitones) noexcept
{
    // Some steps of the "ratio" control are retuned to sweeter intervals; the
    // two largest downward fifths also move the whole voice down a fourth.
    struct Retune { float step; double semitones; int transpose; };
    static constexpr Retune retunes[] = {
        { 8.0f, 7.01955, 0 },   { -8.0f, -7.01955, -5 }, { 20.0f, 19.0, 0 },    { -20.0f, -19.0, -5 },
        { -4.0f, -4.98, 0 },    { -16.0f, -16.9, 0 },    { 16.0f, 15.86, 0 },   { 4.0f, 3.95, 0 },
    };

    // The ratio takes a power; the processor sets it on every block.
    if (hasModulatorPitch && std::memcmp (&semitones, &modulatorPitch, sizeof (float)) == 0)
        return;
    hasModulatorPitch = true;
    modulatorPitch = semitones;

    double adjusted = static_cast<double> (semitones);
    transpose = 0;

    for (const auto& r : retunes)
    {
        if (semitones == r.step)
        {
            adjusted = r.semitones;
            transpose = r.transpose;
            break;
        }
    }

    modulatorRatio = static_cast<float> (std::pow (1.0594630943592953, adjusted));
}

void SynthVoice::setWaveShaping (bool on) noexcept
{
    if (on == waveShaperOn)
        return;

    waveShaperOn = on;
    foldMix.setTargetValue (on ? 1.0f : 0.0f);
}

// ------------------------------------------------------------------ notes

void SynthVoice::startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound*, int)
{
    frequency = static_cast<float> (440.0 * std::pow (2.0, (midiNoteNumber + transpose - 69) / 12.0));

    float v = std::trunc (std::sqrt (velocity) * 128.0f + 0.5f);
    v = std::min (v, 123.0f) + 4.0f;
    envelope.noteOn (static_cast<int> (v));

    placeInStereo();
}

void SynthVoice::placeInStereo() noexcept
{
    // The louder side is redrawn on every note, so a voice's image wanders.
    const float r = placementRandom->nextFloat();
    const auto g = static_cast<float> (1.0 - 0.45 * static_cast<double> (r));

    if (gainLeft > gainRight)
        gainLeft = g;
    else if (gainRight > gainLeft)
        gainRight = g;
    else
    {
        gainLeft = 1.0f;
        gainRight = 0.8f;
    }
}

void SynthVoice::stopNote (float, bool)
{
    // The note always ends through its release; the rendering loop clears it.
    envelope.noteOff();
}

void SynthVoice::silence() noexcept
{
    envelope.state = VoiceEnvelope::idleState;
    envelope.level = 0.0f;
    envelope.noteHeld = false;
}

void SynthVoice::pitchWheelMoved (int newPitchWheelValue)
{
    if (newPitchWheelValue != lastWheel)
    {
        lastWheel = newPitchWheelValue;
        if (newPitchWheelValue == 8192)
            bendFactor = 1.0f;
        else
            bendFactor = std::pow (static_cast<float> (bendBase),
                                   static_cast<float> ((newPitchWheelValue * 0.00012208 + (-1.00002035)) * 2.0));
    }
    else if (newPitchWheelValue == 8192)
    {
        bendFactor = 1.0f;
    }
}

// ------------------------------------------------------------------ rendering

void SynthVoice::renderNextBlock (juce::AudioBuffer<float>& output, int startSample, int numSamples)
{
    // A silent voice gives up its note at the first sample it is asked for.
    if (envelope.isIdle())
    {
        if (numSamples > 0 && isVoiceActive())
            clearCurrentNote();
        return;
    }

    float* const left = output.getWritePointer (0, startSample);
    float* const right = output.getWritePointer (1, startSample);

    // The per-sample state is worked on in local copies: the output writes
    // would otherwise make the compiler store and reload every member on
    // every sample.
    auto lfoNow = lfo;
    auto env = envelope;
    auto mod = modulator;
    auto car = carrier;
    auto noiseLowpass = noiseFilter;
    auto foldMixNow = foldMix;
    auto preFilter = foldPreFilter;
    auto folderFilter = folderHighPass;
    auto highPass1 = outputHighPass1;
    auto highPass2 = outputHighPass2;

    const float freq = frequency;
    const float depth = vibratoDepth;
    const float ratio = modulatorRatio;
    const float bend = bendFactor;
    const float envMod = envelopeModulation;
    const float timbre = timbreSquared;
    const float noiseLevel = noiseAmount;
    const float gainL = gainLeft;
    const float gainR = gainRight;

    // The noise generator's steps are taken here, from its seed: a call into
    // the generator would send every live value out to memory and back.
    auto noiseSeed = noise.getSeed();

    int i = 0;
    for (; i < numSamples && ! env.isIdle(); ++i)
    {
        const float h = lfoNow.next() * 3.3f * depth;
        const float vibratoHz = freq * h * 0.1f;
        const float e = env.getNextSample();

        const auto m = static_cast<float> (mod.next (ratio * freq * bend, 0.9f));
        const float envelopeDrive = envMod * e;
        const float index = juce::jlimit (0.0f, 1.0f, (envelopeDrive + timbre) * m);

        const float r = NoiseSequence::next (noiseSeed);
        const float n = (noiseLevel - noiseLevel * h) * r * (index * index + 1.0f) * (envelopeDrive + 1.0f);
        const float nf = noiseLowpass.process (n);

        const auto c = static_cast<float> (car.next (bend * freq + vibratoHz, nf + index));
        float s = e * c;

        const float w = foldMixNow.getNextValue();
        if (w > 0.0f)
            s = WaveFolder::mixIn (s, WaveFolder::fold (s, timbre, preFilter, folderFilter), w);

        const float y = highPass2.processSample (highPass1.processSample (s));
        left[i] += y * gainL;
        right[i] += y * gainR;
    }

    noise.setSeed (noiseSeed);
    lfo = lfoNow;
    envelope = env;
    modulator = mod;
    carrier = car;
    noiseFilter = noiseLowpass;
    foldMix = foldMixNow;
    foldPreFilter = preFilter;
    folderHighPass = folderFilter;
    outputHighPass1 = highPass1;
    outputHighPass2 = highPass2;

    // A voice whose envelope has ended gives up its note at the first
    // sample it is asked for after that.
    if (i < numSamples && isVoiceActive())
        clearCurrentNote();
}

/*
 * Tests the synthesiser voice and its parts. These are the PmOscillator sine polynomial, the pitch
 * of a plain note, stereo placement and the generator it draws from, velocity gain, pitch bend and
 * the modulator pitch table with its transpose. Envelope release, low sustain and blockwise attack
 * timing are covered too, along with the fold-mix ramp and VoiceHighPass against the framework's
 * IIR filter. PreparedVoice prepares a voice at 48 kHz and renders it in blocks, setting the
 * envelope again before each block as the processor does.
 */
#include "engine/SynthSound.h"
#include "engine/SynthVoice.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr double rate = 48000.0;

struct PreparedVoice
{
    PreparedVoice()
    {
        voice.prepare (rate);
        // Defaults of the parameter table: attack 0, decay 0.5, sustain 0.5, release 0.1.
        voice.setEnvelope (0.0f, 0.5f, 0.5f, 0.1f);
    }

    // Renders n samples in blocks, recalculating the envelope every block as
    // the processor does, and returns the left channel.
    std::vector<float> render (int n, int blockSize = 64, float attack = 0.0f, float sustain = 0.5f, float release = 0.1f)
    {
        // The loop steps a whole block at a time, so n is rounded up to a multiple of blockSize,
        // e.g. 52800 samples in blocks of 64 gives 825 blocks.
        std::vector<float> out;
        juce::AudioBuffer<float> buffer (2, blockSize);
        for (int done = 0; done < n; done += blockSize)
        {
            voice.setEnvelope (attack, 0.5f, sustain, release);
            // The buffer is cleared before every block, so each copied block holds only that
            // block's voice output.
            buffer.clear();
            voice.renderNextBlock (buffer, 0, blockSize);
            out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
        }
        return out;
    }

    SynthVoice voice;
};
} // namespace

TEST (PmOscillator, PolynomialFollowsTheSine)
{
    // The argument is in turns: 0.25 is a quarter turn and gives 1, while 0 and 0.5 give exact
    // zero.
    EXPECT_NEAR (PmOscillator::sine (0.25), 1.0, 1e-5);
    EXPECT_EQ (PmOscillator::sine (0.0), 0.0);
    EXPECT_EQ (PmOscillator::sine (0.5), 0.0);

    double worst = 0.0;
    // Steps of 1/4096 over one full period, from -0.5 to 0.5 turns.
    for (double x = -0.5; x <= 0.5; x += 1.0 / 4096.0)
        worst = std::max (worst, std::abs (PmOscillator::sine (x) - std::sin (2.0 * juce::MathConstants<double>::pi * x)));
    EXPECT_LT (worst, 0.012); // a cheap approximation: about 1 % at worst
}

TEST (SynthVoice, PlainNoteIsASineAtTheNoteFrequency)
{
    PreparedVoice v;
    // Note 69 is 440 Hz, and wheel position 8192 is the centre, so no bend is applied.
    v.voice.startNote (69, 1.0f, nullptr, 8192);
    const auto out = v.render (48000 + 4800);

    // Timbre 0 leaves the carrier unmodulated: count sign changes over the
    // last second, well past attack and decay.
    int crossings = 0;
    // Skips the first 4800 samples (0.1 s) and counts the last 48000, one second. A 440 Hz sine
    // crosses zero 880 times in that second.
    for (size_t i = 4801; i < out.size(); ++i)
        crossings += (out[i - 1] < 0.0f) != (out[i] < 0.0f);
    EXPECT_NEAR (crossings, 880, 2);
}

TEST (SynthVoice, FirstNoteIsPannedThenTheLouderSideIsRedrawn)
{
    SynthVoice voice;
    voice.startNote (60, 1.0f, nullptr, 8192);
    // The first note always places the voice left 1.0, right 0.8.
    EXPECT_EQ (voice.getGainLeft(), 1.0f);
    EXPECT_EQ (voice.getGainRight(), 0.8f);

    for (int note = 0; note < 50; ++note)
    {
        const float left = voice.getGainLeft();
        const float right = voice.getGainRight();
        voice.startNote (60, 1.0f, nullptr, 8192);

        // Only the louder side gets a new gain, drawn from (0.55, 1], while the quieter side keeps
        // its value. Nothing is checked when the two are equal.
        if (left > right)
        {
            EXPECT_EQ (voice.getGainRight(), right);
            EXPECT_GT (voice.getGainLeft(), 0.55f);
            EXPECT_LE (voice.getGainLeft(), 1.0f);
        }
        else if (right > left)
        {
            EXPECT_EQ (voice.getGainLeft(), left);
            EXPECT_GT (voice.getGainRight(), 0.55f);
            EXPECT_LE (voice.getGainRight(), 1.0f);
        }
    }
}

TEST (SynthVoice, PlacementDrawsFromAGeneratorOfItsOwn)
{
    // Voices of instances on different audio threads must not share the
    // process-wide generator: playing notes leaves it untouched.
    SynthVoice voice;
    // Copies the process-wide generator's state, so that matching next values afterwards show the
    // notes drew nothing from it.
    juce::Random sharedBefore (juce::Random::getSystemRandom());
    for (int note = 0; note < 4; ++note)
        voice.startNote (60, 1.0f, nullptr, 8192);

    EXPECT_EQ (juce::Random::getSystemRandom().nextInt64(), sharedBefore.nextInt64());
}

TEST (SynthVoice, VelocityGain)
{
    struct Case { float velocity; float gain; };
    // Gain is a squared ratio over 127, e.g. velocity 0.5 gives (95/127)^2, about 0.5596, while
    // velocity 0 gives exactly 0.
    const Case cases[] = {
        { 1.0f, 1.0f },
        { 1.0f / 127.0f, (15.0f / 127.0f) * (15.0f / 127.0f) }, // v = 15
        { 0.5f, (95.0f / 127.0f) * (95.0f / 127.0f) },          // trunc (90.51 + 0.5) + 4
        { 0.0f, 0.0f },                                          // v = 4 gives less than 0.001
    };

    for (const auto& c : cases)
    {
        SynthVoice voice;
        voice.startNote (60, c.velocity, nullptr, 8192);
        EXPECT_NEAR (voice.getEnvelope().velocityGain, c.gain, 1e-6f) << c.velocity;
    }
}

TEST (SynthVoice, PitchBendFactor)
{
    struct Case { int wheel; float factor; };
    // base is the equal-tempered semitone ratio. The two ends of the wheel bend just past two
    // semitones each way (-2.0000407 and +2.0000326).
    const float base = 1.0594631f;
    const Case cases[] = {
        { 8192, 1.0f },
        { 0, std::pow (base, -2.0000407f) },
        { 16383, std::pow (base, 2.0000326f) },
    };

    for (const auto& c : cases)
    {
        SynthVoice voice;
        voice.pitchWheelMoved (c.wheel == 8192 ? 0 : 8192); // start from another position
        voice.pitchWheelMoved (c.wheel);
        EXPECT_NEAR (voice.getBendFactor(), c.factor, 1e-6f) << c.wheel;
    }

    SynthVoice voice;
    voice.pitchWheelMoved (0);
    EXPECT_LT (voice.getBendFactor(), 0.9f);
    voice.pitchWheelMoved (8192);
    // Returning to the centre gives exactly 1, not merely close to it.
    EXPECT_EQ (voice.getBendFactor(), 1.0f);
}

TEST (SynthVoice, ModulatorPitchTableAndTranspose)
{
    struct Case { float step; double semitones; int transpose; };
    // Each step maps to a semitone interval, e.g. 8 to 7.01955, the 3:2 fifth. Only steps -20 and
    // -8 also lower the note by 5 semitones.
    const Case cases[] = {
        { -24, -24, 0 }, { -20, -19, -5 }, { -16, -16.9, 0 }, { -12, -12, 0 }, { -8, -7.01955, -5 },
        { -4, -4.98, 0 }, { 0, 0, 0 }, { 4, 3.95, 0 }, { 8, 7.01955, 0 }, { 12, 12, 0 },
        { 16, 15.86, 0 }, { 20, 19, 0 }, { 24, 24, 0 },
    };

    for (const auto& c : cases)
    {
        SynthVoice voice;
        voice.prepare (rate);
        voice.setModulatorPitch (c.step);
        EXPECT_NEAR (voice.getModulatorRatio(), std::pow (2.0, c.semitones / 12.0), 1e-6) << c.step;
        EXPECT_EQ (voice.getTranspose(), c.transpose) << c.step;

        // The transpose applies from the next note on.
        voice.startNote (69, 1.0f, nullptr, 8192);
        // The frequency is 440 times 2^(transpose/12), e.g. about 329.63 Hz for a transpose of -5.
        EXPECT_NEAR (voice.getFrequency(), 440.0 * std::pow (2.0, c.transpose / 12.0), 1e-3) << c.step;
    }

    SynthVoice voice;
    // Even without prepare, step -12 gives a ratio of exactly one half.
    voice.setModulatorPitch (-12.0f);
    EXPECT_FLOAT_EQ (voice.getModulatorRatio(), 0.5f);
}

TEST (SynthVoice, ReleaseZeroEndsOnTheFirstSampleAfterStop)
{
    juce::Synthesiser synth;
    synth.setCurrentPlaybackSampleRate (rate);
    synth.addSound (new SynthSound());
    // The synthesiser owns the voice, and the cast reaches the SynthVoice members the test reads.
    auto* voice = static_cast<SynthVoice*> (synth.addVoice (new SynthVoice()));
    voice->prepare (rate);
    voice->setEnvelope (0.0f, 0.5f, 0.5f, 0.0f);

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 0);
    // The note-on goes through the synthesiser, so the voice becomes active through the
    // framework's own path.
    synth.renderNextBlock (buffer, midi, 0, 256);
    ASSERT_TRUE (voice->isVoiceActive());

    voice->stopNote (0.0f, true);
    buffer.clear();
    voice->renderNextBlock (buffer, 0, 256);

    // The release sample itself reaches idle and gives 0 output level; the
    // next sample clears the note and renders nothing.
    EXPECT_TRUE (voice->getEnvelope().isIdle());
    EXPECT_FALSE (voice->isVoiceActive());
    // Samples 0 and 1 are not checked; from sample 2 on, the output must be exactly zero.
    for (int i = 2; i < 256; ++i)
        EXPECT_EQ (buffer.getSample (0, i), 0.0f) << i;
}

TEST (SynthVoice, SustainBelowOneThousandthDecaysWhileHeld)
{
    PreparedVoice v;
    v.voice.startNote (60, 1.0f, nullptr, 8192);
    // Two seconds held at sustain 0.0009 end idle, while 0.001 in the next run stays in sustain,
    // so 0.001 is the lowest sustain that holds.
    v.render (96000, 64, 0.0f, 0.0009f);
    EXPECT_TRUE (v.voice.getEnvelope().isIdle());

    PreparedVoice held;
    held.voice.startNote (60, 1.0f, nullptr, 8192);
    held.render (96000, 64, 0.0f, 0.001f);
    EXPECT_EQ (held.voice.getEnvelope().state, VoiceEnvelope::sustainState);
}

TEST (SynthVoice, BlockwiseAttackTakesAboutLn101TimesTheAttackTime)
{
    const float attack = 0.1f;
    PreparedVoice v;
    v.voice.startNote (60, 1.0f, nullptr, 8192);

    // With the remaining distance re-spread every block the level follows
    // 1.01 (1 - exp (-t / T)), which reaches 1 at t = T ln 101.
    int samples = 0;
    while (v.voice.getEnvelope().state == VoiceEnvelope::attackState && samples < 200000)
    {
        v.render (32, 32, attack);
        samples += 32;
    }

    // With attack 0.1 this gives ln 101 × 0.1014 × 48000, about 22463 samples, with 2% tolerance.
    const double expected = std::log (101.0) * (attack + 0.0014) * rate;
    EXPECT_NEAR (samples, expected, expected * 0.02);
}

TEST (SynthVoice, FoldMixRampsOverFiftyMilliseconds)
{
    PreparedVoice v;
    v.voice.startNote (60, 1.0f, nullptr, 8192);
    v.voice.setWaveShaping (true);

    // 0.05 s at 48 kHz gives exactly 2400 steps.
    const int rampSteps = static_cast<int> (std::floor (0.05 * rate)); // 2400
    v.render (rampSteps - 32, 32);
    // 32 samples short of the ramp length the mix is still below 1, and 32 samples later it
    // reaches exactly 1.
    EXPECT_LT (v.voice.getFoldMix().getCurrentValue(), 1.0f);
    v.render (32, 32);
    EXPECT_EQ (v.voice.getFoldMix().getCurrentValue(), 1.0f);

    v.voice.setWaveShaping (false);
    // Turning shaping off ramps the mix back to exactly 0 over the same number of samples.
    v.render (rampSteps, 32);
    EXPECT_EQ (v.voice.getFoldMix().getCurrentValue(), 0.0f);
}

TEST (VoiceHighPass, MatchesTheFrameworkFilterBitForBit)
{
    juce::Random random (11);
    for (double sampleRate : { 22050.0, 44100.0, 48000.0, 192000.0 })
    {
        for (float cutoff : { 25.0f, 35.0f, 40.0f })
        {
            VoiceHighPass fast;
            fast.setCutoff (sampleRate, cutoff);
            // The reference is the framework's high-pass with Q 0.707 at the same rate and cutoff.
            juce::dsp::IIR::Filter<float> reference (juce::dsp::IIR::Coefficients<float>::makeHighPass (sampleRate, cutoff, 0.707f));

            for (int i = 0; i < 5000; ++i)
            {
                // The first 2500 samples are full scale and the rest are scaled by 1e-3, so the
                // small state left after the drop is compared too.
                const float x = (random.nextFloat() * 2.0f - 1.0f) * (i < 2500 ? 1.0f : 1e-3f);
                // Outputs must be bit-identical, not merely close.
                ASSERT_EQ (fast.processSample (x), reference.processSample (x)) << sampleRate << " " << cutoff << " " << i;
            }
        }
    }
}

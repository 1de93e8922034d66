#include "engine/SynthSound.h"
#include "engine/SynthVoice.h"
#include "engine/VoiceBank.h"

#include <gtest/gtest.h>

#include <cstring>

// The voice bank renders its voices side by side; every sample must equal
// what the plain synthesiser gives by rendering them one after the other.
namespace
{
struct Voices
{
    explicit Voices (juce::Synthesiser& s) : synth (s)
    {
        synth.setCurrentPlaybackSampleRate (44100.0);
        synth.addSound (new SynthSound());
        for (int i = 0; i < 8; ++i)
        {
            auto* voice = new SynthVoice();
            synth.addVoice (voice);
            voice->prepare (44100.0);
            voice->seedNoise (500 + i);
            voice->usePlacementRandom (placement);
        }
    }

    void set (int block)
    {
        for (int i = 0; i < synth.getNumVoices(); ++i)
        {
            auto* v = static_cast<SynthVoice*> (synth.getVoice (i));
            v->setEnvelope (0.01f, 0.2f, 0.5f, 0.02f);
            v->setTimbre (0.5f + 0.002f * static_cast<float> (block % 100), 0.6f);
            v->setNoise (0.7f);
            v->setVibrato (0.6f);
            v->setModulatorPitch ((block / 40) % 2 == 0 ? -8.0f : 7.0f);
            v->setWaveShaping ((block / 25) % 2 == 1);
        }
    }

    juce::Synthesiser& synth;
    juce::Random placement { 99 };
};
} // namespace

// Eight voices at a time where the processor has AVX2, four otherwise; the
// test takes both ways the processor allows.
class VoiceBankLanes : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override { SynthVoice::allowEightTogether (GetParam()); }
    void TearDown() override { SynthVoice::allowEightTogether (true); }
};

INSTANTIATE_TEST_SUITE_P (VoiceBank, VoiceBankLanes, ::testing::Values (true, false),
                          [] (const ::testing::TestParamInfo<bool>& lanes) { return lanes.param ? "EightWhereTheProcessorCan" : "FourAtATime"; });

TEST_P (VoiceBankLanes, SideBySideEqualsOneAfterTheOther)
{
    juce::Synthesiser plainSynth;
    VoiceBank bankSynth;
    Voices plain (plainSynth), bank (bankSynth);

    constexpr int blockSize = 256;
    juce::AudioBuffer<float> plainOut (2, blockSize), bankOut (2, blockSize);
    juce::Random events (3);

    for (int block = 0; block < 400; ++block)
    {
        // Notes start and stop anywhere in the block; short releases make
        // voices end inside blocks and start again later.
        juce::MidiBuffer midi;
        for (int e = events.nextInt (5); e > 0; --e)
        {
            const int note = 40 + events.nextInt (30);
            const int position = events.nextInt (blockSize);
            if (events.nextBool())
                midi.addEvent (juce::MidiMessage::noteOn (1, note, static_cast<juce::uint8> (1 + events.nextInt (127))), position);
            else
                midi.addEvent (juce::MidiMessage::noteOff (1, note), position);
        }
        if (block % 50 == 49)
            midi.addEvent (juce::MidiMessage::allNotesOff (1), 100);
        if (block % 7 == 0)
            midi.addEvent (juce::MidiMessage::pitchWheel (1, events.nextInt (16384)), events.nextInt (blockSize));

        plain.set (block);
        bank.set (block);
        plainOut.clear();
        bankOut.clear();
        plainSynth.renderNextBlock (plainOut, midi, 0, blockSize);
        bankSynth.renderNextBlock (bankOut, midi, 0, blockSize);

        for (int c = 0; c < 2; ++c)
            ASSERT_EQ (std::memcmp (plainOut.getReadPointer (c), bankOut.getReadPointer (c), blockSize * sizeof (float)), 0)
                << "block " << block << " channel " << c;
    }
}

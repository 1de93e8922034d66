/*
 * Drives the plugin processor through `ProcessorHarness` one block at a time and checks what each
 * block changes: the host tempo, the delay length, held-note counting and polyphony gain,
 * mod-wheel vibrato, tilt filter coefficients, the dry/wet extremes, state restore, independence
 * from block size and re-preparation, and the reverb tail. Every test builds its own harness, so
 * no state carries between tests. Each test sets parameters by id, queues MIDI at sample offsets,
 * then calls `process` for a sample count. It then reads either the returned buffer or processor
 * members directly. `peak` and `interleave` reduce the stereo output to a single level or to one
 * flat vector for exact comparison.
 */
#include "tests/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace
{
// Returns the larger absolute maximum of channels 0 and 1 over the whole buffer, so silence in
// both channels gives exactly 0.
float peak (const juce::AudioBuffer<float>& b)
{
    return std::max (b.getMagnitude (0, 0, b.getNumSamples()), b.getMagnitude (1, 0, b.getNumSamples()));
}

// Flattens the first two channels into L,R pairs so that two whole runs can be compared with one
// vector equality; any differing bit in any sample fails such a comparison.
std::vector<float> interleave (const juce::AudioBuffer<float>& b)
{
    std::vector<float> v;
    for (int i = 0; i < b.getNumSamples(); ++i)
        for (int c = 0; c < 2; ++c)
            v.push_back (b.getSample (c, i));
    return v;
}
} // namespace

// A play head with a tempo sets `hostBpm`. A position without a tempo keeps the last value. No
// position at all, or no play head, falls back to 120.
TEST (BlockProcessing, HostTempoFromThePlayHead)
{
    ProcessorHarness h;
    h.prepare (48000.0, 64);
    FakePlayHead head;
    h.processor->setPlayHead (&head);

    head.setTempo (100.0);
    h.process (64);
    EXPECT_EQ (h.processor->hostBpm, 100.0);

    head.setTempo ({}); // a position without a tempo keeps the last one
    h.process (64);
    EXPECT_EQ (h.processor->hostBpm, 100.0);

    head.position = {}; // no position at all
    h.process (64);
    EXPECT_EQ (h.processor->hostBpm, 120.0);

    head.setTempo (90.0);
    h.process (64);
    // The previous block set 90, yet the expected value is 120, so a missing play head restores
    // the default rather than keeping the last tempo.
    h.processor->setPlayHead (nullptr);
    h.process (64);
    EXPECT_EQ (h.processor->hostBpm, 120.0);
}

TEST (BlockProcessing, DelayLengthFromTimeSyncAndTempo)
{
    // Unsynced, `time` reads as milliseconds: 1000 ms at 48 kHz is 48000 samples and 40 ms is
    // 1920. The 262143 and 4 results match the clamps that `BlockDelay::setLength` applies to
    // oversized and infinite lengths.
    struct Case { float time; bool sync; double bpm; int length; };
    const Case cases[] = {
        { 1000.0f, false, 120.0, 48000 },
        { 1000.0f, true, 120.0, 9000 },   // "1/16D": 0.09375 x 2 s
        { 2980.0f, true, 60.0, 262143 },  // "8/4" asks for 384000
        { 1000.0f, true, 0.0, 4 },        // an infinite length
        { 40.0f, false, 120.0, 1920 },
    };

    // A fresh harness per case keeps an earlier case's tempo or length from leaking into this one.
    for (const auto& c : cases)
    {
        ProcessorHarness h;
        h.prepare (48000.0, 64);
        FakePlayHead head;
        head.setTempo (c.bpm);
        h.processor->setPlayHead (&head);
        h.set ("time", c.time);
        h.set ("sync", c.sync ? 1.0f : 0.0f);
        h.process (64);
        // One 64-sample block is enough for the new length to be in place.
        EXPECT_EQ (h.processor->blockDelay.getLength(), c.length) << c.time << " " << c.sync << " " << c.bpm;
    }
}

TEST (BlockProcessing, HeldNoteGainTargetsAndRamp)
{
    ProcessorHarness h;
    h.prepare (48000.0, 32);
    auto& gain = h.processor->polyphonyGain;

    h.noteOn (60, 0);
    h.noteOn (64, 5);
    h.process (32);
    // Both note-ons fall inside the 32-sample block, so two keys give a target of 1/2.
    EXPECT_FLOAT_EQ (gain.getTargetValue(), 0.5f);

    // One smoother step per sample from the second key on: 480 samples at
    // 48 kHz reach into the sixteenth block.
    for (int block = 1; block < 15; ++block)
        h.process (32);
    // Blocks 0 to 14 cover samples 0 to 479. A ramp started at sample 5 needs 480 steps and ends
    // at sample 484, so it is still smoothing here and finished one block later.
    EXPECT_TRUE (gain.isSmoothing());
    h.process (32);
    EXPECT_FALSE (gain.isSmoothing());
    EXPECT_FLOAT_EQ (gain.getCurrentValue(), 0.5f);

    h.noteOff (60, 3);
    h.noteOn (67, 40); // outside the block: not counted
    h.process (32);
    // Key 64 is still held after 60 is released at offset 3, so the target returns to 1/1.
    EXPECT_FLOAT_EQ (gain.getTargetValue(), 1.0f);
    EXPECT_EQ (h.processor->heldNoteCount, 1);
}

TEST (BlockProcessing, AHeldChordIsAsLoudAtEveryBlockSize)
{
    // Two seconds of a held chord; the level after its first half second.
    constexpr double rate = 44100.0;
    // Two seconds at 44.1 kHz, with the first half second skipped as the attack.
    constexpr int total = 88200, settled = 22050;
    const int blockSizes[] = { 32, 64, 512, 2048 };
    std::vector<double> levels;

    for (int blockSize : blockSizes)
    {
        ProcessorHarness h;
        h.prepare (rate, blockSize);
        h.set ("bp2", 0.0f);
        h.set ("reverb", 0.0f);
        h.set ("noise", 0.0f);
        h.set ("sustain", 1.0f);
        for (int note : { 48, 55, 60, 64 })
            h.noteOn (note);

        double sum = 0.0;
        for (int done = 0; done < total; done += blockSize)
        {
            // The last block is shortened so every size processes exactly 88200 samples; with
            // 2048, that is 43 full blocks and a final one of 136.
            const auto& out = h.process (std::min (blockSize, total - done));
            // The loop starts at the first sample past `settled`. For blocks that end before it,
            // the start index exceeds the block length and nothing is added.
            for (int i = std::max (0, settled - done); i < out.getNumSamples(); ++i)
                for (int c = 0; c < 2; ++c)
                    sum += static_cast<double> (out.getSample (c, i)) * out.getSample (c, i);
        }
        // Mean power in dB over both channels, dividing by 2 × 66150 = 132300 sample values.
        levels.push_back (10.0 * std::log10 (sum / (2.0 * (total - settled))));
    }

    const auto [quietest, loudest] = std::minmax_element (levels.begin(), levels.end());
    // The floor of -40 dB keeps the comparison from passing on silence; the spread between block
    // sizes may not exceed 0.5 dB.
    EXPECT_GT (*quietest, -40.0);
    EXPECT_LE (*loudest - *quietest, 0.5) << "blocks of " << blockSizes[loudest - levels.begin()] << " against "
                                          << blockSizes[quietest - levels.begin()];
}

TEST (BlockProcessing, HeldNoteCountFollowsTheKeysActuallyHeld)
{
    using Midi = juce::MidiMessage;
    // Each case sends `firstBlock` and then `secondBlock` in two consecutive 32-sample blocks, and
    // gives the number of keys expected to be held afterwards.
    struct Case
    {
        const char* what;
        std::vector<Midi> firstBlock;
        std::vector<Midi> secondBlock;
        int held;
    };

    const std::vector<Midi> chordOnOne = { Midi::noteOn (1, 60, 0.8f), Midi::noteOn (1, 64, 0.8f),
                                           Midi::noteOn (1, 67, 0.8f), Midi::noteOn (1, 71, 0.8f) };
    // The cases show the key's channel counts. All-notes-off and all-sound-off clear only their
    // own channel, and a note-off for a key never pressed leaves the count unchanged. A repeated
    // note-on does not add a key, and velocity 0 releases one.
    const Case cases[] = {
        { "all notes off after a chord", chordOnOne, { Midi::allNotesOff (1), Midi::noteOn (1, 50, 0.8f) }, 1 },
        { "all sound off after a chord", chordOnOne, { Midi::allSoundOff (1), Midi::noteOn (1, 50, 0.8f) }, 1 },
        { "all notes off on another channel", chordOnOne, { Midi::allNotesOff (2) }, 4 },
        { "note-offs for keys never pressed", { Midi::noteOff (1, 60), Midi::noteOff (1, 61), Midi::noteOff (1, 62) },
          { Midi::noteOn (1, 70, 0.8f), Midi::noteOn (1, 72, 0.8f) }, 2 },
        { "the same key pressed twice", { Midi::noteOn (1, 60, 0.8f) }, { Midi::noteOn (1, 60, 0.5f) }, 1 },
        { "the same note on two channels", { Midi::noteOn (1, 60, 0.8f) }, { Midi::noteOn (2, 60, 0.8f), Midi::noteOff (3, 60) }, 2 },
        { "velocity 0 is a note-off", chordOnOne, { Midi::noteOn (1, 64, (juce::uint8) 0) }, 3 },
    };

    for (const auto& c : cases)
    {
        ProcessorHarness h;
        h.prepare (48000.0, 32);
        for (const auto* block : { &c.firstBlock, &c.secondBlock })
        {
            int position = 0;
            for (const auto& m : *block)
                h.midi.addEvent (m, position++);
            h.process (32);
        }

        EXPECT_EQ (h.processor->heldNoteCount, c.held) << c.what;
        // Every case expects at least one held key, so this expected target never divides by zero.
        EXPECT_FLOAT_EQ (h.processor->polyphonyGain.getTargetValue(), 1.0f / static_cast<float> (c.held)) << c.what;
    }
}

TEST (BlockProcessing, AKeyboardResetLetsGoOfEveryKey)
{
    ProcessorHarness h;
    h.prepare (48000.0, 32);
    for (int note : { 60, 64, 67 })
        h.noteOn (note);
    h.process (32);

    // Preparing again resets the keyboard: the note-offs of these keys never come.
    h.prepare (44100.0, 32);
    EXPECT_EQ (h.processor->heldNoteCount, 0);
    // The gain is checked as its current value, not only its target, so re-preparing jumps
    // straight to 1 without a ramp.
    EXPECT_FLOAT_EQ (h.processor->polyphonyGain.getCurrentValue(), 1.0f);
    h.noteOn (72);
    h.process (32);
    EXPECT_EQ (h.processor->heldNoteCount, 1);

    // `releaseResources` also drops every held key and returns the gain target to 1.
    h.processor->releaseResources();
    EXPECT_EQ (h.processor->heldNoteCount, 0);
    EXPECT_FLOAT_EQ (h.processor->polyphonyGain.getTargetValue(), 1.0f);
}

TEST (BlockProcessing, ModWheelSetsVibratoAndTellsTheHost)
{
    struct Listener : juce::AudioProcessorListener
    {
        int vibratoChanges = 0;
        // Counts only notifications for parameter index 27.
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { vibratoChanges += index == 27; }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    } listener;

    ProcessorHarness h;
    h.prepare (48000.0, 64);
    h.processor->addListener (&listener);

    // Controller 1 at 127 must land at the top of the vibrato range, 1.0.
    h.midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, 127), 3);
    h.process (64);
    EXPECT_EQ (h.get ("vibrato"), 1.0f);

    // The last mod-wheel event wins, wherever it lies; other controllers do nothing.
    h.midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, 20), 0);
    h.midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 127), 1);
    // This event sits at offset 500, past the 64-sample block, and on channel 2. Its value of 64
    // still wins, so neither position nor channel filters mod-wheel events.
    h.midi.addEvent (juce::MidiMessage::controllerEvent (2, 1, 64), 500);
    h.process (64);
    EXPECT_FLOAT_EQ (h.get ("vibrato"), 64.0f / 127.0f);

    // The host hears of a block's last value once, and only when it is new.
    EXPECT_EQ (listener.vibratoChanges, 2);
    h.midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, 64), 7);
    h.process (64);
    // The value 64 repeats the current one, so the host is not told again.
    EXPECT_EQ (listener.vibratoChanges, 2);

    h.processor->removeListener (&listener);
}

TEST (BlockProcessing, TiltCorners)
{
    struct Case { float tilt; double highPassHz; double lowPassHz; };
    // Tilt -1 lowers the lowpass corner to 400 Hz, tilt +1 raises the highpass corner to 420 Hz,
    // and 0 leaves 20 Hz and 10 kHz.
    const Case cases[] = { { -1.0f, 20.0, 400.0 }, { 0.0f, 20.0, 10000.0 }, { 1.0f, 420.0, 10000.0 } };

    for (const auto& c : cases)
    {
        ProcessorHarness h;
        h.prepare (48000.0, 64);
        h.set ("tilt", c.tilt);
        h.process (64);

        const double twoPi = juce::MathConstants<double>::twoPi;
        for (size_t ch = 0; ch < 2; ++ch)
        {
            // Each one-pole filter keeps `a = exp(-2π f / rate)`; at 48 kHz and 20 Hz this is
            // about 0.99738.
            EXPECT_NEAR (h.processor->tiltHighpass[ch].a, std::exp (-twoPi * c.highPassHz / 48000.0), 1e-12) << c.tilt;
            EXPECT_NEAR (h.processor->tiltLowpass[ch].a, std::exp (-twoPi * c.lowPassHz / 48000.0), 1e-12) << c.tilt;
            // The lowpass input gain `b` is `1 - a`, which gives it unity gain at DC.
            EXPECT_DOUBLE_EQ (h.processor->tiltLowpass[ch].b, 1.0 - h.processor->tiltLowpass[ch].a);
        }
    }
}

TEST (BlockProcessing, TiltRecomputesOnlyAfterMovingMoreThanOneThousandth)
{
    ProcessorHarness h;
    h.prepare (48000.0, 64);
    h.set ("tilt", 0.5f);
    h.process (64);
    const double computed = h.processor->tiltHighpass[0].a;

    // The parameter snaps to floats; step in 0.0005 increments.
    int blocks = 0;
    float tilt = 0.5f;
    // Raises tilt until the highpass coefficient changes. The assertion stops the loop if no
    // recompute happens within ten blocks.
    while (h.processor->tiltHighpass[0].a == computed)
    {
        tilt += 0.0005f;
        h.set ("tilt", tilt);
        h.process (64);
        ++blocks;
        ASSERT_LT (blocks, 10);
    }
    // The change only came once the knob had moved more than 0.001 from the value last used.
    EXPECT_GT (h.get ("tilt") - 0.5f, 0.001f);
    // `lastTilt` records the value the current coefficients were computed from.
    EXPECT_EQ (h.processor->lastTilt.load(), h.get ("tilt"));
}

TEST (BlockProcessing, TiltFollowsARateChangeWithoutTheKnobMoving)
{
    ProcessorHarness h;
    h.prepare (96000.0, 64);
    h.process (64);
    // Tilt is left at its default, yet moving to 44.1 kHz must rebuild both filters; the expected
    // values are the tilt-0 corners.
    h.prepare (44100.0, 64);
    h.process (64);

    const double twoPi = juce::MathConstants<double>::twoPi;
    EXPECT_NEAR (h.processor->tiltLowpass[0].a, std::exp (-twoPi * 10000.0 / 44100.0), 1e-12);
    EXPECT_NEAR (h.processor->tiltHighpass[1].a, std::exp (-twoPi * 20.0 / 44100.0), 1e-12);
}

TEST (BlockProcessing, TiltFiltersRecoverFromValuesThatAreNotNumbers)
{
    ProcessorHarness h;
    h.prepare (48000.0, 64);
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    for (auto* f : { &h.processor->tiltLowpass[0], &h.processor->tiltHighpass[1] })
        f->state = nan;
    h.processor->tiltLowpass[1].a = nan;
    // Filter state, one coefficient and the remembered tilt are all set to NaN, and four blocks of
    // a played note must still come out finite.
    h.processor->lastTilt = std::numeric_limits<float>::quiet_NaN();

    h.set ("drywet", 1.0f);
    h.noteOn (60);
    for (int block = 0; block < 4; ++block)
    {
        const auto& out = h.process (64);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 64; ++i)
                ASSERT_TRUE (std::isfinite (out.getSample (c, i))) << "block " << block;
    }
}

TEST (BlockProcessing, DryWetZeroLeavesTheVoicesAlone)
{
    // Every module on at dry/wet 0 sounds exactly like every module off.
    std::vector<float> outputs[2];
    for (int withEffects = 0; withEffects < 2; ++withEffects)
    {
        ProcessorHarness h;
        h.prepare (48000.0, 256);
        h.set ("reverb", 0.0f);
        h.set ("drywet", 0.0f);
        h.switchEverythingOn();
        // Only the run without effects turns the three modules off again; the rest of the setup is
        // identical.
        if (withEffects == 0)
            for (auto* id : { "bp1", "bp2", "bp3" })
                h.set (id, 0.0f);
        h.set ("ws", 0.0f);
        h.set ("noise", 0.0f);
        h.set ("vibrato", 0.0f);
        h.set ("timbre", 0.3f);

        h.noteOn (57);
        for (int block = 0; block < 40; ++block)
        {
            const auto v = interleave (h.process (256));
            outputs[withEffects].insert (outputs[withEffects].end(), v.begin(), v.end());
        }
    }

    // Exact sample-for-sample equality is required, not just a close level.
    EXPECT_EQ (outputs[0], outputs[1]);
    // Guards against both runs passing by being silent.
    EXPECT_GT (*std::max_element (outputs[0].begin(), outputs[0].end()), 0.05f);
}

TEST (BlockProcessing, DryWetOneIsTheWetSignalAlone)
{
    // The delay has nothing recorded during its first block, so a fully wet
    // signal through it stays silent while the voices play.
    ProcessorHarness h;
    h.prepare (48000.0, 256);
    h.listenToTheDelayOnly (1000.0f);

    h.noteOn (60);
    // 150 blocks are 38400 samples, all of which must be exactly silent.
    for (int block = 0; block < 150; ++block)
        ASSERT_EQ (peak (h.process (256)), 0.0f) << block;

    float loudest = 0.0f;
    // The next 60 blocks reach sample 53760, and by then the delayed voice must be heard.
    for (int block = 0; block < 60; ++block)
        loudest = std::max (loudest, peak (h.process (256)));
    EXPECT_GT (loudest, 0.01f);
}

TEST (BlockProcessing, StateRestoreClearsTheDelayBeforeTheNextBlock)
{
    // Two identical instances; one gets a (refused) state restore while the
    // delay holds material. From the next block on its delay is silent.
    ProcessorHarness twins[2];
    // Both twins get the same settings and notes, so they stay identical up to the restore.
    for (auto& h : twins)
    {
        h.prepare (48000.0, 128);
        h.listenToTheDelayOnly (100.0f);
        h.set ("release", 0.0f);
        h.set ("tilt", 0.3f);
        h.noteOn (60);
        for (int block = 0; block < 60; ++block)
            h.process (128);
        h.noteOff (60);
        h.process (128);
    }

    const char garbage[] = "not a state";
    // The string is not a valid state. Even so, `lastTilt` becomes -2, a value no knob setting
    // here matches, which forces the next block to recompute the tilt filters.
    twins[1].processor->setStateInformation (garbage, sizeof (garbage));
    EXPECT_EQ (twins[1].processor->lastTilt.load(), -2.0f);

    // The first block carries the tilt filters' own decay; after that the
    // cleared delay leaves only the DC blockers' tails.
    float loudest[2] = {};
    for (int block = 0; block < 12; ++block)
        for (int i = 0; i < 2; ++i)
        {
            const float p = peak (twins[i].process (128));
            // Blocks 0 to 2 are skipped so the decay of the tilt filters and DC blockers does not
            // count.
            if (block >= 3)
                loudest[i] = std::max (loudest[i], p);
        }

    EXPECT_GT (loudest[0], 0.1f);
    EXPECT_LT (loudest[1], 2e-3f);
    // After processing, `lastTilt` has caught up with the actual knob value.
    EXPECT_EQ (twins[1].processor->lastTilt.load(), twins[1].get ("tilt"));
}

TEST (BlockProcessing, LongerBlocksThanAnnouncedGiveIdenticalOutput)
{
    // One instance prepared for the blocks it gets, one for far shorter ones.
    std::vector<float> outputs[2];
    // The second instance is told to expect 100-sample blocks but gets 4096, roughly forty times
    // longer.
    const int announced[2] = { 4096, 100 };
    for (int i = 0; i < 2; ++i)
    {
        ProcessorHarness h;
        h.prepare (44100.0, announced[i]);
        h.switchEverythingOn();
        h.set ("noise", 0.0f); // the noise generator is seeded at random
        h.set ("reverb", 0.0f); // the room's spread is drawn at random
        h.set ("pre", 0.0f);
        h.noteOn (48);
        h.noteOn (55);
        for (int block = 0; block < 12; ++block)
        {
            const auto v = interleave (h.process (4096));
            outputs[i].insert (outputs[i].end(), v.begin(), v.end());
        }
    }

    // Output must match bit for bit, so processing in shorter internal pieces may not change the
    // result.
    EXPECT_EQ (outputs[0], outputs[1]);
}

TEST (BlockProcessing, WorksBeforeTheFirstPrepareAndAfterEveryReprepare)
{
    ProcessorHarness h;
    h.switchEverythingOn();
    // With no prepare call, the buffer is sized here so the harness can hand out 8192-sample
    // blocks.
    h.buffer.setSize (2, 8192);

    auto playAndCheck = [&] (int blockSize)
    {
        h.noteOn (60);
        float loudest = 0.0f;
        for (int block = 0; block < 8; ++block)
        {
            const auto& b = h.process (blockSize);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                    ASSERT_TRUE (std::isfinite (b.getSample (c, i)));
            loudest = std::max (loudest, peak (b));
        }
        h.noteOff (60);
        h.process (blockSize);
        EXPECT_GT (loudest, 0.0f) << blockSize;
    };

    playAndCheck (8192); // never prepared: 44100 Hz, 512 samples assumed

    struct Step { double rate; int block; bool release; };
    // Rates from 22.05 to 192 kHz and odd block sizes such as 333, with `releaseResources` before
    // some re-prepares.
    for (const auto& s : { Step { 48000.0, 512, false }, Step { 96000.0, 64, true }, Step { 22050.0, 2048, false },
                           Step { 192000.0, 333, true } })
    {
        if (s.release)
            h.processor->releaseResources();
        h.prepare (s.rate, s.block);
        playAndCheck (s.block);
        // Each step also plays blocks three times longer than announced; every sample must be
        // finite and the note audible.
        playAndCheck (s.block * 3); // longer than announced
    }
}

TEST (BlockProcessing, ReverbLeavesATailOnlyWhenMixedIn)
{
    float tail[2] = {};
    const float reverbSettings[2] = { 0.0f, 1.0f };
    for (int i = 0; i < 2; ++i)
    {
        ProcessorHarness h;
        h.prepare (48000.0, 480);
        h.set ("bp2", 0.0f);
        h.set ("release", 0.0f);
        h.set ("reverb", reverbSettings[i]);
        h.noteOn (60);
        for (int block = 0; block < 20; ++block)
            h.process (480);
        h.noteOff (60);
        for (int block = 0; block < 10; ++block)
            h.process (480);

        // From 100 ms after the note's end on.
        for (int block = 0; block < 40; ++block)
            tail[i] = std::max (tail[i], peak (h.process (480)));
    }

    // Without reverb, the voice at zero release has died out to below 1e-4.
    EXPECT_LT (tail[0], 1e-4f);
    // At full reverb, a tail above 1e-3 remains.
    EXPECT_GT (tail[1], 1e-3f);
}

// The built LV2 bundle, run through lilv the ways hosts run it (blocks of any
// length, control ports written at any block, state saved and restored in
// either order with the ports), held against the processor of the other
// formats driven directly with the same values at the same samples: the
// sound must be the same to the bit, and every saved state must hold what
// plays. The sound's random parts are kept out: no noise, no reverb, and
// each voice plays one note (a voice's first note sits at a fixed place in
// the stereo image).
//
// The seeded host runs VELMORA_LV2_SEEDS seeds (200 by default) from
// VELMORA_LV2_FIRST_SEED (1); a failure names its seed and step.

#include "Lv2Host.h"
#include "tests/ProcessorHarness.h"

#include "engine/ParamInfo.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace
{
    constexpr const char* pluginUri = VELMORA_LV2_URI;

    Lv2World& world() { return builtBundleWorld (VELMORA_LV2_BUNDLE); }

    const LilvPlugin* plugin() { return world().find (pluginUri); }

    int environmentNumber (const char* name, int fallback)
    {
        const char* text = std::getenv (name);
        return text != nullptr && *text != 0 ? std::atoi (text) : fallback;
    }

    using Values = std::array<float, numParams>;

    // The values a state block holds, by row.
    Values valuesIn (const juce::MemoryBlock& block)
    {
        Values values {};
        values.fill (std::nanf (""));
        if (const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), static_cast<int> (block.getSize())))
            for (int row = 0; row < numParams; ++row)
                if (const auto* param = xml->getChildByAttribute ("id", paramInfos[row].id))
                    values[static_cast<size_t> (row)] = static_cast<float> (param->getDoubleAttribute ("value"));
        return values;
    }


    // The two sides of the comparison: the LV2 instance as a host holds it
    // (its ports) and the processor played directly.
    struct TwoBuilds
    {
        double rate;
        int maximumBlock;
        Lv2Instance lv2;
        ProcessorHarness reference;
        juce::MidiBuffer events;

        TwoBuilds (double sampleRate, int maximumBlockSize)
            : rate (sampleRate), maximumBlock (maximumBlockSize),
              lv2 (world(), *plugin(), sampleRate, maximumBlockSize)
        {
            reference.prepare (sampleRate, maximumBlockSize);
            // The sound's random parts off, on both, from a first sample on.
            for (const char* id : { "noise", "reverb" })
            {
                lv2.setParameter (id, 0.0f);
                reference.set (id, 0.0f);
            }
            run (1);
        }

        // One block on both with the events in `events`; true when they
        // played the same samples.
        bool run (int numSamples)
        {
            if (std::getenv ("VELMORA_LV2_TELL_STEPS") != nullptr)
                for (const auto e : events)
                    std::printf ("  event at %d: %s\n", e.samplePosition, e.getMessage().getDescription().toRawUTF8());
            reference.midi.addEvents (events, 0, numSamples, 0);
            lv2.run (numSamples, events);
            const auto& expected = reference.process (numSamples);
            events.clear();

            for (int channel = 0; channel < 2; ++channel)
                if (std::memcmp (lv2.output (channel), expected.getReadPointer (channel), sizeof (float) * static_cast<size_t> (numSamples)) != 0)
                {
                    if (std::getenv ("VELMORA_LV2_TELL_STEPS") != nullptr)
                        for (int i = 0; i < numSamples; ++i)
                            if (lv2.output (channel)[i] != expected.getSample (channel, i))
                            {
                                std::printf ("  first difference at sample %d: %.9g, the other formats %.9g\n", i,
                                             static_cast<double> (lv2.output (channel)[i]), static_cast<double> (expected.getSample (channel, i)));
                                break;
                            }
                    return false;
                }
            return true;
        }

        float played (int row) const { return reference.processor->rawParamValues[static_cast<size_t> (row)]->load(); }

        // What a port's value plays as: clamped and snapped as the
        // parameter holds it.
        float held (int row, float portValue) const
        {
            const auto* p = dynamic_cast<juce::RangedAudioParameter*> (reference.processor->getParameters()[row]);
            return p->convertFrom0to1 (p->convertTo0to1 (p->convertFrom0to1 (p->convertTo0to1 (portValue))));
        }

        juce::MemoryBlock referenceState() const
        {
            juce::MemoryBlock block;
            reference.processor->getStateInformation (block);
            return block;
        }
    };

    std::string rowName (int row) { return paramInfos[row].id; }

    // A host's project keeps its ports' values as text: what it reads back
    // is the same value to a part in a million.
    bool isSameValue (float a, float b) { return std::abs (a - b) <= 1.0e-6f * std::max (1.0f, std::abs (b)); }

    struct Lv2HostDriven : testing::Test
    {
        void SetUp() override { ASSERT_NE (plugin(), nullptr) << pluginUri << " not found"; }
    };

    void holdEightNotes (TwoBuilds& both)
    {
        int key = 48;
        for (int i = 0; i < 8; ++i, key += 5)
            both.events.addEvent (juce::MidiMessage::noteOn (1, key, static_cast<juce::uint8> (90)), i * 3);
    }
}

TEST_F (Lv2HostDriven, AShortBlockChangesNothingForTheBlocksAfterIt)
{
    // Hosts cut a cycle short at loop points and automation events. Every
    // block after it plays as one block again, not in pieces of the short
    // one: the polyphony gain, which moves one step per block, shows it.
    TwoBuilds both (48000.0, 512);
    holdEightNotes (both);
    const int blocks[] = { 512, 1, 512, 512, 7, 512, 333, 512, 512, 512 };
    for (int round = 0; round < 5; ++round)
        for (const int length : blocks)
            ASSERT_TRUE (both.run (length)) << "round " << round << ", block of " << length;
}

TEST_F (Lv2HostDriven, EveryValueTheHostSetsReachesTheSavedState)
{
    TwoBuilds both (48000.0, 256);
    for (const float step : { 0.4f, 0.5f, 0.6f })
    {
        both.lv2.setParameter ("time", step * 1000.0f);
        both.lv2.setParameter ("fdbk", step - 0.1f);
        both.reference.set ("time", step * 1000.0f);
        both.reference.set ("fdbk", step - 0.1f);
        ASSERT_TRUE (both.run (256));
    }

    const auto saved = both.lv2.stateBlock();
    EXPECT_FLOAT_EQ (valuesIn (saved)[ParamIndex::time], 600.0f);
    EXPECT_FLOAT_EQ (valuesIn (saved)[ParamIndex::fdbk], 0.5f);
    EXPECT_EQ (saved, both.referenceState());
}

TEST_F (Lv2HostDriven, AfterARestoreThePortsPlayEvenWhereTheyDoNotChangeAgain)
{
    // A state saved with the delay off; the host's switch back on; the
    // state restored: the host shows the delay on, so it plays on.
    TwoBuilds both (48000.0, 256);
    both.lv2.setParameter ("bp2", 0.0f);
    both.reference.set ("bp2", 0.0f);
    ASSERT_TRUE (both.run (256));
    const auto delayOff = both.lv2.stateBlock();

    both.lv2.setParameter ("bp2", 1.0f);
    both.reference.set ("bp2", 1.0f);
    ASSERT_TRUE (both.run (256));

    ASSERT_EQ (both.lv2.restoreStateBlock (delayOff), 0);
    both.reference.processor->setStateInformation (delayOff.getData(), static_cast<int> (delayOff.getSize()));
    both.reference.set ("bp2", 1.0f);
    ASSERT_TRUE (both.run (256));
    EXPECT_EQ (valuesIn (both.lv2.stateBlock())[ParamIndex::bp2], 1.0f);

    // And it sounds so: the echo after the note.
    both.events.addEvent (juce::MidiMessage::noteOn (1, 60, static_cast<juce::uint8> (100)), 0);
    for (int block = 0; block < 400; ++block)
    {
        if (block == 20)
            both.events.addEvent (juce::MidiMessage::noteOff (1, 60), 0);
        ASSERT_TRUE (both.run (256)) << "block " << block;
    }
}

TEST_F (Lv2HostDriven, ActivatingAgainForgetsWhatPlayedBefore)
{
    // Notes, their release and the delay's echoes all stop.
    TwoBuilds both (48000.0, 512);
    both.lv2.setParameter ("bp2", 1.0f);
    both.lv2.setParameter ("release", 4.0f);
    holdEightNotes (both);
    both.lv2.run (512, both.events);
    both.events.clear();
    for (int block = 0; block < 20; ++block)
        both.lv2.run (512, both.events);

    both.lv2.activate (false);
    both.lv2.activate (true);
    for (int block = 0; block < 20; ++block)
    {
        both.lv2.run (512, both.events);
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < 512; ++i)
                ASSERT_EQ (both.lv2.output (channel)[i], 0.0f) << "block " << block << ", sample " << i << ", channel " << channel;
    }
}

TEST_F (Lv2HostDriven, ATempoChangePlaysFromItsOwnSample)
{
    // The synced delay's length follows the tempo: the block plays up to the
    // new position with the old tempo and from it with the new one, as the
    // other formats play two blocks split there.
    TwoBuilds both (48000.0, 512);
    for (const auto& [id, value] : { std::pair<const char*, float> { "reverb", 0.0f }, { "drywet", 1.0f }, { "bp2", 1.0f },
                                     { "revmix", 1.0f }, { "time", 1000.0f }, { "sync", 1.0f } })
    {
        both.lv2.setParameter (id, value);
        both.reference.set (id, value);
    }
    FakePlayHead head;
    both.reference.processor->setPlayHead (&head);
    holdEightNotes (both);
    ASSERT_TRUE (both.run (512));

    const Lv2Instance::Tempo tempo { 300, 90.0f };
    both.lv2.run (512, both.events, &tempo);
    both.reference.process (300);
    juce::AudioBuffer<float> expected (2, 512);
    expected.copyFrom (0, 0, both.reference.buffer, 0, 0, 300);
    expected.copyFrom (1, 0, both.reference.buffer, 1, 0, 300);
    head.setTempo (90.0);
    both.reference.process (212);
    expected.copyFrom (0, 300, both.reference.buffer, 0, 0, 212);
    expected.copyFrom (1, 300, both.reference.buffer, 1, 0, 212);

    for (int channel = 0; channel < 2; ++channel)
        EXPECT_EQ (std::memcmp (both.lv2.output (channel), expected.getReadPointer (channel), 512 * sizeof (float)), 0) << channel;
    for (int block = 0; block < 100; ++block)
        ASSERT_TRUE (both.run (512)) << "block " << block;
}

TEST_F (Lv2HostDriven, AStormOfMidiInOneBlockPlaysAsTheOtherFormatsPlayIt)
{
    // As many messages as the host's event buffer holds, far more than a
    // block usually brings: eight notes under a storm of pitch bends and
    // mod wheel moves, the last of which must arrive.
    TwoBuilds both (48000.0, 512);
    holdEightNotes (both);
    for (int i = 0; i < 2600; ++i)
        both.events.addEvent (i % 2 == 0 ? juce::MidiMessage::pitchWheel (1, (i * 37) % 16384)
                                         : juce::MidiMessage::controllerEvent (1, 1, i % 128),
                              30 + i * 480 / 2600);
    ASSERT_TRUE (both.run (512));
    for (int block = 0; block < 20; ++block)
        ASSERT_TRUE (both.run (512)) << "block " << block;
}

// ------------------------------------------------------------------ seeded

namespace
{
    // A host's script, drawn from a seed, and what the host and the plug-in
    // must agree on after each of its steps.
    class SeededHost
    {
    public:
        explicit SeededHost (uint32_t seed)
            : random (seed),
              both (pick ({ 44100.0, 48000.0 }), pick ({ 1, 64, 256, 512, 1024 }))
        {
            for (int row = 0; row < numParams; ++row)
            {
                const auto i = static_cast<size_t> (row);
                ports[i] = seen[i] = both.lv2.parameter (paramInfos[row].id);
            }
            ownChange.fill (false);
        }

        // Runs the script; an empty text when everything held, else what
        // went wrong and at which step.
        std::string play (int steps)
        {
            const bool tell = std::getenv ("VELMORA_LV2_TELL_STEPS") != nullptr;
            for (int step = 0; step < steps; ++step)
            {
                const auto what = takeStep();
                if (tell)
                    std::printf ("step %d: %s\n", step, what.c_str());
                if (! failure.empty())
                    return "step " + std::to_string (step) + " (" + what + "): " + failure;
            }
            return {};
        }

    private:
        std::mt19937 random;
        TwoBuilds both;
        Values ports {}, seen {}, reviewAgainst {};
        std::array<bool, numParams> ownChange {}, restoredOwnChange {};
        bool reviewPending = false;
        int notesStarted = 0;
        bool allNotesStarted = false;   // in an earlier block
        std::vector<int> keysHeld;
        std::string failure;

        struct Saved
        {
            std::string project;      // the host's: its ports and the plug-in's state
            juce::MemoryBlock block;  // the plug-in's own
            Values ports, seen;
            std::array<bool, numParams> ownChange;
        };
        std::vector<Saved> saved;

        template <typename T>
        T pick (std::initializer_list<T> choices)
        {
            return *(choices.begin() + std::uniform_int_distribution<size_t> (0, choices.size() - 1) (random));
        }

        int upTo (int last) { return std::uniform_int_distribution<int> (0, last) (random); }
        bool chance (double p) { return std::uniform_real_distribution<double> (0.0, 1.0) (random) < p; }

        std::string takeStep()
        {
            const int kind = upTo (99);
            if (kind < 45)
                return runBlock();
            if (kind < 75)
                return writePorts();
            if (kind < 87)
                return save();
            return restore();
        }

        // ------------------------------------------------------ host steps

        std::string writePorts()
        {
            const int count = 1 + upTo (3);
            for (int i = 0; i < count; ++i)
            {
                int row = upTo (numParams - 1);
                if (row == ParamIndex::noise || row == ParamIndex::reverb)
                    continue;

                const auto& info = paramInfos[row];
                float value = static_cast<float> (info.minValue + (info.maxValue - info.minValue) * std::uniform_real_distribution<double> (0.0, 1.0) (random));
                if (chance (0.3))   // a value on the parameter's own steps, or a bound
                    value = static_cast<float> (pick ({ info.minValue, info.maxValue, info.defaultValue }));
                if (chance (0.05))  // beyond its range
                    value = static_cast<float> (info.maxValue + 10.0);

                // A held note never ends by itself, so no voice is free for
                // a second note.
                if (row == ParamIndex::sustain)
                    value = std::max (value, 0.2f);

                ports[static_cast<size_t> (row)] = value;
                both.lv2.setParameter (info.id, value);
            }
            return "ports written";
        }

        std::string runBlock()
        {
            const int length = 1 + upTo (both.maximumBlock - 1);
            addMidi (length);

            // The host's values as the plug-in must take them at this block.
            for (int row = 0; row < numParams; ++row)
            {
                const auto i = static_cast<size_t> (row);
                // After a restore, where the state stands, a change the host
                // never heard of may stand with it.
                if (reviewPending)
                {
                    const bool stands = isSameValue (ports[i], reviewAgainst[i]);
                    seen[i] = stands ? ports[i] : std::nanf ("");
                    ownChange[i] = stands && restoredOwnChange[i];
                }
                if (ports[i] == seen[i])
                    continue;
                seen[i] = ports[i];
                ownChange[i] = false;
                both.reference.set (paramInfos[row].id, ports[i]);
            }
            reviewPending = false;

            const bool wheelMoved = hasModWheel();
            const auto label = "block of " + std::to_string (length);
            if (! both.run (length))
            {
                fail ("the sound differs from the other formats'");
                return label;
            }
            if (wheelMoved)
                ownChange[ParamIndex::vibrato] = true;
            allNotesStarted = notesStarted == 8;

            // What plays is what the ports hold (to the rounding of a
            // project's text), but for changes made inside the plug-in that
            // no editor could carry to the host.
            for (int row = 0; row < numParams; ++row)
            {
                const auto i = static_cast<size_t> (row);
                if (! ownChange[i] && ! isSameValue (both.played (row), both.held (row, ports[i])))
                {
                    fail (rowName (row) + " plays " + std::to_string (both.played (row)) + ", its port holds " + std::to_string (ports[i]));
                    return label;
                }
            }
            return label;
        }

        // Notes at random samples: at most one per voice, all of them started
        // in blocks before any is let go, so each voice plays a single note.
        void addMidi (int length)
        {
            const int count = upTo (3);
            for (int i = 0; i < count; ++i)
            {
                const int at = upTo (length - 1);
                if (notesStarted < 8 && chance (0.5))
                {
                    const int key = 40 + 4 * notesStarted++;
                    keysHeld.push_back (key);
                    both.events.addEvent (juce::MidiMessage::noteOn (1, key, static_cast<juce::uint8> (40 + upTo (87))), at);
                }
                else if (allNotesStarted && ! keysHeld.empty() && chance (0.3))
                {
                    both.events.addEvent (juce::MidiMessage::noteOff (1, keysHeld.back()), at);
                    keysHeld.pop_back();
                }
                else if (chance (0.3))
                    both.events.addEvent (juce::MidiMessage::controllerEvent (1, 1, upTo (127)), at);
            }
        }

        bool hasModWheel() const
        {
            for (const auto event : both.events)
            {
                const auto message = event.getMessage();
                if (message.isController() && message.getControllerNumber() == 1)
                    return true;
            }
            return false;
        }

        std::string save()
        {
            Saved s;
            s.project = both.lv2.saveHostState();
            s.block = both.lv2.stateBlock();
            s.ports = ports;
            s.seen = reviewPending ? reviewAgainst : seen;
            s.ownChange = reviewPending ? restoredOwnChange : ownChange;

            // The state holds what plays, to the bit. (The other formats'
            // own state can hold a value a rounding step from what they play
            // after a restore: that is left to them.)
            const auto inState = valuesIn (s.block);
            for (int row = 0; row < numParams; ++row)
                if (inState[static_cast<size_t> (row)] != both.played (row))
                {
                    fail ("the saved " + rowName (row) + " is " + juce::String (inState[static_cast<size_t> (row)], 9).toStdString()
                          + ", it plays " + juce::String (both.played (row), 9).toStdString());
                    return "save";
                }

            saved.push_back (std::move (s));
            return "save";
        }

        std::string restore()
        {
            if (saved.empty())
                return save();

            const auto& s = saved[static_cast<size_t> (upTo (static_cast<int> (saved.size()) - 1))];
            both.reference.processor->setStateInformation (s.block.getData(), static_cast<int> (s.block.getSize()));

            // The project's ports and state, in either order; or the
            // plug-in's state alone, the host keeping its ports.
            const int how = upTo (2);
            if (how < 2)
            {
                if (! both.lv2.restoreHostState (s.project, how == 0))
                {
                    fail ("the project did not restore");
                    return "restore";
                }
                // As the project's text gave them back, rounded.
                for (int row = 0; row < numParams; ++row)
                    ports[static_cast<size_t> (row)] = both.lv2.parameter (paramInfos[row].id);
                reviewAgainst = s.seen;
            }
            else
            {
                if (both.lv2.restoreStateBlock (s.block) != 0)
                {
                    fail ("the state did not restore");
                    return "restore";
                }
                reviewAgainst.fill (std::nanf (""));
            }

            restoredOwnChange = s.ownChange;
            reviewPending = true;
            return how == 0 ? "restore, ports first" : how == 1 ? "restore, state first" : "restore of the state alone";
        }

        void fail (const std::string& what) { failure = what; }
    };
}

// VELMORA_LV2_TELL_STEPS=1 prints each seed's steps and where a sound first
// differs.
TEST_F (Lv2HostDriven, SeededHostsPlayAndSaveWhatThePortsHold)
{
    const int seeds = environmentNumber ("VELMORA_LV2_SEEDS", 200);
    const int first = environmentNumber ("VELMORA_LV2_FIRST_SEED", 1);
    int failures = 0;

    for (int seed = first; seed < first + seeds && failures < 5; ++seed)
    {
        SeededHost host (static_cast<uint32_t> (seed));
        const auto failure = host.play (120);
        if (! failure.empty())
        {
            ++failures;
            ADD_FAILURE() << "seed " << seed << " (VELMORA_LV2_FIRST_SEED=" << seed << " VELMORA_LV2_SEEDS=1): " << failure;
        }
    }
    std::printf ("%d seeds from %d, %d failed\n", seeds, first, failures);
}

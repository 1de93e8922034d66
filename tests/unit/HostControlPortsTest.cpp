#include "formats/HostControlPorts.h"
#include "tests/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
    // What the plug-in told the host, in order.
    struct Sent
    {
        enum Kind { touchBegin, value, touchEnd } kind;
        int row;
        float number;

        bool operator== (const Sent& other) const
        {
            return kind == other.kind && row == other.row && (kind != value || number == other.number);
        }
    };

    std::ostream& operator<< (std::ostream& out, const Sent& sent)
    {
        const char* kinds[] = { "touch", "value", "release" };
        return out << kinds[sent.kind] << " " << paramInfos[sent.row].id << (sent.kind == Sent::value ? " = " + std::to_string (sent.number) : "");
    }

    // A host's side of the editor: it records what it is told and, like a
    // host that takes the editor's values, can put them on its ports.
    struct FakeHost : HostControlPorts::Host
    {
        std::vector<Sent> sent;
        std::vector<float>* ports = nullptr;   // set: written values reach the ports at once

        void touch (int row, bool grabbed) override { sent.push_back ({ grabbed ? Sent::touchBegin : Sent::touchEnd, row, 0.0f }); }

        void write (int row, float value) override
        {
            sent.push_back ({ Sent::value, row, value });
            if (ports != nullptr)
                (*ports)[static_cast<size_t> (row)] = value;
        }

        std::vector<Sent> take() { return std::exchange (sent, {}); }
    };

    constexpr double rate = 48000.0;
    constexpr int delayTime = ParamIndex::time;

    struct HostControlPortsTest : testing::Test
    {
        ProcessorHarness harness;
        BrisfoldAudioProcessor& processor = *harness.processor;
        HostControlPorts bridge { processor, processor.rawParamValues, rate };
        std::vector<float> ports;
        FakeHost host;

        HostControlPortsTest()
        {
            harness.prepare (rate, 512);
            for (const auto& info : paramInfos)
                ports.push_back (static_cast<float> (info.defaultValue));
            for (int row = 0; row < numParams; ++row)
                bridge.connect (row, &ports[static_cast<size_t> (row)]);
        }

        // One block as the host runs it: the ports, then the sound.
        void runBlock (uint32_t numSamples = 512)
        {
            bridge.applyHostChanges (numSamples);
            harness.process (static_cast<int> (numSamples));
        }

        void runFor (double seconds)
        {
            for (double played = 0.0; played < seconds; played += 512.0 / rate)
                runBlock();
        }

        float sound (int row) const { return processor.rawParamValues[static_cast<size_t> (row)]->load(); }

        float parameter (int row) const
        {
            const auto* p = dynamic_cast<juce::RangedAudioParameter*> (processor.getParameters()[row]);
            return p->convertFrom0to1 (p->getValue());
        }

        void setFromEditor (int row, float value)
        {
            auto* p = dynamic_cast<juce::RangedAudioParameter*> (processor.getParameters()[row]);
            p->setValueNotifyingHost (p->convertTo0to1 (value));
        }

        void gesture (int row, bool begin)
        {
            auto* p = processor.getParameters()[row];
            begin ? p->beginChangeGesture() : p->endChangeGesture();
        }
    };
}

TEST_F (HostControlPortsTest, AValueOnAPortReachesTheSoundInItsBlockAndNeverGoesBack)
{
    struct Case { int row; float written; float held; };
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        { delayTime, 500.0f, 500.0f },
        { delayTime, 500.4f, 500.0f },               // snapped to the interval
        { delayTime, 99999.0f, 2980.0f },            // clamped
        { delayTime, -inf, 40.0f },
        { delayTime, nan, 40.0f },                   // no value: the last one stays
        { ParamIndex::pitch, 5.0f, 4.0f },
        { ParamIndex::bp1, 1.0f, 1.0f },
        { ParamIndex::fdbk, 0.5f, 0.5f },
        { ParamIndex::volume, inf, 1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << paramInfos[c.row].id << " written " << c.written);
        ports[static_cast<size_t> (c.row)] = c.written;
        bridge.applyHostChanges (512);
        EXPECT_EQ (sound (c.row), c.held);

        bridge.takeHostValues();
        EXPECT_FLOAT_EQ (parameter (c.row), c.held);
        bridge.sendChangesTo (host);
        EXPECT_TRUE (host.take().empty());
    }

    // A port the host disconnected is left alone.
    bridge.connect (ParamIndex::tilt, nullptr);
    ports[ParamIndex::tilt] = 0.9f;
    runBlock();
    EXPECT_EQ (sound (ParamIndex::tilt), 0.0f);
}

TEST_F (HostControlPortsTest, ChangesMadeInsideThePluginReachTheHostAsTouchedValues)
{
    // A knob drag between two of the host's idle calls: one value, the last.
    gesture (delayTime, true);
    for (const float value : { 300.0f, 400.0f, 700.0f })
        setFromEditor (delayTime, value);
    gesture (delayTime, false);
    bridge.sendChangesTo (host);
    EXPECT_EQ (host.take(), (std::vector<Sent> { { Sent::touchBegin, delayTime, 0 }, { Sent::value, delayTime, 700.0f }, { Sent::touchEnd, delayTime, 0 } }));

    // A drag over several idle calls stays one touch.
    gesture (ParamIndex::fdbk, true);
    setFromEditor (ParamIndex::fdbk, 0.3f);
    bridge.sendChangesTo (host);
    setFromEditor (ParamIndex::fdbk, 0.6f);
    bridge.sendChangesTo (host);
    gesture (ParamIndex::fdbk, false);
    bridge.sendChangesTo (host);
    EXPECT_EQ (host.take(), (std::vector<Sent> { { Sent::touchBegin, ParamIndex::fdbk, 0 }, { Sent::value, ParamIndex::fdbk, 0.3f },
                                                 { Sent::value, ParamIndex::fdbk, 0.6f }, { Sent::touchEnd, ParamIndex::fdbk, 0 } }));

    // A change without a gesture (a preset, undo, a restored state) is a
    // touch of its own.
    setFromEditor (ParamIndex::bp3, 1.0f);
    bridge.sendChangesTo (host);
    EXPECT_EQ (host.take(), (std::vector<Sent> { { Sent::touchBegin, ParamIndex::bp3, 0 }, { Sent::value, ParamIndex::bp3, 1.0f },
                                                 { Sent::touchEnd, ParamIndex::bp3, 0 } }));

    // The mod wheel moves "vibrato" on the audio thread.
    harness.midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, 127), 0);
    runBlock();
    bridge.sendChangesTo (host);
    EXPECT_EQ (host.take(), (std::vector<Sent> { { Sent::touchBegin, ParamIndex::vibrato, 0 }, { Sent::value, ParamIndex::vibrato, 1.0f },
                                                 { Sent::touchEnd, ParamIndex::vibrato, 0 } }));

    // An editor that closes mid-drag ends its touch.
    gesture (ParamIndex::rate, true);
    setFromEditor (ParamIndex::rate, 5.0f);
    bridge.finishWith (host);
    EXPECT_EQ (host.take(), (std::vector<Sent> { { Sent::touchBegin, ParamIndex::rate, 0 }, { Sent::value, ParamIndex::rate, 5.0f },
                                                 { Sent::touchEnd, ParamIndex::rate, 0 } }));
}

TEST_F (HostControlPortsTest, TheHostsEchoesOfAStillMovingKnobDoNotPullItBack)
{
    gesture (delayTime, true);
    setFromEditor (delayTime, 300.0f);
    bridge.sendChangesTo (host);
    setFromEditor (delayTime, 700.0f);
    bridge.sendChangesTo (host);
    host.take();

    // The host passes the values on one block late each.
    for (const float echo : { 300.0f, 700.0f })
    {
        ports[delayTime] = echo;
        runBlock();
        EXPECT_EQ (sound (delayTime), 700.0f) << "echo " << echo;
        bridge.takeHostValues();
        EXPECT_EQ (sound (delayTime), 700.0f) << "echo " << echo;
        EXPECT_EQ (parameter (delayTime), 700.0f) << "echo " << echo;
    }

    gesture (delayTime, false);
    bridge.sendChangesTo (host);
    EXPECT_EQ (host.take(), (std::vector<Sent> { { Sent::touchEnd, delayTime, 0 } }));

    // Later the host's own change counts again.
    ports[delayTime] = 900.0f;
    runBlock();
    EXPECT_EQ (sound (delayTime), 900.0f);
}

TEST_F (HostControlPortsTest, AValueTheHostDoesNotTakeGivesWayToTheHostsAfterTheWait)
{
    // Automation playing: the host keeps its port at 1000 whatever it is sent.
    setFromEditor (delayTime, 700.0f);
    bridge.sendChangesTo (host);
    host.take();

    runFor (HostControlPorts::echoWaitSeconds * 0.8);
    bridge.takeHostValues();
    EXPECT_EQ (sound (delayTime), 700.0f);

    runFor (HostControlPorts::echoWaitSeconds * 0.4);
    EXPECT_EQ (sound (delayTime), 1000.0f);
    bridge.takeHostValues();
    EXPECT_EQ (parameter (delayTime), 1000.0f);
    bridge.sendChangesTo (host);
    EXPECT_TRUE (host.take().empty());
}

TEST_F (HostControlPortsTest, HostAndPluginAgreeOnWhicheverChangedLast)
{
    // The host's change reaches the sound after a change made here that
    // was not sent yet: the host's is the newer.
    setFromEditor (delayTime, 700.0f);
    ports[delayTime] = 500.0f;
    runBlock();
    bridge.takeHostValues();
    bridge.sendChangesTo (host);
    EXPECT_TRUE (host.take().empty());
    EXPECT_EQ (parameter (delayTime), 500.0f);
    EXPECT_EQ (sound (delayTime), 500.0f);

    // A change made here after the host's reached the sound is the newer,
    // whether it is sent before or after the parameter takes the host's.
    for (const bool sentFirst : { true, false })
    {
        SCOPED_TRACE (sentFirst ? "sent first" : "taken first");
        ports[delayTime] = 600.0f;
        runBlock();
        setFromEditor (delayTime, 800.0f);
        if (sentFirst)
            bridge.sendChangesTo (host);
        bridge.takeHostValues();
        bridge.sendChangesTo (host);
        EXPECT_EQ (host.take(), (std::vector<Sent> { { Sent::touchBegin, delayTime, 0 }, { Sent::value, delayTime, 800.0f },
                                                     { Sent::touchEnd, delayTime, 0 } }));
        EXPECT_EQ (parameter (delayTime), 800.0f);
        EXPECT_EQ (sound (delayTime), 800.0f);

        // The host takes it.
        ports[delayTime] = 800.0f;
        runFor (HostControlPorts::echoWaitSeconds * 2);
        bridge.takeHostValues();
        EXPECT_EQ (parameter (delayTime), 800.0f);
        EXPECT_EQ (sound (delayTime), 800.0f);
    }
}

TEST_F (HostControlPortsTest, EveryValueTheHostSetsReachesTheParametersAndTheirState)
{
    // Each value after the first too: the parameter objects must see a
    // change, or the value tree, the saved state and undo keep the first.
    for (const float value : { 400.0f, 500.0f, 600.0f })
    {
        ports[delayTime] = value;
        ports[ParamIndex::fdbk] = value / 1000.0f;
        runBlock();
        bridge.takeHostValues();
    }

    const auto state = processor.parameters.copyState();
    EXPECT_FLOAT_EQ (static_cast<float> (state.getChildWithProperty ("id", "time")["value"]), 600.0f);
    EXPECT_FLOAT_EQ (static_cast<float> (state.getChildWithProperty ("id", "fdbk")["value"]), 0.6f);
    EXPECT_EQ (sound (delayTime), 600.0f);
}

TEST_F (HostControlPortsTest, AfterARestoreThePortsPlayAgainUnlessTheyHoldWhatTheHostHeldWhenSaved)
{
    ports[delayTime] = 500.0f;
    ports[ParamIndex::tilt] = 0.5f;
    runBlock();

    ProcessorHarness other;
    other.set ("time", 1500.0f);
    other.set ("tilt", -0.5f);
    juce::MemoryBlock state;
    other.processor->getStateInformation (state);
    const auto restore = [&] (bool carriedByEditor, const HostControlPorts::PortValues* portsWhenSaved) {
        bridge.prepareForRestore();
        processor.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
        bridge.stateRestored (carriedByEditor, portsWhenSaved);
        runBlock();
    };

    // No editor to tell the host: the host's values play again, also
    // where the port never changes afterwards.
    restore (false, nullptr);
    EXPECT_EQ (sound (delayTime), 500.0f);
    EXPECT_EQ (sound (ParamIndex::tilt), 0.5f);
    bridge.takeHostValues();
    EXPECT_EQ (parameter (delayTime), 500.0f);

    // A port that still holds what the host held when the state was saved
    // keeps the state's value (a change the host never heard of).
    auto whenSaved = bridge.portValuesSeen();
    whenSaved[ParamIndex::tilt] = -0.5f;
    restore (false, &whenSaved);
    EXPECT_EQ (sound (delayTime), 1500.0f);
    EXPECT_EQ (sound (ParamIndex::tilt), 0.5f);

    // With an editor open, the restored values play and go to the host.
    restore (true, nullptr);
    EXPECT_EQ (sound (delayTime), 1500.0f);
    EXPECT_EQ (sound (ParamIndex::tilt), -0.5f);
    ports[ParamIndex::tilt] = 0.25f;
    runBlock();
    EXPECT_EQ (sound (delayTime), 1500.0f);
    EXPECT_EQ (sound (ParamIndex::tilt), 0.25f);
}

TEST_F (HostControlPortsTest, AnEditorThatOpensSendsWhatTheHostMissedAndNothingItHolds)
{
    // A project reopened: the host puts the saved values on its ports and
    // restores the state that has them too, before the first block; one
    // more value changes while no editor is open.
    ports[delayTime] = 500.0f;
    ports[ParamIndex::drywet] = 0.75f;
    ProcessorHarness saved;
    saved.set ("time", 500.0f);
    saved.set ("drywet", 0.75f);
    juce::MemoryBlock state;
    saved.processor->getStateInformation (state);
    processor.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    bridge.stateRestored (false, nullptr);
    runBlock();
    bridge.takeHostValues();
    setFromEditor (ParamIndex::reverb, 0.4f);

    bridge.sendChangesTo (host);
    EXPECT_EQ (host.take(), (std::vector<Sent> { { Sent::touchBegin, ParamIndex::reverb, 0 }, { Sent::value, ParamIndex::reverb, 0.4f },
                                                 { Sent::touchEnd, ParamIndex::reverb, 0 } }));

    // A knob moved away and back before the host took the first move: the
    // host must hear the way back too.
    gesture (delayTime, true);
    setFromEditor (delayTime, 600.0f);
    bridge.sendChangesTo (host);
    setFromEditor (delayTime, 500.0f);
    gesture (delayTime, false);
    bridge.sendChangesTo (host);
    EXPECT_EQ (host.take(), (std::vector<Sent> { { Sent::touchBegin, delayTime, 0 }, { Sent::value, delayTime, 600.0f },
                                                 { Sent::value, delayTime, 500.0f }, { Sent::touchEnd, delayTime, 0 } }));
}

#include "tests/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

// A host may restore state on its message thread while the audio thread is
// inside processBlock. Run both at full speed and let the thread sanitizer
// (in the sanitizer build) or the output check (in every build) catch a fault.
TEST (StateRestoreStress, RestoreWhileProcessing)
{
    ProcessorHarness h;
    h.prepare (48000.0, 128);
    h.switchEverythingOn();

    // Two states to alternate between, so that every restore changes values.
    juce::MemoryBlock states[2];
    h.processor->getStateInformation (states[0]);
    h.set ("tilt", 0.8f);
    h.set ("time", 90.0f);
    h.set ("bp2", 0.0f);
    h.processor->getStateInformation (states[1]);

    std::atomic<bool> stop { false };
    std::atomic<bool> bad { false };
    std::atomic<int> blocks { 0 };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 128);
        juce::MidiBuffer midi;
        midi.ensureSize (256);
        int block = 0;
        while (! stop.load())
        {
            buffer.clear();
            if (block % 20 == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 48 + block % 24, (juce::uint8) 100), 0);
            if (block % 20 == 10)
                midi.addEvent (juce::MidiMessage::allNotesOff (1), 0);
            if (block % 7 == 0)
                midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, block % 128), 3);

            h.processor->processBlock (buffer, midi);
            midi.clear();

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 128; ++i)
                    if (! std::isfinite (buffer.getSample (c, i)))
                        bad = true;
            ++block;
            blocks = block;
        }
    });

    // This thread is the message thread of the test program.
    const char junk[] = "VC2!\x00\x00\x00\x00";
    for (int i = 0; i < 300 || blocks.load() < 300; ++i)
    {
        if (i % 3 == 2)
            h.processor->setStateInformation (junk, sizeof (junk));
        else
            h.processor->setStateInformation (states[i % 2].getData(), (int) states[i % 2].getSize());

        juce::MemoryBlock saved;
        h.processor->getStateInformation (saved);
        EXPECT_GT (saved.getSize(), 8u);
    }

    stop = true;
    audio.join();
    EXPECT_FALSE (bad.load());
}

/*
 * Moves each MIDI event that is timestamped before the block's end into the buffer at a sample
 * offset, starting from nextEvent and leaving it past the last event taken, so consecutive calls
 * walk the sequence once.
 */
#include "BlockEvents.h"

void collectBlockEvents (const juce::MidiMessageSequence& midi, int& nextEvent, int start, int length,
                         double sampleRate, juce::MidiBuffer& events)
{
    const double blockEnd = static_cast<double> (start + length) / sampleRate;

    events.clear();
    while (nextEvent < midi.getNumEvents())
    {
        const auto& message = midi.getEventPointer (nextEvent)->message;
        if (message.getTimeStamp() >= blockEnd)
            break;
        // Rounding or an event that is already late can fall outside the block; clamping keeps the
        // offset within 0 to length - 1.
        const int offset = juce::jlimit (0, length - 1, juce::roundToInt (message.getTimeStamp() * sampleRate) - start);
        events.addEvent (message, offset);
        ++nextEvent;
    }
}

#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// The events of the sequence (timestamps in seconds) that fall into the block
// of length samples from start, from nextEvent on, placed at their nearest
// sample; nextEvent moves past them. Shared by the VST3 and LV2 test hosts,
// so both place a phrase's events alike.
void collectBlockEvents (const juce::MidiMessageSequence& midi, int& nextEvent, int start, int length,
                         double sampleRate, juce::MidiBuffer& events);

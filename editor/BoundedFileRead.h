#pragma once

#include <JuceHeader.h>

#include <atomic>

// Reads a small file the editor keeps (settings, background choice,
// pictures). Only a regular file is read, after following links, and only
// when it holds at most largestBytes: a named pipe would block the host's
// message thread for ever, and a device such as /dev/zero never ends, while
// both report a size of 0.
//
// Returns false (and leaves contents empty) for anything else, and when the
// file cannot be opened or read or its buffer cannot be allocated. When
// cancelled is given, the file is read a megabyte at a time and the reading
// gives up, returning false, once the flag is set: a slow disk or network
// mount holds whoever waits for the reader for one read at most.
bool readRegularFile (const juce::File& file, juce::int64 largestBytes, juce::MemoryBlock& contents,
                      const std::atomic<bool>* cancelled = nullptr);

// The same, as UTF-8 text; an empty string when the file is not read.
juce::String readRegularTextFile (const juce::File& file, juce::int64 largestBytes);

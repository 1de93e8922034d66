#pragma once

#include <JuceHeader.h>

#include <set>

namespace kestrune
{
    // The four metadata texts of a preset. A plain value: no link to a file.
    struct PresetInfo
    {
        juce::String name;
        juce::String author;
        juce::String type;
        juce::String notes;
    };

    // One preset of the library: its whole document (a parameter state with
    // its PROGRAM and NOTES children) and the metadata read from it.
    struct Preset
    {
        Preset (juce::XmlElement document, const PresetInfo& info, const juce::File& sourceFile)
            : xml (std::move (document)),
              name (info.name),
              author (info.author),
              type (info.type),
              notes (info.notes),
              file (sourceFile)
        {
        }

        juce::XmlElement xml;
        juce::String name;
        juce::String author;
        juce::String type;
        juce::String notes;
        juce::File file;   // empty for the stand-in preset of an empty folder
    };

    // The types and authors that narrow the visible presets: a preset shows
    // when its type OR its author is listed.
    struct PresetFilter
    {
        std::set<juce::String> types;
        std::set<juce::String> authors;
    };
}

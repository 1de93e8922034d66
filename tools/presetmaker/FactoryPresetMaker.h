#pragma once

#include <JuceHeader.h>

#include "presets/PresetManager.h"

#include <vector>

// The factory presets are made, not typed: each recipe names the parameter
// values that differ from a fresh instance's, and the file is saved from a
// real processor's parameter state the way the product saves a preset.
namespace FactoryPresets
{
    constexpr const char* author = "Kestrune";

    struct Setting
    {
        const char* id;     // parameter identifier, e.g. "timbre"
        double value;       // in the parameter's own units (ms, semitones, 0..1)
    };

    struct Recipe
    {
        const char* type;
        const char* name;
        const char* notes;
        std::vector<Setting> settings;
    };

    // Every factory preset, in the order they are made.
    const std::vector<Recipe>& recipes();

    kestrune::PresetInfo infoFor (const Recipe& recipe);

    // Where the recipe's file lies below a preset folder: <type>/<name>.xml.
    juce::File fileFor (const juce::File& presetFolder, const Recipe& recipe);

    // What is wrong with the recipe (an unknown parameter, a value the
    // parameter cannot hold exactly, a name that cannot be a file name), or
    // an empty text.
    juce::String problemsWith (const Recipe& recipe);

    // The preset document: a fresh processor's parameters set as the recipe
    // says, through the parameter objects as a host or a user would set them,
    // then the live state with the recipe's metadata. Only for a recipe
    // without problems.
    std::unique_ptr<juce::XmlElement> makeDocument (const Recipe& recipe);
}

/*
 * Turns a recipe into a checked preset file. problemsWith validates the names and every setting
 * against the parameter table. fileFor maps the recipe to <type>/<name>.xml, and makeDocument
 * applies the settings to a fresh processor and wraps its state with infoFor's metadata. Callers
 * must run problemsWith first, because makeDocument dereferences each parameter it looks up.
 */
#include "FactoryPresetMaker.h"

#include "engine/BrisfoldAudioProcessor.h"

#include <cmath>
#include <memory>

namespace FactoryPresets
{
    namespace
    {
        // Values are written in the parameter's units and must survive the
        // trip through the normalised range unchanged: a value off the
        // parameter's grid would be snapped silently to another sound.
        bool holdsExactly (const ParamInfo& info, double value)
        {
            if (value < info.minValue || value > info.maxValue)
                return false;

            // Without a positive interval there is no grid to check, so any in-range value passes.
            if (info.interval <= 0.0)
                return true;

            const auto steps = (value - info.minValue) / info.interval;
            // Compares the step count with its nearest whole number. With minimum 0 and interval
            // 0.05, 0.35 gives 7 steps and passes, while 0.33 gives 6.6 and fails. The 1e-6 slack
            // absorbs floating-point error from the division.
            return std::abs (steps - std::round (steps)) < 1.0e-6;
        }
    }

    kestrune::PresetInfo infoFor (const Recipe& recipe)
    {
        return { recipe.name, author, recipe.type, recipe.notes };
    }

    juce::File fileFor (const juce::File& presetFolder, const Recipe& recipe)
    {
        return presetFolder.getChildFile (recipe.type).getChildFile (juce::String (recipe.name) + ".xml");
    }

    juce::String problemsWith (const Recipe& recipe)
    {
        juce::StringArray problems;

        // Type and name become a folder and a file name, so each must be non-empty and left
        // unchanged by createLegalFileName.
        for (const auto* text : { recipe.type, recipe.name })
            if (juce::String (text).isEmpty() || juce::File::createLegalFileName (text) != juce::String (text))
                problems.add ("\"" + juce::String (text) + "\" cannot be a file or folder name");

        for (const auto& setting : recipe.settings)
        {
            const int row = findParamIndex (setting.id);

            if (row < 0)
                problems.add ("no parameter \"" + juce::String (setting.id) + "\"");
            else if (! holdsExactly (paramInfos[row], setting.value))
                problems.add (juce::String (setting.id) + " cannot hold " + juce::String (setting.value));
        }

        return problems.joinIntoString ("; ");
    }

    std::unique_ptr<juce::XmlElement> makeDocument (const Recipe& recipe)
    {
        // 4.4 MB of effect state: never on the stack.
        const auto processor = std::make_unique<BrisfoldAudioProcessor>();

        for (const auto& setting : recipe.settings)
        {
            auto* parameter = processor->parameters.getParameter (setting.id);
            parameter->beginChangeGesture();
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (static_cast<float> (setting.value)));
            parameter->endChangeGesture();
        }

        const auto state = processor->parameters.copyState();
        return kestrune::PresetManager::createPresetTree (state, infoFor (recipe)).createXml();
    }
}

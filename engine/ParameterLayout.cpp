/*
 * Builds the host's parameter layout from the parameter table. It adds one float parameter per
 * row, in table order, with the row's range, step, default, a per-row skew and a text rule chosen
 * by row. The delay-time rule reads the sync parameter's raw value through the processor, so its
 * text follows the sync switch.
 */
#include "BrisfoldAudioProcessor.h"

#include "ParamText.h"

namespace
{
    using TextRule = std::function<juce::String (float, int)>;

    // Adapts a one-argument text rule to the host's value-and-length signature by dropping the
    // length.
    template <typename Rule>
    TextRule ignoringLength (Rule rule)
    {
        return [rule] (float v, int) { return rule (v); };
    }

    // A skew below 1 gives the lower end of the range more travel; rows not listed stay linear.
    float skewFor (int row)
    {
        switch (row)
        {
            case ParamIndex::time:      return 0.8f;
            case ParamIndex::fmit:      return 0.37f;
            case ParamIndex::squeezeit: return 0.37f;
            case ParamIndex::envms:     return 0.4f;
            case ParamIndex::rate:      return 0.4f;
            case ParamIndex::attack:    return 0.5f;
            case ParamIndex::decay:     return 0.5f;
            case ParamIndex::release:   return 0.5f;
            case ParamIndex::volume:    return 0.2f;
            default:                    return 1.0f;
        }
    }
}

juce::AudioProcessorValueTreeState::ParameterLayout BrisfoldAudioProcessor::createParameterLayout()
{
    // The delay-time text depends on "sync"; the pointer is filled once the
    // parameters exist, and until then the text reads as unsynced.
    const auto delayTimeText = [this] (float v, int) {
        // Null until the processor fills its raw-value pointers, and then the time reads as
        // unsynced.
        const auto* sync = rawParamValues[ParamIndex::sync];
        return ParamText::delayTime (v, sync != nullptr && sync->load() > 0.5f);
    };

    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (const auto& info : paramInfos)
    {
        const int row = info.index;
        // The last argument makes the skew symmetric about the centre, only for squeezeit, whose
        // -1000..1000 range centres on 0.
        const juce::NormalisableRange<float> range (static_cast<float> (info.minValue),
                                                    static_cast<float> (info.maxValue),
                                                    static_cast<float> (info.interval),
                                                    skewFor (row),
                                                    row == ParamIndex::squeezeit);

        auto attributes = juce::AudioParameterFloatAttributes();

        switch (row)
        {
            case ParamIndex::time:
                attributes = attributes.withStringFromValueFunction (delayTimeText);
                break;
            case ParamIndex::fmit:
            case ParamIndex::squeezeit:
                attributes = attributes.withStringFromValueFunction (ignoringLength (ParamText::multiplier));
                break;
            case ParamIndex::envms:
                attributes = attributes.withStringFromValueFunction (ignoringLength (ParamText::milliseconds));
                break;
            case ParamIndex::flangerit:
                attributes = attributes.withStringFromValueFunction (ignoringLength (ParamText::twoDecimalsOrOff));
                break;
            case ParamIndex::pitch:
                attributes = attributes.withStringFromValueFunction (ignoringLength (ParamText::ratio));
                break;
            case ParamIndex::reverb:
                attributes = attributes.withStringFromValueFunction (ignoringLength (ParamText::reverb));
                break;
            case ParamIndex::rate:
                // Rate keeps the default value text and only gains a " Hz" label.
                attributes = attributes.withLabel (" Hz");
                break;
            case ParamIndex::volume:
                // Volume keeps the default attributes.
                break;
            default:
                // Every other row shows four decimals.
                attributes = attributes.withStringFromValueFunction (ignoringLength (ParamText::fourDecimals));
                break;
        }

        // Each parameter is registered under its table identifier with version hint 1.
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { info.id, 1 },
                                                                 info.name,
                                                                 range,
                                                                 static_cast<float> (info.defaultValue),
                                                                 attributes));
    }

    return layout;
}

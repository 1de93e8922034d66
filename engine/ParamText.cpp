/*
 * Turns denormalised parameter values into display text, one function per rule. delayTime shows
 * milliseconds unless synced, and then it shows the note label of the row syncIndexForTime picks.
 */
#include "ParamText.h"

#include "ParamInfo.h"

#include <cmath>

namespace ParamText
{
    juce::String fourDecimals (float v) { return juce::String (v, 4); }

    juce::String multiplier (float v)
    {
        const int n = juce::roundToInt (v);
        // 370.4 shows as "370 mult"; anything rounding to 0 shows "off".
        return n == 0 ? juce::String ("off") : juce::String (n) + " mult";
    }

    juce::String milliseconds (float v) { return juce::String (juce::roundToInt (v)) + " ms"; }

    int syncIndexForTime (float timeMs) noexcept
    {
        // 1000 ms gives floor (840 / 2820 x 10) = 2, row "1/16D"; 2980 ms gives 10; times below
        // 160 ms give negative rows.
        return static_cast<int> (std::floor ((timeMs - 160.0f) / 2820.0f * 10.0f));
    }

    juce::String delayTime (float v, bool syncOn)
    {
        if (! syncOn)
            return milliseconds (v);

        char label[8] = {};
        tempoDivision (static_cast<float> (syncIndexForTime (v)), label);
        return label;
    }

    juce::String twoDecimalsOrOff (float v)
    {
        // Values within 0.01 of zero read "off".
        return std::abs (v) < 0.01f ? juce::String ("off") : juce::String (v, 2);
    }

    juce::String reverb (float v) { return v > 0.0f ? juce::String() : juce::String ("off"); }

    juce::String ratio (float v)
    {
        // These steps play a musical interval next to the nominal one (a fifth
        // rather than -8, say), so the text names the interval that is heard.
        if (v == 8.0f)        v = 7.0f;
        else if (v == -8.0f)  v = -7.0f;
        else if (v == 20.0f)  v = 19.0f;
        else if (v == -20.0f) v = -19.0f;
        else if (v == -4.0f)  v = -5.0f;

        const int n = juce::roundToInt (v);
        // Positive steps get a plus sign, so 12 reads "+12" and -12 "-12".
        return n > 0 ? "+" + juce::String (n) : juce::String (n);
    }
}

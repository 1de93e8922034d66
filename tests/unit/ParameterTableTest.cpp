// The parameter table as the host sees it: ranges, defaults, steps, skews
// and the text each parameter shows for a value.

#include "engine/BrisfoldAudioProcessor.h"

#include <memory>
#include "engine/ParamText.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
    // Looks the parameter up by its id in the processor's parameter tree and hands back the
    // host-facing object, so each test reads the same parameter the host would.
    juce::RangedAudioParameter& param (BrisfoldAudioProcessor& p, const char* id)
    {
        return *p.parameters.getParameter (id);
    }

    // Normalises a value given in the parameter's own units through its range, so skew and step
    // snapping apply, then asks for its text with room for 1024 characters so no text is cut
    // short.
    juce::String textFor (BrisfoldAudioProcessor& p, const char* id, float value)
    {
        auto& par = param (p, id);
        return par.getText (par.convertTo0to1 (value), 1024);
    }
}

// Each table entry must sit at its own index in the host's list and agree with the table in id,
// name, range, step and default. The default must hold both in the parameter and in the
// processor's raw value.
TEST (ParameterTable, HostParametersFollowTheTableInOrder)
{
    auto pInstance = std::make_unique<BrisfoldAudioProcessor>(); // too large for the stack
    auto& p = *pInstance;
    const auto& hostParams = p.getParameters();
    ASSERT_EQ (hostParams.size(), numParams);

    for (const auto& info : paramInfos)
    {
        SCOPED_TRACE (info.id);
        // ASSERT_NE returns from the whole test, so one entry of another type ends the checks of
        // every entry after it.
        auto* ranged = dynamic_cast<juce::AudioParameterFloat*> (hostParams[info.index]);
        ASSERT_NE (ranged, nullptr);
        EXPECT_EQ (ranged->getParameterID(), info.id);
        EXPECT_EQ (ranged->getName (124), info.name);
        EXPECT_EQ (ranged->range.start, static_cast<float> (info.minValue));
        EXPECT_EQ (ranged->range.end, static_cast<float> (info.maxValue));
        EXPECT_EQ (ranged->range.interval, static_cast<float> (info.interval));
        EXPECT_FLOAT_EQ (ranged->get(), static_cast<float> (info.defaultValue));
        EXPECT_FLOAT_EQ (p.rawParamValues[static_cast<size_t> (info.index)]->load(), static_cast<float> (info.defaultValue));
        EXPECT_TRUE (ranged->isAutomatable());
        EXPECT_EQ (ranged->getVersionHint(), 1);

        // A toggle must span exactly 0 to 1 in steps of 1, so the host sees only two positions.
        if (info.kind == toggleSwitch)
        {
            EXPECT_EQ (info.minValue, 0.0);
            EXPECT_EQ (info.maxValue, 1.0);
            EXPECT_EQ (info.interval, 1.0);
        }
    }
}

// Only "squeezeit" skews symmetrically. A skew of 1.0 leaves "octave", "pitch" and "tilt" linear.
TEST (ParameterTable, SkewsShapeTheKnobTravel)
{
    auto pInstance = std::make_unique<BrisfoldAudioProcessor>(); // too large for the stack
    auto& p = *pInstance;
    struct Case { const char* id; float skew; bool symmetric; };
    const Case cases[] = {
        { "time", 0.8f, false }, { "fmit", 0.37f, false }, { "squeezeit", 0.37f, true },
        { "envms", 0.4f, false }, { "rate", 0.4f, false }, { "attack", 0.5f, false },
        { "decay", 0.5f, false }, { "release", 0.5f, false }, { "volume", 0.2f, false },
        { "octave", 1.0f, false }, { "pitch", 1.0f, false }, { "tilt", 1.0f, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        const auto& range = param (p, c.id).getNormalisableRange();
        EXPECT_FLOAT_EQ (range.skew, c.skew);
        EXPECT_EQ (range.symmetricSkew, c.symmetric);
    }

    // The symmetric skew keeps 0 in the middle of "squeezeit"'s travel.
    EXPECT_NEAR (param (p, "squeezeit").convertFrom0to1 (0.5f), 0.0f, 1.0e-3f);
    // "time" at half travel: 40 + 2940 * 0.5^(1/0.8).
    EXPECT_NEAR (param (p, "time").convertFrom0to1 (0.5f), std::round (40.0 + 2940.0 * std::pow (0.5, 1.25)), 1.0);
}

// Passing a value through the normalised form and back snaps it to the step grid counted from -24.
// For example, -22.9 lies 1.1 above -24 and lands on -24; 1.9 lands on 0; 2.1 lands on 4.
TEST (ParameterTable, PitchSnapsToStepsOfFour)
{
    auto pInstance = std::make_unique<BrisfoldAudioProcessor>(); // too large for the stack
    auto& p = *pInstance;
    auto& pitch = param (p, "pitch");
    for (float v : { -24.0f, -22.9f, -13.0f, 1.9f, 2.1f, 23.0f })
    {
        const float snapped = pitch.convertFrom0to1 (pitch.convertTo0to1 (v));
        // fmod of the snapped value plus 24 is zero only on the grid that starts at the range
        // minimum.
        EXPECT_EQ (std::fmod (snapped + 24.0f, 4.0f), 0.0f) << v;
        // No snapped value moves more than half a step of 4 from what was asked.
        EXPECT_LE (std::abs (snapped - v), 2.0f) << v;
    }
}

// The pitch text is not always the number itself: 8 shows "+7" and -4 shows "-5", while 4 and 24
// show as they are.
TEST (ParameterTable, EveryValueShowsItsText)
{
    auto pInstance = std::make_unique<BrisfoldAudioProcessor>(); // too large for the stack
    auto& p = *pInstance;
    struct Case { const char* id; float value; const char* text; };
    const Case cases[] = {
        { "octave", 0.5f, "0.5000" },    { "fdbk", 0.98f, "0.9800" },   { "tilt", -1.0f, "-1.0000" },
        { "bp1", 0.0f, "0.0000" },       { "bp2", 1.0f, "1.0000" },     { "ws", 1.0f, "1.0000" },
        { "pitch", -12.0f, "-12" },      { "pitch", 8.0f, "+7" },       { "pitch", 20.0f, "+19" },
        { "pitch", -20.0f, "-19" },      { "pitch", -8.0f, "-7" },      { "pitch", -4.0f, "-5" },
        { "pitch", 4.0f, "+4" },         { "pitch", 0.0f, "0" },        { "pitch", 24.0f, "+24" },
        { "fmit", 0.0f, "off" },         { "fmit", 1400.0f, "1400 mult" },
        { "squeezeit", 0.0f, "off" },    { "squeezeit", -500.0f, "-500 mult" },
        { "envms", 5.0f, "5 ms" },       { "envms", 160.0f, "160 ms" },
        { "time", 1000.0f, "1000 ms" },  { "time", 40.0f, "40 ms" },
        { "flangerit", 0.0f, "off" },    { "flangerit", -0.5f, "-0.50" }, { "flangerit", 0.5f, "0.50" },
        { "reverb", 0.0f, "off" },       { "reverb", 0.1f, "" },
        { "volume", 1.0f, "1.000" },     { "volume", 0.25f, "0.250" },
        { "rate", 1.0f, "1.00" },        { "rate", 0.01f, "0.01" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (textFor (p, c.id, c.value), c.text) << c.id << " at " << c.value;

    // Units come from the label, not the text. "rate" carries " Hz", and "volume" carries none.
    EXPECT_EQ (param (p, "rate").getLabel(), " Hz");
    EXPECT_EQ (param (p, "volume").getLabel(), "");
}

// These call the text rules directly, without going through a parameter's range, so nothing is
// snapped first.
TEST (ParameterTable, TextRulesHandleValuesBetweenSteps)
{
    // Hosts may ask for the text of any value, not only the legal steps.
    EXPECT_EQ (ParamText::multiplier (0.4f), "off");
    // A multiplier of -0.4 also reads "off", so "off" covers a band on both sides of zero.
    EXPECT_EQ (ParamText::multiplier (-0.4f), "off");
    EXPECT_EQ (ParamText::twoDecimalsOrOff (-0.005f), "off");
    EXPECT_EQ (ParamText::milliseconds (2.5f), "2 ms"); // half to even
    // A ratio of 2 shows with an explicit plus sign, as positive pitches do.
    EXPECT_EQ (ParamText::ratio (2.0f), "+2");
    // 0.12345 rounds up at the fifth decimal, giving "0.1235".
    EXPECT_EQ (ParamText::fourDecimals (0.12345f), "0.1235");
}

// With sync on, the same "time" values show note names, which change at fixed millisecond points.
// For example, 441 is still "1/16" and 442 is already "1/8T".
TEST (ParameterTable, DelayTimeShowsNoteValuesWhileSynced)
{
    auto pInstance = std::make_unique<BrisfoldAudioProcessor>(); // too large for the stack
    auto& p = *pInstance;
    auto& sync = param (p, "sync");

    sync.setValueNotifyingHost (1.0f);
    struct Case { float ms; const char* label; };
    const Case cases[] = {
        { 40.0f, "1/16" },   { 441.0f, "1/16" },  { 442.0f, "1/8T" },  { 1000.0f, "1/16D" },
        { 1006.0f, "1/8" },  { 1569.0f, "1/4T" }, { 1570.0f, "1/8D" }, { 2133.0f, "1/4" },
        { 2134.0f, "2/4" },  { 2697.0f, "3/4" },  { 2979.0f, "4/4" },  { 2980.0f, "8/4" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (textFor (p, "time", c.ms), c.label) << c.ms;

    // Turning sync off brings back the millisecond text, so the text rule reads sync each time it
    // is asked.
    sync.setValueNotifyingHost (0.0f);
    EXPECT_EQ (textFor (p, "time", 1000.0f), "1000 ms");
}

// tempoDivision rounds the index to the nearest division and returns its length in whole notes, so
// "1/4" returns 0.25. An index of -1.0 or -0.6 still gives "1/16", while -1.5, 10.5, huge values
// and NaN give " " with length 1.0.
TEST (TempoDivision, MapsIndexesToNoteValues)
{
    struct Case { float value; const char* label; double length; };
    const Case cases[] = {
        { 0.0f, "1/16", 0.0625 },    { 1.0f, "1/8T", 1.0 / 12.0 }, { 2.0f, "1/16D", 0.09375 },
        { 3.0f, "1/8", 0.125 },      { 4.0f, "1/4T", 1.0 / 6.0 },  { 5.0f, "1/8D", 0.1875 },
        { 6.0f, "1/4", 0.25 },       { 7.0f, "2/4", 0.5 },         { 8.0f, "3/4", 0.75 },
        { 9.0f, "4/4", 1.0 },        { 10.0f, "8/4", 2.0 },
        { -0.6f, "1/16", 0.0625 },   { -1.0f, "1/16", 0.0625 },    { 9.4f, "4/4", 1.0 },
        { -1.5f, " ", 1.0 },         { 10.5f, " ", 1.0 },          { 11.0f, " ", 1.0 },
        { -1.0e9f, " ", 1.0 },       { 1.0e9f, " ", 1.0 },         { std::nanf (""), " ", 1.0 },
    };

    for (const auto& c : cases)
    {
        // The label is prefilled with seven x's so the test proves that tempoDivision writes a
        // complete, terminated string into all 8 bytes it may use.
        char label[8] = "xxxxxxx";
        // The lengths are compared exactly, so each must come out as the same double the case
        // gives.
        EXPECT_EQ (tempoDivision (c.value, label), c.length) << c.value;
        EXPECT_STREQ (label, c.label) << c.value;
    }
}

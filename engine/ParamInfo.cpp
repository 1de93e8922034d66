/*
 * Holds the thirty-row parameter table that the host parameters, the processor and the editor all
 * read, and two lookups over static data. Each row's index equals its position in the array and
 * its ParamIndex name. Each row also gives the identifier, display name, range, default, step and
 * control kind. findParamIndex maps an identifier to its row. tempoDivision maps a tempo-sync
 * index to a note label and its length in whole notes.
 */
#include "ParamInfo.h"

#include <cstring>

// clang-format off
const ParamInfo paramInfos[numParams] =
{
    {  0, "octave",    "8va mix",     0.0,    1.0,    0.5,    0.0,   rotaryKnob   },
    {  1, "up",        "high 8Va",    0.0,    1.0,    0.0,    1.0,   toggleSwitch },
    {  2, "bp1",       "active",      0.0,    1.0,    0.0,    1.0,   toggleSwitch },
    {  3, "time",      "size",        40.0,   2980.0, 1000.0, 1.0,   rotaryKnob   },
    {  4, "sync",      "T",           0.0,    1.0,    0.0,    1.0,   toggleSwitch },
    {  5, "fmit",      "FMit",        0.0,    1400.0, 0.0,    1.0,   linearSlider },
    {  6, "squeezeit", "squeezeit",   -1000.0, 1000.0, 0.0,   1.0,   linearSlider },
    {  7, "fdbk",      "repeats",     0.0,    0.98,   0.2,    0.0,   rotaryKnob   },
    {  8, "envms",     "env time",    2.0,    160.0,  5.0,    1.0,   linearSlider },
    {  9, "revmix",    "wet mix",     0.0,    1.0,    1.0,    0.0,   rotaryKnob   },
    { 10, "rev",       "reverse",     0.0,    1.0,    1.0,    1.0,   toggleSwitch },
    { 11, "bp2",       "active",      0.0,    1.0,    1.0,    1.0,   toggleSwitch },
    { 12, "rate",      "rate",        0.01,   10.0,   1.0,    0.01,  rotaryKnob   },
    { 13, "flangerit", "flangerit",   -1.0,   1.0,    0.0,    0.01,  linearSlider },
    { 14, "bp3",       "active",      0.0,    1.0,    0.0,    1.0,   toggleSwitch },
    { 15, "pre",       "flanger pre", 0.0,    1.0,    1.0,    1.0,   toggleSwitch },
    { 16, "tilt",      "tilt EQ",     -1.0,   1.0,    0.0,    0.0,   rotaryKnob   },
    { 17, "drywet",    "dry/wet",     0.0,    1.0,    0.5,    0.0,   rotaryKnob   },
    { 18, "pitch",     "ratio",       -24.0,  24.0,   -12.0,  4.0,   rotaryKnob   },
    { 19, "timbre",    "timbre",      0.0,    1.0,    0.0,    0.0,   rotaryKnob   },
    { 20, "noise",     "noise",       0.0,    1.0,    0.0,    0.0,   rotaryKnob   },
    { 21, "envmod",    "env mod",     0.0,    1.0,    0.0,    0.0,   rotaryKnob   },
    { 22, "ws",        "waveshaping", 0.0,    1.0,    0.0,    1.0,   toggleSwitch },
    { 23, "attack",    "attack",      0.0,    2.0,    0.0,    0.0,   rotaryKnob   },
    { 24, "decay",     "decay",       0.0,    4.0,    0.5,    0.0,   rotaryKnob   },
    { 25, "sustain",   "sustain",     0.0,    1.0,    0.5,    0.0,   rotaryKnob   },
    { 26, "release",   "release",     0.0,    4.0,    0.1,    0.0,   rotaryKnob   },
    { 27, "vibrato",   "vibrato",     0.0,    1.0,    0.0,    0.0,   rotaryKnob   },
    { 28, "volume",    "volume",      0.0,    1.0,    1.0,    0.001, rotaryKnob   },
    { 29, "reverb",    "reverb",      0.0,    1.0,    0.1,    0.0,   rotaryKnob   },
};
// clang-format on

int findParamIndex (const char* id) noexcept
{
    // Linear search over the table; the identifiers are all different, so at most one row matches.
    // id must point to a terminated string.
    for (const auto& info : paramInfos)
        if (std::strcmp (info.id, id) == 0)
            return info.index;

    // Unknown identifiers give -1.
    return -1;
}

namespace
{
    struct NoteValue
    {
        const char* label;
        double wholeNotes;
    };

    // Eleven rows in order of increasing length: a triplet eighth is 1/12 of a whole note and a
    // dotted sixteenth is 1.5 x 1/16.
    constexpr NoteValue noteValues[] = {
        { "1/16", 0.0625 }, { "1/8T", 1.0 / 12.0 }, { "1/16D", 0.09375 }, { "1/8", 0.125 },
        { "1/4T", 1.0 / 6.0 }, { "1/8D", 0.1875 }, { "1/4", 0.25 }, { "2/4", 0.5 },
        { "3/4", 0.75 }, { "4/4", 1.0 }, { "8/4", 2.0 },
    };
    constexpr int numNoteValues = static_cast<int> (sizeof (noteValues) / sizeof (noteValues[0]));
}

double tempoDivision (float value, char* label) noexcept
{
    // Round half up by truncation toward zero, so -1 still lands on row 0.
    // Values far outside int range count as "any other index".
    const float shifted = value + 0.5f;
    // 10.4 becomes 10.9 and row 10 ("8/4", 2 whole notes). 10.5 becomes 11, which is out of range.
    // A NaN fails both comparisons and becomes -1.
    const int i = (shifted > -1.0e6f && shifted < 1.0e6f) ? static_cast<int> (shifted) : -1;

    if (i < 0 || i >= numNoteValues)
    {
        // Out of range gives a single space and a length of one whole note.
        std::strcpy (label, " ");
        return 1.0;
    }

    // The longest label, "1/16D", needs six bytes with its terminator.
    std::strcpy (label, noteValues[i].label);
    return noteValues[i].wholeNotes;
}

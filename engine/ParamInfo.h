#pragma once

#include <cstdint>

// Which control the editor builds for a parameter.
enum ParamKind : int32_t
{
    rotaryKnob = 0,
    linearSlider = 1,
    toggleSwitch = 2
};

// One row of the static parameter table: the single source of the host
// parameters, of the processor's raw-value pointers and of the editor layout.
struct ParamInfo
{
    int32_t index;
    char id[16];
    char name[124];
    double minValue;
    double maxValue;
    double defaultValue;
    double interval;
    int32_t kind;
};

constexpr int numParams = 30;

extern const ParamInfo paramInfos[numParams];

// Row numbers, so that code reads the table by name rather than by magic number.
namespace ParamIndex
{
    enum : int
    {
        octave, up, bp1, time, sync, fmit, squeezeit, fdbk, envms, revmix,
        rev, bp2, rate, flangerit, bp3, pre, tilt, drywet, pitch, timbre,
        noise, envmod, ws, attack, decay, sustain, release, vibrato, volume, reverb
    };
}

// Row number of the parameter with this identifier, or -1.
int findParamIndex (const char* id) noexcept;

// Writes the note-value label for a tempo-sync index (0 "1/16" ... 10 "8/4")
// into label (at least 6 bytes) and returns the note's length in whole notes.
// Any index outside 0..10 gives " " and 1. Safe on the audio thread.
double tempoDivision (float value, char* label) noexcept;

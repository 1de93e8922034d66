/*
 * Holds the factory library as data. Each recipe has a type used as the folder, a name used as the
 * file name, notes stored as metadata through infoFor, and the settings to change from a fresh
 * instance. The tool walks recipes() in table order and checks each entry with problemsWith. Only
 * an entry without problems goes to makeDocument, which applies its settings one after another to
 * a new processor. Values are in each parameter's own units and are converted to the normalised
 * range there, so they must lie exactly on the parameter's grid.
 */
#include "FactoryPresetMaker.h"

// The factory library. Each recipe lists only what differs from a fresh
// instance, whose defaults are: ratio -12 (modulator an octave below),
// timbre, noise and env mod 0, folder off, attack 0, decay 0.5, sustain 0.5,
// release 0.1, vibrato 0, volume 1, reverb 0.1, dry/wet 0.5, tilt 0, delay on
// (1000 ms, reversed, repeats 0.2, wet mix 1, env time 5 ms, FMit and
// squeezeit off, not synced), octaver off (mix 0.5, octave down), flanger off
// (rate 1 Hz, amount 0, before the delay).
//
// Synced delay sizes pick a note value in steps of 282 from 160: 300 "1/16",
// 580 "1/8T", 860 "1/16D", 1150 "1/8", 1430 "1/4T", 1710 "1/8D", 1990 "1/4",
// 2270 "2/4", 2550 "3/4", 2840 "4/4", 2980 "8/4".
namespace FactoryPresets
{
    // The table is a function-local static, so it is built once on the first call, with
    // thread-safe initialisation under C++11. The returned reference stays valid until the program
    // ends.
    const std::vector<Recipe>& recipes()
    {
        // Each inner brace list is a Setting; integer literals such as 0 or 1200 convert to its
        // double value. Within one recipe the settings are applied in the order written, so a
        // repeated id would pass problemsWith and the later value would win. Type and name
        // together fix the file: Keys and Tine Piano become Keys/Tine Piano.xml below the output
        // folder. Two entries with the same pair therefore map to one file, and the tool reports
        // the second as made twice. A synced size needs sync 1 plus a time from the list above, as
        // Dotted Echo does with 1710.
        static const std::vector<Recipe> table {
            // ---------------------------------------------------------- Keys
            { "Keys", "Tine Piano",
              "Electric piano: the harder you play, the brighter the tine rings (env mod). A slow flanger adds "
              "chorus; the delay is off. Mod wheel for vibrato.",
              { { "pitch", 0 }, { "timbre", 0.35 }, { "envmod", 0.55 }, { "decay", 1.6 }, { "sustain", 0.25 },
                { "release", 0.45 }, { "bp2", 0 }, { "bp3", 1 }, { "pre", 0 }, { "rate", 0.6 },
                { "flangerit", -0.35 }, { "drywet", 0.45 }, { "reverb", 0.2 }, { "volume", 0.542 } } },
            { "Keys", "Fold Organ",
              "Drawbar-style organ from the wave folder: notes hold as long as the keys. A fast flanger spins "
              "like a rotary speaker; the delay is off. Mod wheel for vibrato.",
              { { "pitch", 12 }, { "timbre", 0.5 }, { "ws", 1 }, { "attack", 0.005 }, { "decay", 0.3 },
                { "sustain", 1 }, { "release", 0.06 }, { "bp2", 0 }, { "bp3", 1 }, { "rate", 5.5 },
                { "flangerit", 0.3 }, { "drywet", 0.5 }, { "reverb", 0.15 }, { "volume", 0.388 } } },
            { "Keys", "Backwards Memory",
              "Soft keys whose phrases come back reversed a second later (reverse delay, soft env time, some "
              "repeats). Play slowly and leave space; velocity for brightness.",
              { { "pitch", -12 }, { "timbre", 0.45 }, { "envmod", 0.3 }, { "decay", 1.2 }, { "sustain", 0.35 },
                { "release", 0.6 }, { "time", 1000 }, { "fdbk", 0.35 }, { "envms", 40 }, { "revmix", 0.7 },
                { "drywet", 0.45 }, { "tilt", -0.3 }, { "reverb", 0.3 }, { "volume", 0.74 } } },
            { "Keys", "Clav Bite",
              "Funky clavinet: short, bright and percussive from the wave folder; the tilt EQ lifts the highs. "
              "Play staccato; velocity for bite.",
              { { "pitch", 12 }, { "timbre", 0.7 }, { "envmod", 0.4 }, { "ws", 1 }, { "decay", 0.35 },
                { "sustain", 0.15 }, { "release", 0.05 }, { "bp2", 0 }, { "tilt", 0.45 }, { "drywet", 0.4 },
                { "reverb", 0.05 }, { "volume", 0.56 } } },

            // ---------------------------------------------------------- Bass
            { "Bass", "Sub Fold",
              "Deep bass: a modulator an octave below adds the sub, the wave folder the grit. Dry, no effects. "
              "Play below middle C.",
              { { "pitch", -12 }, { "timbre", 0.75 }, { "envmod", 0.4 }, { "ws", 1 }, { "decay", 0.6 },
                { "sustain", 0.6 }, { "release", 0.08 }, { "bp2", 0 }, { "drywet", 0 }, { "reverb", 0 },
                { "volume", 0.525 } } },
            { "Bass", "Rubber Bass",
              "Punchy FM bass: the envelope snaps the timbre open at each note (env mod); velocity sets the "
              "snap. Dry, no effects.",
              { { "pitch", 0 }, { "timbre", 0.3 }, { "envmod", 0.9 }, { "decay", 0.25 }, { "sustain", 0.45 },
                { "release", 0.06 }, { "bp2", 0 }, { "drywet", 0 }, { "reverb", 0 }, { "volume", 0.575 } } },
            { "Bass", "Octave Growl",
              "Growling bass: the octaver adds the octave below on the effect path, noise and the wave folder "
              "roughen it, the tilt EQ darkens it.",
              { { "pitch", 0 }, { "timbre", 0.5 }, { "noise", 0.3 }, { "ws", 1 }, { "decay", 0.5 },
                { "sustain", 0.7 }, { "release", 0.08 }, { "bp1", 1 }, { "up", 0 }, { "octave", 0.6 },
                { "bp2", 0 }, { "tilt", -0.4 }, { "drywet", 0.6 }, { "reverb", 0 }, { "volume", 0.658 } } },
            { "Bass", "Quarter Pluck",
              "Round plucked bass from a modulator two octaves down: a woody attack that settles into a soft "
              "sustain, widened by a slow flanger. Velocity for attack.",
              { { "pitch", -24 }, { "timbre", 0.6 }, { "envmod", 0.7 }, { "decay", 0.3 }, { "sustain", 0.35 },
                { "release", 0.1 }, { "bp2", 0 }, { "bp3", 1 }, { "pre", 1 }, { "rate", 0.25 },
                { "flangerit", -0.2 }, { "drywet", 0.3 }, { "reverb", 0.05 }, { "volume", 0.725 } } },

            // ----------------------------------------------------------- Pad
            { "Pad", "Glass Choir",
              "Slow glassy pad: a high modulator, the flanger before a long reversed delay and a big room. Hold "
              "chords; mod wheel for vibrato.",
              { { "pitch", 24 }, { "timbre", 0.4 }, { "attack", 0.35 }, { "decay", 2 }, { "sustain", 0.8 },
                { "release", 2 }, { "bp3", 1 }, { "pre", 1 }, { "rate", 0.2 }, { "flangerit", 0.4 },
                { "time", 2200 }, { "fdbk", 0.4 }, { "envms", 120 }, { "revmix", 0.6 }, { "drywet", 0.5 },
                { "reverb", 0.4 }, { "volume", 0.881 } } },
            { "Pad", "Dust Cloud",
              "Breathy pad: full noise rides the modulator and the envelope opens it as the chord swells; a "
              "slow flanger drifts after the tilt EQ. Hold chords and let the room fill; mod wheel for vibrato.",
              { { "pitch", 12 }, { "timbre", 0.55 }, { "noise", 1 }, { "envmod", 0.6 }, { "attack", 0.5 },
                { "decay", 1.5 }, { "sustain", 0.7 }, { "release", 1.8 }, { "bp3", 1 }, { "pre", 0 },
                { "rate", 0.15 }, { "flangerit", -0.5 }, { "bp2", 0 }, { "drywet", 0.5 }, { "tilt", -0.2 },
                { "reverb", 0.7 } } },
            { "Pad", "Octave Halo",
              "Shimmering pad: the octaver adds the octave above on the effect path and the reversed delay "
              "blooms behind each chord. Hold chords; mod wheel for vibrato.",
              { { "pitch", 0 }, { "timbre", 0.3 }, { "attack", 0.4 }, { "sustain", 0.8 }, { "decay", 1 },
                { "release", 1.5 }, { "bp1", 1 }, { "up", 1 }, { "octave", 0.5 }, { "time", 1600 },
                { "fdbk", 0.5 }, { "envms", 100 }, { "revmix", 0.5 }, { "drywet", 0.55 }, { "reverb", 0.4 },
                { "volume", 0.944 } } },
            { "Pad", "Drifting Strings",
              "String ensemble: a slightly detuned modulator beats slowly, a flanger after the tilt EQ widens "
              "it and the EQ warms it. A little vibrato is in; the mod wheel sets its depth.",
              { { "pitch", -4 }, { "timbre", 0.45 }, { "envmod", 0.15 }, { "attack", 0.25 }, { "decay", 1 },
                { "sustain", 0.85 }, { "release", 1 }, { "vibrato", 0.2 }, { "bp2", 0 }, { "bp3", 1 },
                { "pre", 0 }, { "rate", 0.35 }, { "flangerit", -0.6 }, { "tilt", -0.35 }, { "drywet", 0.6 },
                { "reverb", 0.4 }, { "volume", 0.658 } } },

            // ---------------------------------------------------------- Lead
            { "Lead", "Fold Lead",
              "Cutting lead from the wave folder with a forward echo. Play one note at a time; mod wheel for "
              "vibrato.",
              { { "pitch", 12 }, { "timbre", 0.65 }, { "ws", 1 }, { "attack", 0.01 }, { "decay", 0.6 },
                { "sustain", 0.8 }, { "release", 0.2 }, { "rev", 0 }, { "time", 375 }, { "fdbk", 0.45 },
                { "revmix", 0.35 }, { "drywet", 0.5 }, { "reverb", 0.15 }, { "volume", 0.617 } } },
            { "Lead", "Reed",
              "Clarinet-like reed: a modulator an octave up gives the odd harmonics, a breath of noise the air. "
              "Dry apart from a little room. Mod wheel for vibrato.",
              { { "pitch", 12 }, { "timbre", 0.7 }, { "noise", 0.25 }, { "envmod", 0.2 }, { "attack", 0.04 },
                { "decay", 0.8 }, { "sustain", 0.75 }, { "release", 0.15 }, { "bp2", 0 }, { "drywet", 0.2 },
                { "reverb", 0.2 }, { "volume", 0.415 } } },
            { "Lead", "Scream Octave",
              "Aggressive lead: wave folder, noise and the octave above from the octaver, a fast flanger after "
              "the tilt EQ. Bend it and use the mod wheel for vibrato.",
              { { "pitch", 24 }, { "timbre", 0.8 }, { "noise", 0.35 }, { "ws", 1 }, { "decay", 0.8 },
                { "sustain", 0.85 }, { "release", 0.15 }, { "bp1", 1 }, { "up", 1 }, { "octave", 0.4 },
                { "bp2", 0 }, { "bp3", 1 }, { "pre", 0 }, { "rate", 2.5 }, { "flangerit", 0.5 }, { "tilt", 0.3 },
                { "drywet", 0.5 }, { "reverb", 0.1 }, { "volume", 0.773 } } },
            { "Lead", "Breath Flute",
              "Airy flute: a near-sine with breath noise and a soft attack, a short forward echo. A little "
              "vibrato is in; the mod wheel sets its depth.",
              { { "pitch", 0 }, { "timbre", 0.2 }, { "noise", 0.45 }, { "attack", 0.08 }, { "decay", 0.6 },
                { "sustain", 0.85 }, { "release", 0.25 }, { "vibrato", 0.35 }, { "rev", 0 }, { "time", 500 },
                { "fdbk", 0.3 }, { "revmix", 0.25 }, { "drywet", 0.4 }, { "reverb", 0.35 }, { "volume", 0.547 } } },

            // --------------------------------------------------------- Pluck
            { "Pluck", "Koto",
              "Plucked string with a bright, slightly inharmonic edge that fades fast, and a forward echo. "
              "Velocity for brightness.",
              { { "pitch", 16 }, { "timbre", 0.3 }, { "envmod", 0.8 }, { "decay", 0.7 }, { "sustain", 0 },
                { "release", 0.5 }, { "rev", 0 }, { "time", 450 }, { "fdbk", 0.3 }, { "revmix", 0.3 },
                { "drywet", 0.45 }, { "reverb", 0.25 }, { "volume", 0.756 } } },
            { "Pluck", "Reverse Harp",
              "Harp-like pluck: every note swells back reversed half a second later. Play arpeggios and let "
              "them answer.",
              { { "pitch", 12 }, { "timbre", 0.2 }, { "envmod", 0.6 }, { "decay", 0.9 }, { "sustain", 0 },
                { "release", 0.6 }, { "time", 500 }, { "fdbk", 0.4 }, { "envms", 30 }, { "revmix", 0.8 },
                { "drywet", 0.5 }, { "reverb", 0.35 }, { "volume", 0.93 } } },
            { "Pluck", "Muted Pick",
              "Short muted pluck, dry and tight: the wave folder gives it body, the tilt EQ a little air. For "
              "fast lines; velocity for attack.",
              { { "pitch", -12 }, { "timbre", 0.55 }, { "envmod", 0.6 }, { "ws", 1 }, { "decay", 0.18 },
                { "sustain", 0 }, { "release", 0.12 }, { "bp2", 0 }, { "tilt", 0.4 }, { "drywet", 0.3 },
                { "reverb", 0.1 } } },

            // ---------------------------------------------------------- Bell
            { "Bell", "Glass Bell",
              "Clear bell with an inharmonic ring that decays for seconds. Velocity for the strike; leave the "
              "notes ringing.",
              { { "pitch", 16 }, { "timbre", 0.6 }, { "envmod", 0.5 }, { "decay", 3 }, { "sustain", 0 },
                { "release", 2.5 }, { "bp2", 0 }, { "drywet", 0 }, { "reverb", 0.4 }, { "volume", 0.471 } } },
            { "Bell", "Temple Gong",
              "Dark gong: an inharmonic modulator through the wave folder, a long decay and a big room. Play "
              "low and sparse.",
              { { "pitch", 4 }, { "timbre", 0.7 }, { "envmod", 0.3 }, { "ws", 1 }, { "decay", 3.5 },
                { "sustain", 0 }, { "release", 3.5 }, { "bp2", 0 }, { "tilt", -0.3 }, { "drywet", 0.3 },
                { "reverb", 0.55 }, { "volume", 0.614 } } },
            { "Bell", "Music Box",
              "Tiny music box: short bright tines with the octave above from the octaver. Play high melodies.",
              { { "pitch", 24 }, { "timbre", 0.35 }, { "envmod", 0.5 }, { "decay", 1.2 }, { "sustain", 0 },
                { "release", 1 }, { "bp1", 1 }, { "up", 1 }, { "octave", 0.35 }, { "bp2", 0 }, { "drywet", 0.5 },
                { "reverb", 0.35 }, { "volume", 0.791 } } },

            // ------------------------------------------------------------ FX
            { "FX", "Warp Drive",
              "Hold one note and listen to it warp: the delay's FMit near full with heavy repeats, fed by noise "
              "and the wave folder. The voice sounds two octaves below the key.",
              { { "pitch", -8 }, { "timbre", 0.6 }, { "noise", 0.5 }, { "ws", 1 }, { "sustain", 0.8 },
                { "release", 1 }, { "rev", 0 }, { "time", 700 }, { "fmit", 1200 }, { "fdbk", 0.85 },
                { "revmix", 0.8 }, { "drywet", 0.7 }, { "reverb", 0.3 }, { "volume", 0.697 } } },
            { "FX", "Rewind",
              "Tape rewinding: reversed blocks bent by the delay's FMit and squeezed by its squeezeit, then a "
              "flanger. Hold a chord.",
              { { "pitch", 0 }, { "timbre", 0.4 }, { "sustain", 1 }, { "release", 0.8 }, { "time", 1400 },
                { "fmit", 60 }, { "squeezeit", -40 }, { "fdbk", 0.6 }, { "envms", 80 }, { "revmix", 1 },
                { "drywet", 0.8 }, { "bp3", 1 }, { "pre", 0 }, { "rate", 0.3 }, { "flangerit", 0.7 },
                { "reverb", 0.25 }, { "volume", 0.804 } } },
            { "FX", "Storm",
              "Noise storm: full noise through the wave folder with the octave below from the octaver; the slow "
              "attack builds the wind while you hold. Mod wheel shakes it.",
              { { "pitch", -16 }, { "timbre", 0.6 }, { "noise", 1 }, { "envmod", 0.8 }, { "ws", 1 },
                { "attack", 0.8 }, { "decay", 2 }, { "sustain", 0.6 }, { "release", 2.5 }, { "bp1", 1 },
                { "octave", 0.5 }, { "bp2", 0 }, { "tilt", -0.2 }, { "drywet", 0.6 }, { "reverb", 0.6 } } },

            // ------------------------------------------------------ Sequence
            { "Sequence", "Dotted Echo",
              "Dotted-eighth echoes on the host tempo (synced delay): play short notes on the beat and let the "
              "repeats fill the off-beats.",
              { { "pitch", 12 }, { "timbre", 0.45 }, { "envmod", 0.5 }, { "decay", 0.5 }, { "sustain", 0.1 },
                { "release", 0.2 }, { "sync", 1 }, { "time", 1710 }, { "rev", 0 }, { "fdbk", 0.7 },
                { "revmix", 0.6 }, { "drywet", 0.55 }, { "reverb", 0.2 } } },
            { "Sequence", "Pulse Gate",
              "Hold a chord: squeezeit chops each quarter-note block of the synced delay into bouncing pulses "
              "that follow your host tempo.",
              { { "pitch", 0 }, { "timbre", 0.4 }, { "envmod", 0.2 }, { "sustain", 0.9 }, { "release", 0.3 },
                { "sync", 1 }, { "time", 1990 }, { "rev", 0 }, { "squeezeit", 8 }, { "fdbk", 0.5 },
                { "revmix", 1 }, { "drywet", 0.9 }, { "reverb", 0.2 }, { "volume", 0.666 } } },
            { "Sequence", "Reverse Steps",
              "Hold notes: the synced delay plays eighth-note blocks backwards on the host tempo and squeezeit "
              "carves them into steps.",
              { { "pitch", 24 }, { "timbre", 0.35 }, { "envmod", 0.4 }, { "ws", 1 }, { "decay", 0.4 },
                { "sustain", 0.8 }, { "release", 0.2 }, { "sync", 1 }, { "time", 1150 }, { "squeezeit", -10 },
                { "fdbk", 0.6 }, { "envms", 10 }, { "revmix", 1 }, { "drywet", 0.85 }, { "reverb", 0.25 } } },
            { "Sequence", "Triplet Wobble",
              "Hold chords: the synced delay repeats triplet-eighth blocks with a tape-like wobble from a low "
              "FMit and a bounce from squeezeit.",
              { { "pitch", 20 }, { "timbre", 0.5 }, { "envmod", 0.3 }, { "decay", 0.8 }, { "sustain", 0.7 },
                { "release", 0.4 }, { "sync", 1 }, { "time", 580 }, { "rev", 0 }, { "fmit", 12 },
                { "squeezeit", 6 }, { "fdbk", 0.55 }, { "revmix", 0.9 }, { "bp3", 1 }, { "pre", 1 },
                { "rate", 0.5 }, { "flangerit", 0.25 }, { "drywet", 0.85 }, { "reverb", 0.3 } } },
        };

        // Returned by reference to const, so the tool reads the entries without copying each
        // recipe's vector of settings.
        return table;
    }
}

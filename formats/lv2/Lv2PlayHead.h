#pragma once

#include <JuceHeader.h>

#include <lv2/atom/atom.h>
#include <lv2/urid/urid.h>

#include <cstdint>

namespace lv2client
{
    // The host's transport, from the time:Position objects it sends. Hosts
    // send one when the position jumps or the tempo changes, so the last one
    // stays valid, moved on by the samples played since: the beat, and with
    // it the bar, run on at the tempo and speed it gave.
    class Lv2PlayHead : public juce::AudioPlayHead
    {
    public:
        Lv2PlayHead (const LV2_URID_Map& map, double sampleRate);

        // True for a time:Position object.
        bool isPosition (const LV2_Atom& atom) const noexcept;

        // Reads a position; any other atom is ignored.
        void read (const LV2_Atom& atom) noexcept;
        void advance (uint32_t numSamples) noexcept;

        // Forgets the position, as after a stop of the plug-in.
        void forget() noexcept { known = false; }

        juce::Optional<PositionInfo> getPosition() const override;

    private:
        const LV2_URID_Map& map;
        double sampleRate;
        bool known = false;
        PositionInfo position;
        double beatsPerMinute = 120.0, beatsPerBar = 4.0, beatUnit = 4.0, speed = 0.0;
        double beat = 0.0, barBeat = 0.0;
        int64_t bar = 0, frame = 0;

        LV2_URID atomObject, atomBlank, atomInt, atomLong, atomFloat, atomDouble;
        LV2_URID timePosition, timeFrame, timeSpeed, timeBar, timeBarBeat, timeBeat, timeBeatUnit,
                 timeBeatsPerBar, timeBeatsPerMinute;

        bool number (const LV2_Atom* atom, double& value) const noexcept;
        void moveBeats (double beats) noexcept;
        void publish() noexcept;
    };
}

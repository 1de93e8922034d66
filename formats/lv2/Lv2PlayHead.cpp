/*
 * Follows the host's transport for the audio code. The read method takes time:Position objects and
 * updates only the fields that hold valid numbers. The advance method then moves the frame, beat
 * and bar on by the samples played at the last tempo and speed. Each change is copied by publish
 * into the PositionInfo that getPosition hands out. No position is given until the first read, or
 * after forget, until the next read.
 */
#include "Lv2PlayHead.h"

#include "Lv2AtomUtilities.h"

#include <lv2/time/time.h>

#include <cmath>

namespace lv2client
{
    Lv2PlayHead::Lv2PlayHead (const LV2_URID_Map& uridMap, double rate)
        : map (uridMap), sampleRate (rate)
    {
        // Every URID is mapped once here, so reading and advancing compare integers only.
        const auto id = [this] (const char* uri) { return map.map (map.handle, uri); };
        atomObject = id (LV2_ATOM__Object);
        atomBlank = id (LV2_ATOM__Blank);
        atomInt = id (LV2_ATOM__Int);
        atomLong = id (LV2_ATOM__Long);
        atomFloat = id (LV2_ATOM__Float);
        atomDouble = id (LV2_ATOM__Double);
        timePosition = id (LV2_TIME__Position);
        timeFrame = id (LV2_TIME__frame);
        timeSpeed = id (LV2_TIME__speed);
        timeBar = id (LV2_TIME__bar);
        timeBarBeat = id (LV2_TIME__barBeat);
        timeBeat = id (LV2_TIME__beat);
        timeBeatUnit = id (LV2_TIME__beatUnit);
        timeBeatsPerBar = id (LV2_TIME__beatsPerBar);
        timeBeatsPerMinute = id (LV2_TIME__beatsPerMinute);
    }

    bool Lv2PlayHead::number (const LV2_Atom* atom, double& value) const noexcept
    {
        if (atom == nullptr)
            return false;

        double read = 0.0;
        // Four numeric atom types are accepted. The size check guards the read of each body.
        if (atom->type == atomInt && atom->size >= sizeof (int32_t))
            read = reinterpret_cast<const LV2_Atom_Int*> (atom)->body;
        else if (atom->type == atomLong && atom->size >= sizeof (int64_t))
            read = static_cast<double> (reinterpret_cast<const LV2_Atom_Long*> (atom)->body);
        else if (atom->type == atomFloat && atom->size >= sizeof (float))
            read = reinterpret_cast<const LV2_Atom_Float*> (atom)->body;
        else if (atom->type == atomDouble && atom->size >= sizeof (double))
            read = reinterpret_cast<const LV2_Atom_Double*> (atom)->body;
        else
            return false;

        // NaN and infinite values are refused, so they never reach the transport state.
        if (! std::isfinite (read))
            return false;

        value = read;
        return true;
    }

    bool Lv2PlayHead::isPosition (const LV2_Atom& atom) const noexcept
    {
        // The size check makes the object body readable before its otype is looked at.
        return (atom.type == atomObject || atom.type == atomBlank) && atom.size >= sizeof (LV2_Atom_Object_Body)
            && reinterpret_cast<const LV2_Atom_Object&> (atom).body.otype == timePosition;
    }

    void Lv2PlayHead::read (const LV2_Atom& atom) noexcept
    {
        if (! isPosition (atom))
            return;

        const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&atom);
        const LV2_Atom *frameAtom = nullptr, *speedAtom = nullptr, *barAtom = nullptr, *barBeatAtom = nullptr,
                       *beatAtom = nullptr, *beatUnitAtom = nullptr, *beatsPerBarAtom = nullptr, *bpmAtom = nullptr;
        // The key list ends with 0. A key that is not present leaves its pointer null, and number
        // rejects a null pointer.
        lv2_atom_object_get (object, timeFrame, &frameAtom, timeSpeed, &speedAtom, timeBar, &barAtom,
                             timeBarBeat, &barBeatAtom, timeBeat, &beatAtom, timeBeatUnit, &beatUnitAtom,
                             timeBeatsPerBar, &beatsPerBarAtom, timeBeatsPerMinute, &bpmAtom, 0);

        double value = 0.0;
        // Tempo and meter must be positive because they are divided by later. Speed may be 0 when
        // stopped, or negative.
        if (number (bpmAtom, value) && value > 0.0)
            beatsPerMinute = value;
        if (number (beatsPerBarAtom, value) && value > 0.0)
            beatsPerBar = value;
        if (number (beatUnitAtom, value) && value > 0.0)
            beatUnit = value;
        if (number (speedAtom, value))
            speed = value;
        // The frame is truncated toward zero.
        if (number (frameAtom, value))
            frame = static_cast<int64_t> (value);
        if (number (beatAtom, value))
            beat = value;
        if (number (barAtom, value))
            bar = static_cast<int64_t> (value);

        // The beat within the bar; a host that gives only the running beat
        // has its bars counted from the same origin.
        if (number (barBeatAtom, value))
            barBeat = value;
        else if (beatAtom != nullptr)
            barBeat = beat - std::floor (beat / beatsPerBar) * beatsPerBar;
        // Carries whole bars out of barBeat. For example, a barBeat of 5 at 4 beats per bar adds
        // one bar and leaves 1. In the beat-only case, a beat of 9.5 first gives a barBeat of 9.5
        // - 8 = 1.5.
        moveBeats (0.0);

        known = true;
        publish();
    }

    void Lv2PlayHead::advance (uint32_t numSamples) noexcept
    {
        if (! known || speed == 0.0)
            return;

        // At 48000 Hz, speed 1 and 120 bpm, a block of 512 samples adds 512 frames and 512 / 48000
        // * 2 ≈ 0.0213 beats. The frame is rounded on each block.
        frame += static_cast<int64_t> (std::llround (speed * numSamples));
        moveBeats (speed * numSamples / sampleRate * beatsPerMinute / 60.0);
        publish();
    }

    void Lv2PlayHead::moveBeats (double beats) noexcept
    {
        beat += beats;
        barBeat += beats;

        // Whole bars passed, either way, in one step.
        const double bars = std::floor (barBeat / beatsPerBar);
        // A huge or infinite bar count would overflow the int64, so such a step leaves bar and
        // barBeat as they were.
        if (std::isfinite (bars) && std::abs (bars) < 1.0e15)
        {
            bar += static_cast<int64_t> (bars);
            barBeat -= bars * beatsPerBar;
        }
    }

    void Lv2PlayHead::publish() noexcept
    {
        position.setBpm (beatsPerMinute);
        // The time signature is truncated, so 6.5 beats per bar becomes 6.
        position.setTimeSignature (TimeSignature { static_cast<int> (beatsPerBar), static_cast<int> (beatUnit) });
        position.setIsPlaying (speed != 0.0);
        position.setTimeInSamples (frame);
        position.setTimeInSeconds (static_cast<double> (frame) / sampleRate);
        position.setBarCount (bar);
        // Quarter notes, from beats of the time signature's unit.
        position.setPpqPosition (beat * 4.0 / beatUnit);
        // In 6/8 time, a beat of 6 is 3 quarter notes, and the bar start is the beat minus
        // barBeat, scaled in the same way.
        position.setPpqPositionOfLastBarStart ((beat - barBeat) * 4.0 / beatUnit);
    }

    juce::Optional<juce::AudioPlayHead::PositionInfo> Lv2PlayHead::getPosition() const
    {
        if (! known)
            return {};
        return position;
    }
}

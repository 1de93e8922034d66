/*
 * Checks Lv2PlayHead, which takes a time:Position atom from the host and runs the transport on
 * from it over later blocks. Uris supplies a URID map, and Position forges a complete
 * time:Position object into its own buffer so its atom can be given to isPosition and read. The
 * test follows the order read, advance by a sample count, then getPosition, and ends with forget,
 * after which no position is reported.
 */
#include "formats/lv2/Lv2AtomUtilities.h"
#include "formats/lv2/Lv2PlayHead.h"

#include <lv2/atom/forge.h>
#include <lv2/time/time.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace
{
    // A host's URI map.
    struct Uris
    {
        // IDs start at 1 and each new URI gets the next one. emplace returns the existing ID for a
        // URI seen before, so IDs stay stable.
        std::map<std::string, LV2_URID> ids;
        // The captureless lambda converts to the C function pointer LV2 expects. The handle is
        // this, so a Uris must not be copied or moved while the map is in use.
        LV2_URID_Map map { this, [] (LV2_URID_Map_Handle handle, const char* uri) {
            auto& self = *static_cast<Uris*> (handle);
            return self.ids.emplace (uri, static_cast<LV2_URID> (self.ids.size() + 1)).first->second;
        } };
        LV2_URID operator() (const char* uri) { return map.map (map.handle, uri); }
    };

    // A time:Position as hosts send it.
    struct Position
    {
        // 64 words of 8 bytes give 512 bytes, aligned to 8 as atoms require, which is enough for
        // the seven properties forged below.
        std::vector<uint64_t> memory = std::vector<uint64_t> (64);
        LV2_Atom_Forge forge;

        Position (Uris& uris, double speed, int64_t bar, float barBeat, double beat, float bpm)
        {
            lv2_atom_forge_init (&forge, &uris.map);
            lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (memory.data()), memory.size() * sizeof (uint64_t));
            LV2_Atom_Forge_Frame frame;
            lv2_atom_forge_object (&forge, &frame, 0, uris (LV2_TIME__Position));
            lv2_atom_forge_key (&forge, uris (LV2_TIME__speed));
            lv2_atom_forge_float (&forge, static_cast<float> (speed));
            lv2_atom_forge_key (&forge, uris (LV2_TIME__bar));
            lv2_atom_forge_long (&forge, bar);
            lv2_atom_forge_key (&forge, uris (LV2_TIME__barBeat));
            lv2_atom_forge_float (&forge, barBeat);
            lv2_atom_forge_key (&forge, uris (LV2_TIME__beat));
            lv2_atom_forge_double (&forge, beat);
            lv2_atom_forge_key (&forge, uris (LV2_TIME__beatsPerBar));
            lv2_atom_forge_float (&forge, 4.0f);
            lv2_atom_forge_key (&forge, uris (LV2_TIME__beatUnit));
            lv2_atom_forge_int (&forge, 4);
            lv2_atom_forge_key (&forge, uris (LV2_TIME__beatsPerMinute));
            lv2_atom_forge_float (&forge, bpm);
            lv2_atom_forge_pop (&forge, &frame);
        }

        // The object atom is forged at the start of the buffer, so the buffer can be read in place
        // as the atom.
        const LV2_Atom& atom() const { return *reinterpret_cast<const LV2_Atom*> (memory.data()); }
    };
}

TEST (Lv2PlayHead, RunsOnFromThePositionTheHostGaveBarsIncluded)
{
    Uris uris;
    lv2client::Lv2PlayHead head (uris.map, 48000.0);
    EXPECT_FALSE (head.getPosition().hasValue());

    // Bar 2, half a beat before its end, at 120 BPM: a quarter second later
    // bar 3 begins.
    const Position position (uris, 1.0, 2, 3.5f, 11.5, 120.0f);
    ASSERT_TRUE (head.isPosition (position.atom()));
    head.read (position.atom());
    // 12000 samples at 48000 Hz is 0.25 s, which is half a beat at 120 BPM. Beat 11.5 + 0.5 = 12,
    // and barBeat 3.5 + 0.5 wraps the 4-beat bar, so bar 3 starts at ppq 12.
    head.advance (12000);

    const auto now = head.getPosition();
    ASSERT_TRUE (now.hasValue());
    EXPECT_EQ (*now->getBarCount(), 3);
    EXPECT_DOUBLE_EQ (*now->getPpqPosition(), 12.0);
    EXPECT_DOUBLE_EQ (*now->getPpqPositionOfLastBarStart(), 12.0);
    EXPECT_DOUBLE_EQ (*now->getBpm(), 120.0);
    EXPECT_TRUE (now->getIsPlaying());

    // Stopped, it stays where it is.
    head.read (Position (uris, 0.0, 7, 1.0f, 29.0, 90.0f).atom());
    // With speed 0, a full second of samples changes nothing.
    head.advance (48000);
    EXPECT_EQ (*head.getPosition()->getBarCount(), 7);
    EXPECT_DOUBLE_EQ (*head.getPosition()->getPpqPosition(), 29.0);
    EXPECT_DOUBLE_EQ (*head.getPosition()->getBpm(), 90.0);

    head.forget();
    EXPECT_FALSE (head.getPosition().hasValue());
}

#pragma once

#include <array>
#include <bitset>

// The keys held down, per MIDI channel and note number. A second note-on for
// a key already down and a note-off for a key that is not down change
// nothing, so the count never drifts from what the player holds.
class HeldKeys
{
public:
    // Each returns whether the count changed. Channels are 0 to 15.
    bool press (int channel, int note) noexcept { return set (channel, note, true); }
    bool release (int channel, int note) noexcept { return set (channel, note, false); }

    bool releaseChannel (int channel) noexcept
    {
        auto& channelKeys = keys[static_cast<size_t> (channel & 15)];
        if (channelKeys.none())
            return false;

        held -= static_cast<int> (channelKeys.count());
        channelKeys.reset();
        return true;
    }

    void releaseAll() noexcept
    {
        for (auto& channelKeys : keys)
            channelKeys.reset();
        held = 0;
    }

    int count() const noexcept { return held; }

private:
    bool set (int channel, int note, bool down) noexcept
    {
        auto&& key = keys[static_cast<size_t> (channel & 15)][static_cast<size_t> (note & 127)];
        if (key == down)
            return false;

        key = down;
        held += down ? 1 : -1;
        return true;
    }

    std::array<std::bitset<128>, 16> keys {};
    int held = 0;
};

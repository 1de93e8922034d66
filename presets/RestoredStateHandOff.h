#pragma once

#include <JuceHeader.h>

#include <cstdint>
#include <memory>
#include <mutex>

namespace kestrune
{
    class PresetManager;

    // Passes a state the host restored to the preset manager, which lives on
    // the message thread. Hosts may restore from any thread: then the state
    // waits for the message thread, and only the most recent one is applied.
    // Once this object is gone, a state still on its way is dropped, so the
    // owner may be destroyed at any time.
    class RestoredStateHandOff
    {
    public:
        explicit RestoredStateHandOff (PresetManager& manager);
        ~RestoredStateHandOff();

        // Any thread. The tree must not be shared with anything else.
        void deliver (juce::ValueTree restoredState);

    private:
        struct Shared
        {
            std::mutex lock;
            PresetManager* manager = nullptr;   // null once the owner is gone
            juce::ValueTree pending;
            uint64_t latest = 0;                // number of the last delivery
        };

        static void applyPending (Shared& shared, uint64_t delivery);

        std::shared_ptr<Shared> shared = std::make_shared<Shared>();

        JUCE_DECLARE_NON_COPYABLE (RestoredStateHandOff)
    };
}

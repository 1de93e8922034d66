#include "RestoredStateHandOff.h"

#include "PresetManager.h"

namespace kestrune
{
    RestoredStateHandOff::RestoredStateHandOff (PresetManager& manager)
    {
        shared->manager = &manager;
    }

    RestoredStateHandOff::~RestoredStateHandOff()
    {
        // Waits for a delivery being applied right now, then cuts the link.
        const std::lock_guard<std::mutex> guard (shared->lock);
        shared->manager = nullptr;
        shared->pending = {};
    }

    void RestoredStateHandOff::deliver (juce::ValueTree restoredState)
    {
        uint64_t delivery = 0;
        {
            const std::lock_guard<std::mutex> guard (shared->lock);
            shared->pending = std::move (restoredState);
            delivery = ++shared->latest;
        }

        // Without a message loop there is no other thread to wait for.
        if (juce::MessageManager::getInstanceWithoutCreating() == nullptr
            || juce::MessageManager::existsAndIsCurrentThread())
        {
            applyPending (*shared, delivery);
            return;
        }

        juce::MessageManager::callAsync ([weakShared = std::weak_ptr<Shared> (shared), delivery]
        {
            if (auto alive = weakShared.lock())
                applyPending (*alive, delivery);
        });
    }

    void RestoredStateHandOff::applyPending (Shared& sharedState, uint64_t delivery)
    {
        // The manager is called under the lock, so its owner cannot destroy
        // it half-way through.
        const std::lock_guard<std::mutex> guard (sharedState.lock);

        // A later delivery has superseded this one; it applies its own state.
        if (sharedState.manager == nullptr || delivery != sharedState.latest)
            return;

        const auto state = std::move (sharedState.pending);
        sharedState.pending = {};
        sharedState.manager->setRestoredState (state);
    }
}

#pragma once

// Running the message loop in tests until something has happened, never for
// a fixed time: a loaded machine may take long to deliver a message, and a
// quick one should not wait for nothing. The bound is only a guard that
// turns a message that never comes into a failure instead of a hang.

#include <juce_events/juce_events.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace messageloop
{
    inline constexpr double guardMs = 60000.0;

    // Handles messages until done() holds; a failure if the guard runs out
    // first.
    inline bool runUntil (const std::function<bool()>& done)
    {
        const auto giveUpAt = juce::Time::getMillisecondCounterHiRes() + guardMs;

        while (! done())
        {
            if (juce::Time::getMillisecondCounterHiRes() > giveUpAt)
            {
                ADD_FAILURE() << "the expected message never came";
                return false;
            }

            // Handles what is waiting, or waits a moment for something.
            constexpr int withoutWaiting = 0;
            juce::MessageManager::getInstance()->runDispatchLoopUntil (withoutWaiting);
        }

        return true;
    }

    // Handles every message posted so far, and those they post in turn.
    inline bool runPending()
    {
        auto handled = std::make_shared<bool> (false);
        juce::MessageManager::callAsync ([handled] { *handled = true; });

        // The queue is first in, first out: a message posted now comes after
        // all those already there. Those that they post come after it, and
        // the loop handles them in the same turn, before it returns.
        return runUntil ([handled] { return *handled; });
    }
}

#include "LargeDecodingToken.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace
{
    struct Allowance
    {
        std::mutex lock;
        std::condition_variable freed;
        bool taken = false;
    };

    // Never destroyed: a decoding still waiting for it when the code is
    // unloaded is joined after the statics made before it are gone.
    Allowance& allowance()
    {
        static auto& one = *new Allowance;
        return one;
    }
}

LargeDecodingToken::LargeDecodingToken (const std::function<bool()>& shouldGiveUp)
{
    auto& a = allowance();
    std::unique_lock<std::mutex> lock (a.lock);

    // Whoever gives up is not told by the holder: it looks again each step.
    while (a.taken)
    {
        if (shouldGiveUp())
            return;
        a.freed.wait_for (lock, std::chrono::milliseconds (10));
    }

    a.taken = true;
    held = true;
}

LargeDecodingToken::~LargeDecodingToken()
{
    if (! held)
        return;

    auto& a = allowance();
    {
        const std::lock_guard<std::mutex> lock (a.lock);
        a.taken = false;
    }
    a.freed.notify_one();
}

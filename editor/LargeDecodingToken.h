#pragma once

#include <functional>

// The one allowance in the process for a decoding that needs more memory
// than the usual budget (a JPEG in several scans whose coefficients alone
// exceed it). However many editors of however many instances are open, at
// most one such decoding runs at a time, so their memory never adds up; the
// others wait for it on their own worker threads.
class LargeDecodingToken
{
public:
    // Waits until the allowance is free and takes it, or gives up, holding
    // nothing, once shouldGiveUp says so; that is asked at least every
    // 10 ms while waiting.
    explicit LargeDecodingToken (const std::function<bool()>& shouldGiveUp);
    ~LargeDecodingToken();

    bool isHeld() const { return held; }

    LargeDecodingToken (const LargeDecodingToken&) = delete;
    LargeDecodingToken& operator= (const LargeDecodingToken&) = delete;

private:
    bool held = false;
};

#pragma once

#include "PictureDecoding.h"

namespace PictureDecoding
{
    // The check the decoders make from inside, at least once per row of
    // blocks or pixels: whether to leave now, because the decoding was
    // cancelled or has used up its time. Counts the checks into the work.
    class Watch
    {
    public:
        Watch (const Control& c, Work& w)
            : control (c), work (w), started (now())
        {
        }

        bool mustLeave()
        {
            ++work.checks;
            if (control.onCheck)
                control.onCheck();

            if (control.cancelled != nullptr && control.cancelled->load (std::memory_order_relaxed))
                work.cancelled = true;
            else if (now() - started > mostDecodingNanoseconds)
                work.outOfTime = true;

            return work.cancelled || work.outOfTime;
        }

    private:
        juce::int64 now() const { return control.clock ? control.clock() : threadNanoseconds(); }

        const Control& control;
        Work& work;
        const juce::int64 started;
    };
}

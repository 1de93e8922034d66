#pragma once

#include "EditorSize.h"

#include <JuceHeader.h>

#include <atomic>
#include <functional>

// Decodes pictures that come from outside the program (files a user may have
// damaged, replaced or made to be slow). Unlike the framework's loaders this
// never crashes on bad data: PNG goes through libpng and JPEG through libjpeg,
// each with an error handler that leaves by longjmp. Anything that does not
// decode cleanly, that would cost more than the limits below, or whose pixels
// cannot be allocated gives a null image; the window then shows its fill
// colour.
//
// PngDecoding and JpegDecoding hold each decoder; DecodingWatch the check
// they make from inside.
//
// Decoding runs on a worker thread, never on the host's message thread. What
// holds it to its bounds lies inside the decoders: libjpeg's progress monitor
// and libpng's row callback are called at least once per row of blocks or
// pixels, and each call checks whether the decoding was cancelled or has
// used up its time, and if so leaves through the decoder's error path. So a
// decoding ends within one such step of being told to, whatever the file.
namespace PictureDecoding
{
    // The editor never shows more pixels than at its largest (3520 x 1944),
    // so a picture is never kept larger than the frame of a 4K screen, so
    // that a desktop picture of that size still shows as it is. A larger
    // JPEG (a photo from a camera) is read instead at the largest of 7/8,
    // 6/8 ... 1/8 of its size that fits this frame and the budgets below,
    // which libjpeg does in its inverse transform; a larger PNG is read
    // down by a whole factor.
    constexpr juce::int64 mostPixels = 3840 * 2160;
    static_assert (mostPixels >= (juce::int64) EditorSize::maxWidth * EditorSize::maxHeight);
    constexpr int longestSide = 4 * EditorSize::maxWidth;

    // The bound of a decoding's time, in nanoseconds of its thread's own
    // time (so a busy machine does not cut a decoding short): checked from
    // inside the decoders, whatever the file holds.
    constexpr juce::int64 mostDecodingNanoseconds = 5'000'000'000;

    // What decoding a file costs is also worked out before it starts, from
    // its header (and for a JPEG from all its markers), in nanoseconds of
    // the machine the `pictures` benchmark ran on. That estimate is only a
    // quick filter for what can never be done within the bound above (it
    // prices each kind of work at its worst, but a file can be made to cost
    // more than any price); a JPEG is read at the largest size within it.
    constexpr juce::int64 mostNanoseconds = mostDecodingNanoseconds;

    // Everything a decoding holds at once: the file, the picture and, for a
    // JPEG in several scans, the coefficients of the whole picture at its
    // full size, two bytes per pixel and colour, whatever size it is read
    // at (libjpeg has no other place to keep them); the file is let go of
    // once they are read, before the picture is made.
    constexpr juce::int64 mostDecodingBytes = 150LL * 1000 * 1000;

    // A JPEG in several scans needs its coefficients at full size: a 48 MP
    // photo in 4:4:4 about 290 MB. Such a decoding may hold this much, but
    // only one at a time in the whole process (see LargeDecodingToken); it
    // is all given back when the decoding ends.
    constexpr juce::int64 mostLargeDecodingBytes = 320LL * 1000 * 1000;

    // Memory a decoding touches for the first time costs the system its
    // page faults too: about 3 ns a byte on the benchmark's machine.
    constexpr juce::int64 nanosecondsPerNewByte = 3;

    // What a decoding made the decoders do, for the tests and the benchmark.
    struct Work
    {
        size_t pngBytesRead = 0;          // what libpng was given to read
        size_t pngBytesInflated = 0;      // image data inflated to reach the last row
        juce::int64 pngBlocks = 0;        // compressed blocks that took
        juce::int64 pngRowsRead = 0;      // rows libpng put out, in all passes
        int jpegScans = 0;                // scans libjpeg started on
        juce::int64 jpegScanBlocks = 0;   // blocks in those scans
        juce::int64 estimatedNanoseconds = 0; // at the size read, or at the smallest tried when refused
        juce::int64 estimatedBytes = 0;
        juce::int64 checks = 0;           // calls from inside the decoders that checked the bounds
        bool outOfMemory = false;         // refused for want of memory, not for what the file holds
        bool cancelled = false;           // left because nobody wanted the picture any more
        bool outOfTime = false;           // left at the bound of its time
        bool heldLargeMemory = false;     // decoded holding the process's one large allowance
    };

    // How a decoding is told from outside to stop, and how its time is
    // measured. All of it is optional: without a flag nothing cancels it,
    // and without a clock the decoding thread's own CPU time counts.
    struct Control
    {
        const std::atomic<bool>* cancelled = nullptr;

        // Nanoseconds; only differences count.
        std::function<juce::int64()> clock;

        // Called at each check from inside the decoders, before the flag
        // and the clock are looked at: the tests' way to make a decoding
        // slow, or to cancel it at a chosen point.
        std::function<void()> onCheck;
    };

    // Takes the file's bytes, which it may rewrite.
    juce::Image decode (juce::MemoryBlock file, Work* work = nullptr, const Control& control = {});

    // The calling thread's own CPU time in nanoseconds: the clock decodings
    // use unless told otherwise.
    juce::int64 threadNanoseconds();
}

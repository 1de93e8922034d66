#pragma once

#include "EditorSize.h"

#include <JuceHeader.h>

// Decodes pictures that come from outside the program (files a user may have
// damaged, replaced or made to be slow). Unlike the framework's loaders this
// never crashes on bad data: PNG goes through libpng and JPEG through libjpeg,
// each with an error handler that leaves by longjmp. Anything that does not
// decode cleanly, that would cost more than the limits below, or whose pixels
// cannot be allocated gives a null image; the window then shows its fill
// colour.
namespace PictureDecoding
{
    // The editor never shows more pixels than at its largest (3520 x 1944),
    // so a picture much larger than that is refused: decoding it would cost
    // the host's message thread more than a second and a lot of memory for
    // nothing on screen. The limit is a 4K screen's frame, so that a desktop
    // picture of that size still shows. A larger JPEG (a photo from a
    // camera) is read instead at the largest of 7/8, 6/8 ... 1/8 of its size
    // that fits, which libjpeg does while it decodes, at little cost.
    constexpr juce::int64 mostPixels = 3840 * 2160;
    static_assert (mostPixels >= (juce::int64) EditorSize::maxWidth * EditorSize::maxHeight);
    constexpr int longestSide = 4 * EditorSize::maxWidth;

    // A PNG's pixels are compressed as one stream, which is inflated only up
    // to its last row. Reaching that row may take no more of the file than
    // the rows could need stored uncompressed, plus a quarter and 64 KB, nor
    // more compressed blocks or chunks than an encoder that flushes every row
    // would write: a stream padded with millions of empty blocks costs
    // libpng a microsecond and more each.
    constexpr size_t pngStreamSlackBytes = 64 * 1024;

    // Inflating and unfiltering a PNG costs by the bytes of its rows: this
    // many (a 4K screen's frame in 8-bit RGBA, 33 MB, and a little more)
    // decode within the goal. A 16-bit picture of that frame holds twice as
    // many and is refused.
    constexpr juce::uint64 mostPngRowBytes = 40 * 1024 * 1024;

    // A JPEG is read whole, block by block, even when it is read down, so
    // its work is counted in blocks: every block of each scan libjpeg starts
    // on (a baseline JPEG is one scan, a progressive one several, each over
    // the blocks of its colours). A scan of the blocks' averages only counts
    // a quarter of each; an arithmetic-coded block costs libjpeg up to seven
    // times a Huffman-coded one and is counted so. The coded data costs on
    // top of the blocks, about a block for every 32 bytes of the file at
    // most (a picture of noise coded at the highest quality). The budget is
    // what libjpeg decodes within the editor's goal of a second in the
    // slowest cases: progressive scans full of data, and dense coded data.
    constexpr juce::int64 mostJpegScanBlocks = 2'000'000;
    constexpr int arithmeticBlockCost = 7;
    constexpr size_t jpegBytesPerBlock = 32;
    constexpr int longestJpegSide = 32768;

    // A progressive JPEG is kept whole, as coefficients of its full size, two
    // bytes per pixel and colour, before its first row comes out. Together
    // with the file and the picture shown, a decoding may hold this much.
    constexpr juce::int64 mostDecodingBytes = 144LL * 1024 * 1024;

    // What a decoding made the decoders do, for the tests and the benchmark.
    struct Work
    {
        size_t pngBytesRead = 0;          // what libpng was given to read
        size_t pngBytesInflated = 0;      // image data inflated to reach the last row
        juce::int64 pngBlocks = 0;        // compressed blocks that took
        int jpegScans = 0;                // scans libjpeg started on
        juce::int64 jpegScanBlocks = 0;   // blocks in those scans, weighted by their cost
    };

    // Takes the file's bytes, which it may rewrite.
    juce::Image decode (juce::MemoryBlock file, Work* work = nullptr);
}

#pragma once

#include "DecodingWatch.h"
#include "PictureDecoding.h"

// The PNG decoder: libpng, fed from memory and only up to the rows it needs,
// with every chunk that does not decide the pixels left out before it sees
// the file, and each row checked against the bounds after libpng puts it
// out.
namespace PictureDecoding
{
    // A PNG's pixels are compressed as one stream, which is inflated only up
    // to its last row. Reaching that row may take no more of the file than
    // the rows could need stored uncompressed, plus a quarter and 64 KB, nor
    // more compressed blocks or chunks than an encoder that flushes every row
    // would write: a stream padded with millions of empty blocks costs libpng
    // a microsecond and more each.
    constexpr size_t pngStreamSlackBytes = 64 * 1024;

    // A PNG larger than the frame (an 8K screenshot or render) is read down
    // by a whole factor, row by row, to fit it; up to this size. Interlaced
    // ones must fit the frame as they are: their passes need the whole
    // picture at once.
    constexpr int longestPngSide = 8192;
    constexpr juce::int64 mostPngPixels = 8192LL * 4608;

    // What libpng costs: for each byte of the rows (inflated twice, once to
    // find where they end and once by libpng, then unfiltered), for each
    // byte of compressed data (a photo's is mostly literals, the slowest to
    // inflate), and for each pixel it turns into 8-bit BGR
    // or BGRA, more when it takes 16 bits down, adds colours to grey, looks
    // colours up in a palette, corrects a gamma or puts an interlaced
    // picture together.
    namespace PngCost
    {
        constexpr juce::int64 perRowByte = 3;
        constexpr juce::int64 perStreamByte = 12;
        constexpr juce::int64 perPixel = 5;
        constexpr juce::int64 sixteenBitsPerPixel = 5;
        constexpr juce::int64 greyPerPixel = 3;
        constexpr juce::int64 palettePerPixel = 4;
        constexpr juce::int64 gammaPerPixel = 10;
        constexpr juce::int64 interlacedPerPixel = 12;
        constexpr juce::int64 alphaPerPixel = 4; // premultiplying it
    }

    // The picture in a PNG file, whose bytes it may rewrite; a null image
    // when it is refused, damaged or stopped.
    juce::Image decodePng (juce::uint8* data, size_t size, Work& work, Watch& watch);
}

#pragma once

#include "EditorSize.h"

#include <JuceHeader.h>

// Decodes pictures that come from outside the program (files a user may have
// damaged, replaced or made to be slow). Unlike the framework's loaders this
// never crashes on bad data: PNG goes through libpng's simplified interface
// and JPEG through libjpeg with an error handler that leaves by longjmp.
// Anything that does not decode cleanly, or that would cost more than the
// limits below, gives a null image; the window then shows its fill colour.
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

    // The size a JPEG may declare before it is scaled down: every block of
    // it is still read.
    constexpr juce::int64 mostJpegPixels = 48 * 1024 * 1024;
    constexpr int longestJpegSide = 32768;

    // A JPEG in several scans (a progressive one) is read whole before its
    // first row comes out: libjpeg keeps every coefficient of the picture,
    // two bytes per pixel and colour, and goes over every block of the
    // scanned colours once per scan, even for a scan with no data (a scan
    // full of data takes about a quarter of a microsecond a block). Both
    // are limited; libjpeg's own progressive scans of a full-colour picture
    // at the editor's largest size need 41 MB and 1.5 million blocks.
    constexpr long mostJpegBufferBytes = 48L * 1024 * 1024;
    constexpr juce::int64 mostJpegScanBlocks = 2'500'000;

    // What a decoding made the decoders do, for the tests and the benchmark.
    struct Work
    {
        size_t pngBytesRead = 0;          // what libpng was given to read
        int jpegScans = 0;                // scans libjpeg started on
        juce::int64 jpegScanBlocks = 0;   // blocks in those scans
    };

    // Takes the file's bytes, which it may rewrite.
    juce::Image decode (juce::MemoryBlock file, Work* work = nullptr);
}

#pragma once

#include "DecodingWatch.h"
#include "PictureDecoding.h"

// The JPEG decoder: libjpeg, after its markers were surveyed (JpegSurvey),
// read at the largest eighth of its size that fits the frame and the
// budgets, its progress monitor checking the bounds before each row of
// blocks it reads and each row it puts out.
namespace PictureDecoding
{
    // What libjpeg's output costs for each block, by the eighths of its
    // size it is read at (the inverse transforms of 1/8, 2/8, 4/8 and 8/8
    // are the fast ones), and for each pixel it puts out.
    constexpr juce::int64 jpegOutputPerBlock[9] = { 0, 8, 12, 25, 15, 60, 80, 130, 15 };
    constexpr juce::int64 jpegOutputPerPixel = 2;
    constexpr juce::int64 cmykPerPixel = 10;
    constexpr int longestJpegSide = 32768;

    // The picture in a JPEG file; the file is let go of once libjpeg has
    // read all of it. A null image when it is refused, damaged or stopped.
    juce::Image decodeJpeg (juce::MemoryBlock& file, Work& work, Watch& watch);
}

#pragma once

#include "PictureDecoding.h"

// What the decoders share about the pictures they make.
namespace PictureDecoding
{
    // Whether a picture of that size may be kept: within the frame.
    bool sizeAllowed (juce::int64 width, juce::int64 height);

    // The framework's pictures keep premultiplied alpha; decoders give it
    // straight.
    void premultiply (juce::Image& picture);

    // Where a decoder may write a picture's rows. The framework's software
    // pictures keep their pixels for as long as the picture lives, so the
    // pointer outlives the BitmapData it came from.
    struct Rows
    {
        juce::uint8* first = nullptr;
        int stride = 0;
    };

    Rows rowsOf (juce::Image& picture);
}

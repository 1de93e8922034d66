#pragma once

#include <JuceHeader.h>

// Decodes pictures that come from outside the program (files a user may have
// damaged or replaced). Unlike the framework's loaders this never crashes on
// bad data: PNG goes through libpng's simplified interface and JPEG through
// libjpeg with an error handler that leaves by longjmp. Anything that does
// not decode cleanly, or whose own header declares more than mostPixels or a
// side longer than longestSide, gives a null image.
namespace PictureDecoding
{
    constexpr juce::int64 mostPixels = 48 * 1024 * 1024;
    constexpr int longestSide = 32768;

    juce::Image decode (const void* data, size_t size);
}

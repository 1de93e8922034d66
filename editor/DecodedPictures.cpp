/*
 * Shared by the decoders: a size check against longestSide and mostPixels,
 * straight-to-premultiplied alpha in place, and the row pointer and stride they write into.
 */
#include "DecodedPictures.h"

namespace PictureDecoding
{
bool sizeAllowed (juce::int64 width, juce::int64 height)
{
    // The product is only formed once each side is within longestSide, so it stays within 64 bits.
    return width > 0 && height > 0 && width <= longestSide && height <= longestSide
        && width * height <= mostPixels;
}

void premultiply (juce::Image& picture)
{
    const juce::Image::BitmapData pixels (picture, juce::Image::BitmapData::readWrite);

    for (int y = 0; y < pixels.height; ++y)
    {
        auto* p = reinterpret_cast<juce::PixelARGB*> (pixels.getLinePointer (y));
        for (int x = 0; x < pixels.width; ++x)
            p[x].premultiply();
    }
}

Rows rowsOf (juce::Image& picture)
{
    const juce::Image::BitmapData pixels (picture, juce::Image::BitmapData::writeOnly);
    return { pixels.data, pixels.lineStride };
}
}

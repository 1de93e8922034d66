// Feeds libFuzzer's inputs to the picture decoder. Every input must come back
// as a picture within the frame or as no picture, without a fault. With
// VELMORA_FUZZ_SEEDS naming a folder, small pictures of each kind the
// decoder reads are written there first, to start a corpus from.
#include "editor/PictureDecoding.h"
#include "tests/HostilePictures.h"

#include <cstdlib>

namespace
{
    void writeSeeds (const juce::File& folder)
    {
        using namespace hostilepictures;
        folder.createDirectory();
        const auto picture = smallPicture().rescaled (24, 20);
        const auto rows16 = pngRows (9, 7, 8, true, 0x20, 200);

        const std::pair<const char*, juce::MemoryBlock> seeds[] = {
            { "rgba.png", encodedPng (filledPicture (12, 9, juce::Colours::teal.withAlpha (0.5f))) },
            { "rgba16-interlaced.png", pngOf (9, 7, 16, 6, true, zlibStream (rows16)) },
            { "grey16.png", pngOf (9, 7, 16, 0, false, zlibStream (pngRows (9, 7, 2, false, 0x80))) },
            { "grey-alpha-stored.png", pngOf (9, 7, 8, 4, false, zlibWithEmptyBlocks (pngRows (9, 7, 2, false, 0x40), 2, 1), 32) },
            { "baseline.jpg", encodedJpeg (picture, { false }) },
            { "progressive.jpg", encodedJpeg (picture, {}) },
            { "arithmetic.jpg", encodedJpeg (picture, { false, true, true }) },
            { "arithmetic-progressive.jpg", encodedJpeg (picture, { true, true }) },
            { "cmyk.jpg", adobeCmykJpeg (16, 8, juce::Colours::orange) },
        };

        for (const auto& [name, data] : seeds)
            folder.getChildFile (name).replaceWithData (data.getData(), data.getSize());
    }
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    if (const auto* seeds = std::getenv ("VELMORA_FUZZ_SEEDS"))
        writeSeeds (juce::File (seeds));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    PictureDecoding::Work work;
    const auto picture = PictureDecoding::decode (juce::MemoryBlock (data, size), &work);

    if (picture.isValid()
        && ((juce::int64) picture.getWidth() * picture.getHeight() > PictureDecoding::mostPixels
            || work.estimatedNanoseconds > PictureDecoding::mostNanoseconds
            || work.estimatedBytes > PictureDecoding::mostDecodingBytes))
        std::abort();

    return 0;
}

// Feeds libFuzzer's inputs to the picture decoder. Every input must come back
// as a picture within the frame or as no picture, without a fault, and the
// decoding itself must have kept to its bounds: the time it took (its
// thread's CPU time) within the bound of time and one step of its checks,
// and the most heap it held at once (counted by the sanitizer's allocator
// from before the file is copied) within its memory budget. With
// VELMORA_FUZZ_SEEDS naming a folder, small pictures of each kind the
// decoder reads are written there first, to start a corpus from.
#include "editor/PictureDecoding.h"
#include "tests/HostilePictures.h"

#include <sanitizer/allocator_interface.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace
{
    // The heap in use and the most of it since the last reset, in bytes.
    std::atomic<long long> heapInUse { 0 }, heapPeak { 0 };

    void countAllocation (const volatile void*, size_t size)
    {
        const auto now = heapInUse += (long long) size;
        for (auto peak = heapPeak.load(); now > peak && ! heapPeak.compare_exchange_weak (peak, now);)
        {
        }
    }

    void countRelease (const volatile void* memory)
    {
        heapInUse -= (long long) __sanitizer_get_allocated_size (const_cast<const void*> (memory));
    }

    // One step of the decoders' checks may run past the bound of time: a
    // row of blocks or pixels, far below this.
    constexpr juce::int64 stepNanoseconds = 500'000'000;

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
    __sanitizer_install_malloc_and_free_hooks (countAllocation, countRelease);
    if (const auto* seeds = std::getenv ("VELMORA_FUZZ_SEEDS"))
        writeSeeds (juce::File (seeds));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    PictureDecoding::Work work;
    heapPeak = heapInUse.load();
    const auto heapBefore = heapPeak.load();
    const auto started = PictureDecoding::threadNanoseconds();

    auto picture = PictureDecoding::decode (juce::MemoryBlock (data, size), &work);

    const auto took = PictureDecoding::threadNanoseconds() - started;
    const auto heldAtMost = heapPeak.load() - heapBefore;
    const auto budget = work.heldLargeMemory ? PictureDecoding::mostLargeDecodingBytes : PictureDecoding::mostDecodingBytes;

    if (took > PictureDecoding::mostDecodingNanoseconds + stepNanoseconds || heldAtMost > budget)
    {
        std::fprintf (stderr, "bound broken: %lld ms, %lld MB held at most\n", (long long) (took / 1'000'000),
                      heldAtMost / 1'000'000);
        std::abort();
    }

    if (picture.isValid()
        && ((juce::int64) picture.getWidth() * picture.getHeight() > PictureDecoding::mostPixels
            || work.estimatedNanoseconds > PictureDecoding::mostNanoseconds
            || work.estimatedBytes > budget))
        std::abort();

    return 0;
}

#include "../CameraPictures.h"
#include "../HostilePictures.h"
#include "../NoFreeFileDescriptors.h"
#include "../ScratchFolder.h"
#include "editor/BackgroundLocations.h"
#include "editor/PictureDecoding.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace hostilepictures;

namespace
{
    constexpr size_t megabyte = 1024 * 1024;

    // The bytes of the rows of a width x height RGB picture of 8 bits.
    size_t rgbRowBytes (size_t width, size_t height) { return height * (1 + 3 * width); }
}

TEST (PngDecoding, ImageDataIsInflatedUpToTheLastRowAndRefusedWhenReachingItCostsTooMuch)
{
    const auto onePixel = pngRows (1, 1, 3, false, 0x40);
    const auto square = pngRows (64, 64, 3, false, 0x40);
    const auto squareRows = rgbRowBytes (64, 64);

    struct Case
    {
        const char* what;
        juce::MemoryBlock png;
        size_t rawBytes;
        bool shown;
        size_t mostRead; // of the file, by libpng
    };
    const Case cases[] = {
        { "1 x 1 whose stream goes on for 64 MB more", pngOf (1, 1, 8, 2, false, zlibStream (onePixel, 64 * megabyte)),
          4, true, 9 * 1024 },
        { "64 x 64 followed by 100,000 empty blocks", pngOf (64, 64, 8, 2, false, zlibWithEmptyBlocks (square, 0, 100'000)),
          squareRows, true, squareRows + 9 * 1024 },
        { "64 x 64 behind 100,000 empty blocks", pngOf (64, 64, 8, 2, false, zlibWithEmptyBlocks (square, 100'000, 0)),
          squareRows, false, 1024 },
        { "64 x 64 in data chunks of 16 bytes", pngOf (64, 64, 8, 2, false, zlibWithEmptyBlocks (square, 0, 0), 16),
          squareRows, false, 1024 },
        // An encoder that flushes after every row writes two blocks a row.
        { "64 x 64 among 128 empty blocks", pngOf (64, 64, 8, 2, false, zlibWithEmptyBlocks (square, 64, 64)),
          squareRows, true, squareRows + 9 * 1024 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        PictureDecoding::Work work;
        const auto decoded = PictureDecoding::decode (c.png, &work);
        ASSERT_EQ (decoded.isValid(), c.shown);
        EXPECT_LE (work.pngBytesRead, c.mostRead);
        EXPECT_LE (work.pngBytesInflated, c.rawBytes);
        if (c.shown)
        {
            EXPECT_EQ (work.pngBytesInflated, c.rawBytes);
            EXPECT_EQ (decoded.getPixelAt (0, 0), juce::Colour (0xff404040));
        }
    }
}

TEST (PngDecoding, FourKSixteenBitPicturesAreShownInterlacedOrNot)
{
    // A 4K screenshot in 16-bit RGBA holds 66 MB of rows and decodes within
    // the goal.
    constexpr juce::uint32 width = 3840, height = 2160;
    const auto rows = pngRows (width, height, 8, false, 0x80);
    PictureDecoding::Work work;
    const auto screenshot = PictureDecoding::decode (pngOf (width, height, 16, 6, false, zlibStream (rows)), &work);
    ASSERT_EQ (screenshot.getBounds(), juce::Rectangle<int> ((int) width, (int) height));
    EXPECT_EQ (work.pngBytesInflated, rows.getSize());
    EXPECT_LE (work.estimatedNanoseconds, PictureDecoding::mostNanoseconds);

    // The same rows interlaced and stored uncompressed: 66 MB of compressed
    // data to inflate twice and a picture put together from seven passes,
    // still within the bound.
    const auto interlacedRows = pngRows (width, height, 8, true, 0x80);
    const auto interlaced = PictureDecoding::decode (pngOf (width, height, 16, 6, true, zlibWithEmptyBlocks (interlacedRows, 0, 0)), &work);
    EXPECT_EQ (interlaced.getBounds(), screenshot.getBounds());
    EXPECT_FALSE (work.outOfTime);
}

TEST (PngDecoding, SixteenBitValuesShowAsTheirEightBitOnes)
{
    // 0x8080 in every channel, which is 0x80 in eight bits; no chunk states
    // a colour space.
    struct Case { const char* what; int colourType; int bytesPerPixel; bool interlaced; };
    const Case cases[] = {
        { "grey", 0, 2, false },
        { "RGB, interlaced", 2, 6, true },
        { "grey with alpha", 4, 4, false },
        { "RGBA, interlaced", 6, 8, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto png = pngOf (13, 11, 16, c.colourType, c.interlaced, zlibStream (pngRows (13, 11, c.bytesPerPixel, c.interlaced, 0x80)));
        const auto decoded = PictureDecoding::decode (png);
        ASSERT_EQ (decoded.getBounds(), juce::Rectangle<int> (13, 11));

        const bool hasAlpha = (c.colourType & 4) != 0;
        for (const auto& [x, y] : { std::pair { 0, 0 }, std::pair { 12, 10 }, std::pair { 5, 7 } })
        {
            const auto pixel = decoded.getPixelAt (x, y);
            EXPECT_EQ (pixel.getAlpha(), hasAlpha ? 0x80 : 0xff);
            // Stored premultiplied, so a half-transparent pixel comes back
            // within one step.
            for (const auto channel : { pixel.getRed(), pixel.getGreen(), pixel.getBlue() })
                EXPECT_NEAR (channel, 0x80, hasAlpha ? 1 : 0);
        }
    }
}

TEST (JpegDecoding, ArithmeticCodingIsCountedAtItsWorstAndRefusedBeforeItsScans)
{
    // A coefficient may cost some 30 binary decisions and almost no bytes:
    // every block is counted as if each of its coefficients did. 7000 x
    // 5600 in 4:2:0 is 918,750 blocks.
    PictureDecoding::Work work;
    EXPECT_FALSE (PictureDecoding::decode (tinyArithmeticJpegDeclaring (7000, 5600), &work).isValid());
    EXPECT_GT (work.estimatedNanoseconds, PictureDecoding::mostNanoseconds);
    EXPECT_EQ (work.jpegScans, 0);

    // A small one shows, in its colours, coefficients as large as they come.
    const auto picture = smallPicture();
    const auto decoded = PictureDecoding::decode (encodedJpeg (picture, { false, true, true, 95 }), &work);
    ASSERT_EQ (decoded.getBounds(), picture.getBounds());
    EXPECT_NEAR (decoded.getPixelAt (40, 20).getRed(), picture.getPixelAt (40, 20).getRed(), 8);
    EXPECT_EQ (PictureDecoding::decode (camerapictures::jpegOfCoefficients (320, 240, true, true, false, 16384)).getBounds(),
               juce::Rectangle<int> (320, 240));
}

TEST (JpegDecoding, AFileOfMoreScansThanAnyEncoderWritesIsRefusedBeforeTheFirst)
{
    // 1,000,010 scans of an 8 x 8 picture in 11 MB, each a few bytes that
    // libjpeg still has to set a scan up for.
    const auto flat = filledPicture (8, 8, juce::Colours::grey);
    PictureDecoding::Work work;
    EXPECT_FALSE (PictureDecoding::decode (jpegWithRepeatedScans (8, 8, 1'000'000, flat), &work).isValid());
    EXPECT_EQ (work.jpegScans, 0);
    EXPECT_FALSE (PictureDecoding::decode (jpegWithRepeatedTablesAndScans (1'000'000), &work).isValid());
    EXPECT_EQ (work.jpegScans, 0);

    // A few hundred are read.
    EXPECT_EQ (PictureDecoding::decode (jpegWithRepeatedScans (8, 8, 500, flat), &work).getBounds(), juce::Rectangle<int> (8, 8));
    EXPECT_EQ (work.jpegScans, 510);
}

TEST (JpegDecoding, EverySamplingAndScanLayoutIsShown)
{
    // The blocks libjpeg goes over must be those worked out from the
    // markers, or it is stopped: odd sizes, every sampling, and the colours
    // each in a scan of their own.
    static const jpeg_scan_info eachColourAlone[] = {
        { 1, { 0 }, 0, 63, 0, 0 }, { 1, { 1 }, 0, 63, 0, 0 }, { 1, { 2 }, 0, 63, 0, 0 },
    };
    struct Case { const char* what; JpegCoding coding; };
    const Case cases[] = {
        { "4:2:0, progressive", {} },
        { "4:4:4, baseline", { false, false, true } },
        { "4:2:2, progressive", { true, false, false, 75, nullptr, 0, 2, 1 } },
        { "4:4:0, baseline", { false, false, false, 75, nullptr, 0, 1, 2 } },
        { "4:1:1, arithmetic", { false, true, false, 75, nullptr, 0, 4, 1 } },
        { "4:2:0, each colour in a scan of its own", { true, false, false, 75, eachColourAlone, 3 } },
    };

    const auto picture = smallPicture().rescaled (61, 37);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        PictureDecoding::Work work;
        EXPECT_EQ (PictureDecoding::decode (encodedJpeg (picture, c.coding), &work).getBounds(), picture.getBounds());
        EXPECT_GT (work.jpegScanBlocks, 0);
    }

    const auto grey = compressedJpeg (61, 37, 1, JCS_GRAYSCALE, { false }, [] (int y, unsigned char* row) {
        std::memset (row, y * 6, 61);
    });
    EXPECT_NEAR (PictureDecoding::decode (grey).getPixelAt (30, 20).getGreen(), 120, 3);
}

TEST (JpegDecoding, CameraPhotosAreShownAtTheLargestSizeTheyDecodeAtWithinTheGoal)
{
    using camerapictures::photoJpeg;
    struct Case { const char* what; juce::MemoryBlock jpeg; juce::Rectangle<int> shownAs; };
    const Case cases[] = {
        // 23 MB of coded data; read at 2/8, the largest that fits the frame.
        { "61 MP, baseline, quality 92", photoJpeg (9504, 6336, 20, { false, false, false, 92 }), { 2376, 1584 } },
        // Its coefficients (72 MB) are kept whole before the first row
        // comes out.
        { "24 MP, progressive, 4:2:0", photoJpeg (6000, 4000, 8, { true, false, false, 90 }), { 3000, 2000 } },
        // Its coefficients take 144 MB: read holding the one large
        // allowance.
        { "24 MP, progressive, 4:4:4", photoJpeg (6000, 4000, 8, { true, false, true, 90 }), { 3000, 2000 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        PictureDecoding::Work work;
        EXPECT_EQ (PictureDecoding::decode (c.jpeg, &work).getBounds(), c.shownAs);
        EXPECT_LE (work.estimatedNanoseconds, PictureDecoding::mostNanoseconds);
        EXPECT_LE (work.estimatedBytes, work.heldLargeMemory ? PictureDecoding::mostLargeDecodingBytes
                                                             : PictureDecoding::mostDecodingBytes);
    }
}

TEST (JpegDecoding, OrdinaryPhotosAreShownReadDownToTheFrame)
{
    auto progressiveFullColour = encodedJpeg (smallPicture(), { true, false, true });
    declareSize (progressiveFullColour, 0xc2, 4000, 3000);

    struct Case { const char* what; juce::MemoryBlock jpeg; juce::Rectangle<int> shownAs; };
    const Case cases[] = {
        // Its coefficients take 72 MB whatever size it is read at.
        { "12 megapixels, progressive, 4:4:4", progressiveFullColour, { 3000, 2250 } },
        { "61 megapixels from a camera, 4:2:0", tinyJpegDeclaring (9504, 6336), { 2376, 1584 } },
        { "CMYK as Adobe's programs write it", adobeCmykJpeg (40, 30, juce::Colour (0xff119933)), { 40, 30 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        PictureDecoding::Work work;
        EXPECT_EQ (PictureDecoding::decode (c.jpeg, &work).getBounds(), c.shownAs);
        EXPECT_LE (work.estimatedNanoseconds, PictureDecoding::mostNanoseconds);
    }

    const auto cmyk = PictureDecoding::decode (adobeCmykJpeg (40, 30, juce::Colour (0xff119933))).getPixelAt (20, 15);
    EXPECT_NEAR (cmyk.getRed(), 0x11, 3);
    EXPECT_NEAR (cmyk.getGreen(), 0x99, 3);
    EXPECT_NEAR (cmyk.getBlue(), 0x33, 3);
}

namespace
{
    // Lets the process map only `headroom` more bytes than it has now, so
    // that the next large allocation fails; the limit can be lifted again
    // up to `hardLimit` when one is given.
    void limitAddressSpace (size_t headroom, rlim_t hardLimit = 0)
    {
        std::ifstream status ("/proc/self/status");
        for (std::string line; std::getline (status, line);)
            if (line.rfind ("VmSize:", 0) == 0)
            {
                const auto bytes = (rlim_t) std::stoull (line.substr (7)) * 1024 + headroom;
                const rlimit limit { bytes, hardLimit != 0 ? hardLimit : bytes };
                setrlimit (RLIMIT_AS, &limit);
            }
    }
}

TEST (PictureDecodingDeathTest, PicturesWhosePixelsCannotBeAllocatedAreNoPicture)
{
    // 3072 x 2304 pixels (21 MB) and 3840 x 2160 (33 MB), each from a file
    // of a few kilobytes.
    const auto jpeg = tinyJpegDeclaring (8192, 6144);
    const auto png = pngOf (3840, 2160, 8, 6, false, zlibStream (pngRows (3840, 2160, 4, false, 0)));

    for (const auto* picture : { &jpeg, &png })
        EXPECT_EXIT ({
            limitAddressSpace (16 * megabyte);
            std::_Exit (PictureDecoding::decode (*picture).isValid() ? 1 : 0);
        }, testing::ExitedWithCode (0), "");
}

TEST (BackgroundPictureFiles, ARefusedFileIsNotReadAgainUntilItChanges)
{
    const auto folder = makeScratchFolder ("velmora-refusals");
    const auto file = folder.getChildFile ("picture.png");
    const auto path = file.getFullPathName().toStdString();
    const juce::Colour colour (0xff119911);

    const auto good = encodedPng (filledPicture (16, 9, colour));
    auto bad = good;
    static_cast<juce::uint8*> (bad.getData())[16] ^= 0x40; // the width, which its checksum then contradicts

    // Missing: nothing remembered, it may come.
    EXPECT_FALSE (BackgroundPictures::load (file).isValid());
    file.replaceWithData (bad.getData(), bad.getSize());
    EXPECT_FALSE (BackgroundPictures::load (file).isValid());

    // The good picture, of the same size, with the refused file's time:
    // taken for the refused file, unread.
    struct stat refused {};
    ASSERT_EQ (::stat (path.c_str(), &refused), 0);
    file.replaceWithData (good.getData(), good.getSize());
    const timespec times[] = { refused.st_atim, refused.st_mtim };
    ASSERT_EQ (::utimensat (AT_FDCWD, path.c_str(), times, 0), 0);
    EXPECT_FALSE (BackgroundPictures::load (file).isValid());

    // Changed: read again.
    const timespec later[] = { refused.st_atim, { refused.st_mtim.tv_sec + 1, refused.st_mtim.tv_nsec } };
    ASSERT_EQ (::utimensat (AT_FDCWD, path.c_str(), later, 0), 0);
    const auto shown = BackgroundPictures::load (file);
    ASSERT_TRUE (shown.isValid());
    EXPECT_EQ (shown.getPixelAt (3, 3), colour);

    juce::ImageCache::releaseUnusedImages();
    folder.deleteRecursively();
}

namespace
{
    // A small picture of one colour followed by `padding` bytes after its
    // end, which no decoder reads: a file whose reading takes a buffer that
    // large.
    juce::File writePaddedPicture (const juce::File& folder, juce::Colour colour, size_t padding)
    {
        auto png = encodedPng (filledPicture (16, 9, colour));
        png.setSize (png.getSize() + padding, true);
        const auto file = folder.getChildFile ("picture.png");
        file.replaceWithData (png.getData(), png.getSize());
        return file;
    }
}

TEST (BackgroundPictureFiles, AFileThatCouldNotBeOpenedIsReadOnceItCanBe)
{
    const auto folder = makeScratchFolder ("velmora-unopened");
    const juce::Colour colour (0xff119911);
    const auto file = writePaddedPicture (folder, colour, 0);

    {
        const NoFreeFileDescriptors noneLeft;
        EXPECT_FALSE (BackgroundPictures::load (file).isValid());
    }

    EXPECT_EQ (BackgroundPictures::load (file).getPixelAt (3, 3), colour);
    juce::ImageCache::releaseUnusedImages();
    folder.deleteRecursively();
}

TEST (PictureDecodingDeathTest, AFileWhoseBufferCannotBeAllocatedIsNoPictureAndIsReadOnceItCanBe)
{
    // Run in a process of its own, started afresh: the address space is
    // limited there.
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    const auto folder = makeScratchFolder ("velmora-no-memory");
    const auto file = writePaddedPicture (folder, juce::Colour (0xff119911), 48 * megabyte);

    EXPECT_EXIT ({
        rlimit unlimited {};
        getrlimit (RLIMIT_AS, &unlimited);
        limitAddressSpace (16 * megabyte, unlimited.rlim_max);
        const bool refused = ! BackgroundPictures::load (file).isValid();
        setrlimit (RLIMIT_AS, &unlimited);
        const bool shownLater = BackgroundPictures::load (file).isValid();
        std::_Exit (refused && shownLater ? 0 : 1);
    }, testing::ExitedWithCode (0), "");

    folder.deleteRecursively();
}

#include "../CameraPictures.h"
#include "../HostilePictures.h"
#include "../RefinementScanPictures.h"
#include "editor/LargeDecodingToken.h"
#include "editor/PictureDecoding.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>

using namespace hostilepictures;

namespace
{
    // A picture with detail everywhere, so that its decoding has many rows
    // of work.
    juce::Image noisyPicture (int width, int height, bool withAlpha = false)
    {
        juce::Image picture (withAlpha ? juce::Image::ARGB : juce::Image::RGB, width, height, false);
        juce::Random random (3);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                picture.setPixelAt (x, y, juce::Colour ((juce::uint32) random.nextInt() | 0xff000000u));
        return picture;
    }

    // A decoding whose every check from inside the decoders is seen, and
    // which the hook may cancel.
    struct WatchedDecoding
    {
        std::atomic<bool> cancelled { false };
        juce::int64 checks = 0;
        juce::int64 nanoseconds = 0;
        std::function<void()> onCheck;
        PictureDecoding::Work work;

        juce::Image decode (const juce::MemoryBlock& file, juce::int64 nanosecondsPerCheck = 0)
        {
            PictureDecoding::Control control;
            control.cancelled = &cancelled;
            control.onCheck = [this, nanosecondsPerCheck] {
                ++checks;
                nanoseconds += nanosecondsPerCheck;
                if (onCheck)
                    onCheck();
            };
            if (nanosecondsPerCheck > 0)
                control.clock = [this] { return nanoseconds; };
            return PictureDecoding::decode (file, &work, control);
        }
    };
}

TEST (PictureBounds, ACancelLeavesLibjpegAndLibpngAtTheirNextCheck)
{
    const auto picture = noisyPicture (640, 480);
    struct Case { const char* what; juce::MemoryBlock file; };
    const Case cases[] = {
        { "a JPEG in several scans", encodedJpeg (picture, { true }) },
        { "a baseline JPEG", encodedJpeg (picture, { false }) },
        { "a PNG", encodedPng (picture) },
        { "a PNG of 8K, read down", encodedPng (filledPicture (7680, 4320, juce::Colours::teal)) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        WatchedDecoding whole;
        ASSERT_TRUE (whole.decode (c.file).isValid());
        ASSERT_GT (whole.checks, 8);

        // Cancelled at the first check, half way, and just before the end
        // (for a PNG among its rows, after the stream was gone over).
        for (const auto at : { (juce::int64) 1, whole.checks / 2, whole.checks - 2 })
        {
            SCOPED_TRACE (at);
            WatchedDecoding cut;
            cut.onCheck = [&cut, at] {
                if (cut.checks == at)
                    cut.cancelled = true;
            };
            EXPECT_FALSE (cut.decode (c.file).isValid());
            EXPECT_TRUE (cut.work.cancelled);
            EXPECT_FALSE (cut.work.outOfTime);
            // It left at the check that saw the flag, not one later.
            EXPECT_EQ (cut.checks, at);
            // Inside libjpeg, or among libpng's rows.
            if (juce::String (c.what).contains ("JPEG"))
            {
                EXPECT_GE (cut.work.jpegScans, 1);
            }
            else if (at == whole.checks - 2)
            {
                EXPECT_GT (cut.work.pngRowsRead, 0);
            }
        }
    }
}

TEST (PictureBounds, FilesMadeToHoldLibjpegAreCutAtTheBoundOfTheirTime)
{
    // Each is read by libjpeg scan after scan: the estimate from the markers
    // lets them through, and the bound inside the decoder stops them. The
    // clock moves 100 ms at each check.
    constexpr juce::int64 step = 100'000'000;
    struct Case { const char* what; juce::MemoryBlock file; };
    const Case cases[] = {
        { "998 refinement scans of 6600 x 6600 grey", refinementscans::repeatedRefinements() },
        { "a consistent progression of 883 scans over 5200 x 5200", refinementscans::consistentProgression() },
        { "a 12 MP photo with 900 refinement scans appended", refinementscans::photoWithAppendedRefinements() },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        WatchedDecoding timed;
        EXPECT_FALSE (timed.decode (c.file, step).isValid());
        EXPECT_TRUE (timed.work.outOfTime);
        EXPECT_FALSE (timed.work.cancelled);
        EXPECT_EQ (timed.checks, PictureDecoding::mostDecodingNanoseconds / step + 1);
        EXPECT_GE (timed.work.jpegScans, 1);
    }

}

TEST (PictureBounds, TheAppendedScansChangeNoPixel)
{
    // Without a bound of time, the photo with its appended scans is the
    // photo.
    const auto appended = PictureDecoding::decode (refinementscans::photoWithAppendedRefinements (900, 640, 480));
    const auto plain = PictureDecoding::decode (refinementscans::photoWithAppendedRefinements (0, 640, 480));
    ASSERT_TRUE (appended.isValid());
    ASSERT_EQ (appended.getBounds(), plain.getBounds());
    for (int y = 0; y < plain.getHeight(); y += 37)
        for (int x = 0; x < plain.getWidth(); x += 41)
            ASSERT_EQ (appended.getPixelAt (x, y), plain.getPixelAt (x, y)) << x << ", " << y;
}

TEST (PictureBounds, OneLargeDecodingAtATime)
{
    // A progressive JPEG of 8000 x 8000 whose coefficients take 192 MB:
    // beyond the usual budget, within the large one.
    const auto large = jpegWithRepeatedScans (8000, 8000, 0);

    {
        const LargeDecodingToken heldElsewhere ([] { return false; });
        ASSERT_TRUE (heldElsewhere.isHeld());

        // It waits for the allowance, and gives up when cancelled.
        WatchedDecoding waiting;
        waiting.onCheck = [&waiting] {
            if (waiting.checks == 3)
                waiting.cancelled = true;
        };
        EXPECT_FALSE (waiting.decode (large).isValid());
        EXPECT_TRUE (waiting.work.cancelled);
        EXPECT_FALSE (waiting.work.heldLargeMemory);
        EXPECT_EQ (waiting.work.jpegScans, 0);
    }

    WatchedDecoding alone;
    const auto shown = alone.decode (large);
    EXPECT_TRUE (alone.work.heldLargeMemory);
    EXPECT_LE ((juce::int64) shown.getWidth() * shown.getHeight(), PictureDecoding::mostPixels);
    EXPECT_TRUE (shown.isValid());

    // Freed when it ended: the next one takes it at once.
    const LargeDecodingToken next ([] { return true; });
    EXPECT_TRUE (next.isHeld());
}

TEST (PngDecoding, PicturesUpTo8KAreReadDownByAWholeFactor)
{
    const juce::Colour left (0xff2050a0), right (0x80c04010);
    const auto halves = [&] (int width, int height) {
        juce::Image picture (juce::Image::ARGB, width, height, true);
        picture.clear ({ 0, 0, width / 2, height }, left);
        picture.clear ({ width / 2, 0, width - width / 2, height }, right);
        return picture;
    };

    struct Case { const char* what; juce::MemoryBlock png; juce::Rectangle<int> shownAs; };
    const Case cases[] = {
        { "8K", encodedPng (halves (7680, 4320)), { 3840, 2160 } },
        { "5K", encodedPng (halves (5120, 2880)), { 2560, 1440 } },
        { "8K by a third", encodedPng (halves (8192, 4608)), { 2731, 1536 } },
        { "4K as it is", encodedPng (halves (3840, 2160)), { 3840, 2160 } },
        { "larger than 8K", tinyPngDeclaring (8193, 4000), {} },
        // Refused from its header: its passes would need it whole.
        { "8K interlaced", pngOf (7680, 4320, 8, 6, true, zlibStream (pngRows (1, 1, 4, false, 0x40))), {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto shown = PictureDecoding::decode (c.png);
        ASSERT_EQ (shown.getBounds(), c.shownAs);
        if (shown.isNull())
            continue;

        EXPECT_EQ (shown.getPixelAt (10, 10), left);
        const auto r = shown.getPixelAt (shown.getWidth() - 10, 10);
        EXPECT_NEAR (r.getAlpha(), right.getAlpha(), 1);
        // As near as the half-transparent colour comes back from a PNG
        // at all.
        EXPECT_NEAR (r.getRed(), right.getRed(), 4);
        EXPECT_NEAR (r.getGreen(), right.getGreen(), 4);
    }
}

/*
 * Benchmarks how pictures are read and decoded. It first times the two embedded pictures through
 * the framework's decoder against the guarded PictureDecoding::decode. It then passes photo-sized
 * files through a PictureWorker until the message thread receives them, while HeapWatch samples
 * the heap. Finally it reads generated costly and malformed files through
 * BackgroundPictures::load, measuring time and peak resident memory through Linux /proc files, and
 * decodes each once more to report the decoder's own work counters. VELMORA_PICTURES_ONLY
 * restricts both file tables by a substring of their descriptions, and each table is written into
 * a scratch folder that is deleted afterwards.
 */
#include "BenchRegistry.h"

#include "editor/BackgroundLocations.h"
#include "editor/PictureDecoding.h"
#include "editor/PictureWorker.h"
#include "tests/CameraPictures.h"
#include "tests/HostilePictures.h"
#include "tests/ScratchFolder.h"

#include <VelmoraBinaryData.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <malloc.h>
#include <atomic>
#include <chrono>
#include <thread>
#include <string>
#include <vector>

namespace
{
    // The best of a few decodings of one embedded picture, in milliseconds.
    template <typename Decode>
    double bestOf (Decode&& decode)
    {
        // Only decode() is timed. If any run yields an invalid image, -1 is returned at once, so a
        // negative figure in the report means failure rather than a time.
        std::vector<double> times;
        for (int run = 0; run < 5; ++run)
        {
            const auto start = juce::Time::getMillisecondCounterHiRes();
            const auto picture = decode();
            times.push_back (juce::Time::getMillisecondCounterHiRes() - start);
            if (! picture.isValid())
                return -1.0;
        }
        // The minimum, since slower runs mostly reflect other load on the machine.
        return *std::min_element (times.begin(), times.end());
    }

    // A field of /proc/self/status in kilobytes (Linux); -1 where there is none.
    long statusKilobytes (const std::string& field)
    {
        // Lines look like "VmRSS:   123456 kB". std::stol skips the leading spaces and stops at "
        // kB". If the file cannot be opened, the loop reads nothing and -1 results.
        std::ifstream status ("/proc/self/status");
        for (std::string line; std::getline (status, line);)
            if (line.rfind (field + ":", 0) == 0)
                return std::stol (line.substr (field.size() + 1));
        return -1;
    }

    // Sets the process's peak resident memory back to what it holds now
    // (Linux), so that the peak read afterwards is that of the work between.
    // Free heap memory is given back first: the work would reuse it unseen.
    bool resetPeakMemory()
    {
        // Returns free heap pages to the system first, so memory the decoding later takes shows up
        // as new resident growth.
        malloc_trim (0);
        std::ofstream clear ("/proc/self/clear_refs");
        // Writing 5 to clear_refs resets the peak resident size (VmHWM) to the current resident
        // size. A failed write leaves the stream not good, and callers then report the peak as
        // unknown.
        clear << "5";
        clear.flush();
        return clear.good();
    }

    juce::Image noise (int width, int height)
    {
        // Seeded random opaque pixels, the same on every call. The lack of structure keeps
        // encoders from compressing them much.
        juce::Image picture (juce::Image::ARGB, width, height, false);
        juce::Random random (7);
        const juce::Image::BitmapData pixels (picture, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                pixels.setPixelColour (x, y, juce::Colour ((juce::uint32) random.nextInt() | 0xff000000u));
        return picture;
    }

    // A gradient from corner to corner that compresses to very little, so decoding cost depends on
    // size rather than detail.
    juce::MemoryBlock smoothJpeg (int width, int height)
    {
        juce::Image picture (juce::Image::RGB, width, height, false);
        juce::Graphics g (picture);
        g.setGradientFill (juce::ColourGradient (juce::Colours::orange, 0.0f, 0.0f, juce::Colours::navy,
                                                 (float) width, (float) height, false));
        g.fillAll();
        juce::MemoryOutputStream out;
        juce::JPEGImageFormat().writeImageToStream (picture, out);
        return out.getMemoryBlock();
    }

    // Something like a photo for a JPEG coder: smooth shapes, edges and
    // grain, about 3 bits a pixel at quality 90.
    juce::Image photoLike (int width, int height)
    {
        juce::Image picture (juce::Image::RGB, width, height, false);
        juce::Random random (5);
        const juce::Image::BitmapData pixels (picture, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < height; ++y)
        {
            auto* p = pixels.getLinePointer (y);
            for (int x = 0; x < width; ++x, p += pixels.pixelStride)
            {
                // A smooth wave of at most ±60 plus tiles of 97 x 61 at 0, 25 or 50, a channel
                // offset of 0, 20 or 40, and grain from -12 to 11, clamped to a byte. At x = y =
                // 0, channel 0 is 110 plus grain.
                const auto shape = 60.0 * std::sin (x * 0.013 + std::sin (y * 0.007) * 3.0) * std::cos (y * 0.011);
                const auto edge = ((x / 97 + y / 61) % 3) * 25;
                for (int c = 0; c < 3; ++c)
                    p[c] = (juce::uint8) juce::jlimit (0, 255, (int) (110 + shape + edge + c * 20) + random.nextInt (24) - 12);
            }
        }
        return picture;
    }

    // The PNG with a gAMA chunk after its header, stating a gamma of 1.
    juce::MemoryBlock withGamma (const juce::MemoryBlock& png)
    {
        // PNG's gAMA chunk stores gamma times 100000, so 100000 states 1.0.
        juce::MemoryBlock gamma (4, true);
        hostilepictures::putBigEndian (static_cast<juce::uint8*> (gamma.getData()), 100000);
        const auto chunk = hostilepictures::pngChunk ("gAMA", gamma);
        juce::MemoryBlock result (png);
        // Offset 33 is the 8-byte PNG signature plus the 25-byte IHDR chunk (length, type, 13 data
        // bytes, CRC), so gAMA follows the header directly.
        result.insert (chunk.getData(), chunk.getSize(), 8 + 25);
        return result;
    }

    // libjpeg's progression refined further, in 17 scans, as some encoders
    // write it.
    juce::MemoryBlock seventeenScanJpeg (const juce::Image& picture, bool fullColour)
    {
        // Static, so it outlives the call to the encoder. Its length is passed with std::size, so
        // entries can change without changing a count.
        static const jpeg_scan_info script[] = {
            { 1, { 0 }, 0, 0, 0, 1 }, { 1, { 1 }, 0, 0, 0, 1 }, { 1, { 2 }, 0, 0, 0, 1 },
            { 1, { 0 }, 1, 2, 0, 2 }, { 1, { 0 }, 3, 5, 0, 2 }, { 1, { 0 }, 6, 9, 0, 2 }, { 1, { 0 }, 10, 63, 0, 2 },
            { 1, { 1 }, 1, 63, 0, 1 }, { 1, { 2 }, 1, 63, 0, 1 },
            { 1, { 0 }, 1, 63, 2, 1 }, { 1, { 0 }, 1, 9, 1, 0 }, { 1, { 0 }, 10, 63, 1, 0 },
            { 1, { 1 }, 1, 63, 1, 0 }, { 1, { 2 }, 1, 63, 1, 0 },
            { 1, { 0 }, 0, 0, 1, 0 }, { 1, { 1 }, 0, 0, 1, 0 }, { 1, { 2 }, 0, 0, 1, 0 },
        };
        return hostilepictures::encodedJpeg (picture, { true, false, fullColour, 90, script, (int) std::size (script) });
    }

    // Opening a window with each of these as its chosen background: the time
    // and memory of reading and decoding the file as the editor does, and
    // what the decoder was made to do.
    void costlyPictures()
    {
        using namespace hostilepictures;
        // A binary megabyte, used for the decoder-work figures. Peak and estimate figures below
        // use 1024 kilobytes and 1e6 bytes respectively.
        constexpr size_t megabyte = 1024 * 1024;
        // These row buffers are built once and captured by reference in the lambdas of the table,
        // which only run inside this function.
        const auto onePixel = pngRows (1, 1, 4, false, 0x40);
        const auto square = pngRows (64, 64, 4, false, 0x40);
        const auto frame = pngRows (3840, 2160, 4, false, 0x40);
        // Shared by the two 17-scan entries and the arithmetic progressive one, so the costly
        // pixel loop runs once.
        const auto photo = photoLike (3520, 1944);
        JpegCoding arithmetic { false, true, false, 90 };

        using camerapictures::photoJpeg;
        using camerapictures::jpegOfCoefficients;

        // Each file is made only when its entry runs and passes the filter, and its bytes are
        // dropped when that iteration ends.
        struct Costly { const char* what; std::function<juce::MemoryBlock()> make; };
        const Costly files[] = {
            // Photos and screenshots as cameras and programs write them.
            { "camera: baseline JPEG 9504 x 6336 (61 MP), q92", [&] { return photoJpeg (9504, 6336, 20, { false, false, false, 92 }); } },
            { "camera: baseline JPEG 6000 x 4000 (24 MP), q95", [&] { return photoJpeg (6000, 4000, 16, { false, false, false, 95 }); } },
            { "camera: progressive 4:2:0 JPEG 6000 x 4000 (24 MP), q85, little detail", [&] { return photoJpeg (6000, 4000, 4, { true, false, false, 85 }); } },
            { "camera: progressive 4:2:0 JPEG 6000 x 4000 (24 MP), q90", [&] { return photoJpeg (6000, 4000, 8, { true, false, false, 90 }); } },
            { "camera: progressive 4:4:4 JPEG 6000 x 4000 (24 MP), q90", [&] { return photoJpeg (6000, 4000, 8, { true, false, true, 90 }); } },
            { "camera: progressive 4:2:0 JPEG 3520 x 1944, 17 scans", [&] { return seventeenScanJpeg (photo, false); } },
            { "camera: progressive 4:4:4 JPEG 3520 x 1944, 17 scans", [&] { return seventeenScanJpeg (photo, true); } },
            { "camera: progressive 4:4:4 JPEG 4000 x 3000 (12 MP), q90", [&] { return encodedJpeg (photoLike (4000, 3000), { true, false, true, 90 }); } },
            { "camera: JPEG 8000 x 6000, smooth", [&] { return smoothJpeg (8000, 6000); } },
            { "camera: CMYK JPEG 3000 x 2000", [&] { return adobeCmykJpeg (3000, 2000, juce::Colours::teal); } },
            { "screen: PNG 3840 x 2160 16-bit RGBA screenshot", [&] { return camerapictures::screenshotPng16 (3840, 2160); } },
            { "screen: PNG 3840 x 2160 16-bit RGB photo", [&] { return camerapictures::photoPng16 (3840, 2160); } },
            { "screen: PNG 3840 x 2160 8-bit RGBA of noise", [&] { return encodedPng (noise (3840, 2160)); } },
            { "arithmetic: JPEG 2560 x 2240 4:4:4, every detail coefficient 16384", [&] { return jpegOfCoefficients (2560, 2240, true, true, false, 16384); } },
            { "arithmetic: JPEG 2560 x 2240 4:4:4, every detail coefficient 1", [&] { return jpegOfCoefficients (2560, 2240, true, true, false, 1); } },
            { "arithmetic: progressive JPEG 2560 x 2240 4:4:4, every detail coefficient 16384", [&] { return jpegOfCoefficients (2560, 2240, true, true, true, 16384); } },
            { "arithmetic: JPEG 1600 x 1200 4:2:0, every detail coefficient 16384", [&] { return jpegOfCoefficients (1600, 1200, false, true, false, 16384); } },
            { "arithmetic: JPEG photo 6000 x 4000 (24 MP)", [&] { return photoJpeg (6000, 4000, 8, arithmetic); } },
            { "arithmetic: JPEG photo 1600 x 1200", [&] { return photoJpeg (1600, 1200, 8, arithmetic); } },
            { "arithmetic: progressive JPEG 3520 x 1944 photo", [&] { return encodedJpeg (photo, { true, true, false, 90 }); } },
            { "scans: progressive JPEG 8 x 8, 1 M scans", [&] { return jpegWithRepeatedScans (8, 8, 1'000'000, filledPicture (8, 8, juce::Colours::grey)); } },
            { "scans: progressive JPEG 8 x 8, 1 M scans each behind its tables", [&] { return jpegWithRepeatedTablesAndScans (1'000'000); } },
            { "scans: progressive JPEG 3520 x 1944, 10000 empty scans", [&] { return jpegWithRepeatedScans (3520, 1944, 10000); } },
            { "scans: progressive JPEG 4000 x 4000, 10000 empty scans", [&] { return jpegWithRepeatedScans (4000, 4000, 10000); } },
            { "scans: progressive JPEG 7000 x 7000, 1000 empty scans", [&] { return jpegWithRepeatedScans (7000, 7000, 1000); } },
            { "dense: baseline 4:4:4 JPEG 3840 x 2160 of noise, q100", [&] { return encodedJpeg (noise (3840, 2160), { false, false, true, 100 }); } },
            { "dense: baseline 4:4:4 JPEG 2560 x 2240, every detail coefficient 1023", [&] { return jpegOfCoefficients (2560, 2240, true, false, false, 1023); } },
            { "dense: progressive 4:4:4 JPEG 2560 x 2240, every detail coefficient 1023", [&] { return jpegOfCoefficients (2560, 2240, true, false, true, 1023); } },
            { "dense: progressive JPEG 4000 x 4000 of noise", [&] { return progressiveJpeg (noise (4000, 4000)); } },
            { "dense: progressive JPEG 4000 x 4000 of noise, its scans twice", [&] { return jpegWithAllScansTwice (noise (4000, 4000)); } },
            { "dense: progressive 4:4:4 JPEG 3000 x 3000 of noise, q100", [&] { return encodedJpeg (noise (3000, 3000), { true, false, true, 100 }); } },
            { "header: baseline JPEG declaring 7000 x 7000", [&] { return tinyJpegDeclaring (7000, 7000); } },
            { "PNG: 1 x 1, its stream going on to 1 GB", [&] { return pngOf (1, 1, 8, 6, false, zlibStream (onePixel, 1024 * megabyte)); } },
            { "PNG: 64 x 64 followed by 5.9 M empty blocks", [&] { return pngOf (64, 64, 8, 6, false, zlibWithEmptyBlocks (square, 0, 5'900'000)); } },
            { "PNG: 64 x 64 behind 5.9 M empty blocks", [&] { return pngOf (64, 64, 8, 6, false, zlibWithEmptyBlocks (square, 5'900'000, 0)); } },
            { "PNG: 3840 x 2160 behind 3 M empty blocks", [&] { return pngOf (3840, 2160, 8, 6, false, zlibWithEmptyBlocks (frame, 3'000'000, 0)); } },
            { "PNG: 3840 x 2160 16-bit RGBA noise, every row Paeth-filtered", [&] { return pngOf (3840, 2160, 16, 6, false, zlibStream (pngRows (3840, 2160, 8, false, 0, 256, 4))); } },
            { "PNG: 3840 x 2160 interlaced 16-bit RGBA noise", [&] { return pngOf (3840, 2160, 16, 6, true, zlibStream (pngRows (3840, 2160, 8, true, 0, 64))); } },
            { "PNG: 3840 x 2160 interlaced 16-bit grey with alpha and gamma, Paeth-filtered", [&] { return withGamma (pngOf (3840, 2160, 16, 4, true, zlibStream (pngRows (3840, 2160, 4, true, 0, 256, 4)))); } },
            { "PNG: 3840 x 2160 interlaced 8-bit RGBA noise", [&] { return pngOf (3840, 2160, 8, 6, true, zlibStream (pngRows (3840, 2160, 4, true, 0, 256, 4))); } },
            { "PNG: 3840 x 2160 8-bit RGB noise with a gamma", [&] { return withGamma (pngOf (3840, 2160, 8, 2, false, zlibStream (pngRows (3840, 2160, 3, false, 0, 256, 4)))); } },
            { "PNG: 2880 x 1620 interlaced 16-bit grey with alpha and gamma, Paeth-filtered", [&] { return withGamma (pngOf (2880, 1620, 16, 4, true, zlibStream (pngRows (2880, 1620, 4, true, 0, 256, 4)))); } },
            { "PNG: 3840 x 2160 16-bit RGB noise, Paeth-filtered", [&] { return pngOf (3840, 2160, 16, 2, false, zlibStream (pngRows (3840, 2160, 6, false, 0, 256, 4))); } },
            { "PNG: 1 x 1 behind 999 compressed texts", [&] { return pngBehindCompressedTexts (filledPicture (1, 1, juce::Colours::red), 999); } },
        };

        const auto folder = makeScratchFolder ("velmora-bench-pictures");
        const auto file = folder.getChildFile ("picture_key.png");

        // VELMORA_PICTURES_ONLY=text runs only the files whose description holds it.
        const juce::String only (std::getenv ("VELMORA_PICTURES_ONLY"));

        for (const auto& f : files)
        {
            // A case-sensitive substring test. When the variable is unset or empty, every entry
            // runs.
            if (only.isNotEmpty() && ! juce::String (f.what).contains (only))
                continue;

            const auto data = f.make();
            std::vector<double> times;
            double peakMb = 0.0;
            bool peakKnown = true;
            juce::String outcome;

            // A refused file is remembered as long as it stays as it was, so
            // each run writes it anew.
            for (int run = 0; run < 3; ++run)
            {
                file.replaceWithData (data.getData(), data.getSize());
                // Clears cached images so that the load below decodes again rather than finding a
                // cached image.
                juce::ImageCache::releaseUnusedImages();

                // Once any reset fails for an entry, its peak stays unknown.
                peakKnown = resetPeakMemory() && peakKnown;
                const auto before = statusKilobytes ("VmRSS");
                const auto start = juce::Time::getMillisecondCounterHiRes();
                auto picture = BackgroundPictures::load (file);
                times.push_back (juce::Time::getMillisecondCounterHiRes() - start);
                // Peak minus the resident size just after the reset. For example, 200000 kB before
                // and 350000 kB peak give 146.5 MB. The largest of the three runs is kept.
                peakMb = std::max (peakMb, (double) (statusKilobytes ("VmHWM") - before) / 1024.0);
                outcome = picture.isValid() ? juce::String (picture.getWidth()) + " x " + juce::String (picture.getHeight())
                                            : juce::String ("refused");
                // The picture is dropped and the cache cleared so that its memory does not count
                // toward the next run.
                picture = {};
                juce::ImageCache::releaseUnusedImages();
            }
            // With three runs sorted, times[1] is the median and times[2] the slowest.
            std::sort (times.begin(), times.end());

            // One more decoding outside the timing, only to fill the work counters. A nonzero
            // pngBytesRead selects the libpng report, otherwise the libjpeg scan counts.
            PictureDecoding::Work work;
            PictureDecoding::decode (data, &work);

            const auto decoderWork = work.pngBytesRead > 0
                                         ? juce::String ("libpng read ") + juce::String ((double) work.pngBytesRead / megabyte, 2) + " MB of it, "
                                               + juce::String ((double) work.pngBytesInflated / megabyte, 1) + " MB inflated, "
                                               + juce::String (work.pngBlocks) + " blocks"
                                         : juce::String ("libjpeg went over ") + juce::String (work.jpegScans) + " scans, "
                                               + juce::String ((double) work.jpegScanBlocks / 1.0e6, 2) + " M blocks";
            const auto peak = peakKnown ? juce::String (peakMb, 1) + " MB" : juce::String ("unknown");

            // The size in KB truncates. The estimates come from the counters of the extra
            // decoding, not from the timed runs.
            std::printf ("  %s, %d KB: %s in %.0f ms (median of 3, slowest %.0f), peak %s; estimated %.0f ms, %.0f MB (%s)\n", f.what,
                         (int) (data.getSize() / 1024), outcome.toRawUTF8(), times[1], times[2], peak.toRawUTF8(),
                         (double) work.estimatedNanoseconds / 1.0e6, (double) work.estimatedBytes / 1.0e6,
                         decoderWork.toRawUTF8());
            std::fflush (stdout);
        }

        folder.deleteRecursively();
        std::printf ("  (goal: each read within 5 s of a core and 150 MB, 320 MB for a progressive JPEG, or refused)\n");
    }

    // The heap in use in all of the process's arenas, in bytes, and the most
    // of it seen, sampled every half millisecond while it runs: what a
    // decoding on another thread holds, whether or not its memory was
    // resident before.
    class HeapWatch
    {
    public:
        // Members initialise in declaration order: before, then peak and stop, then sampler last.
        // The thread therefore starts only after everything it reads exists.
        HeapWatch() : before (inUse()), sampler ([this] {
            while (! stop.load())
            {
                // A load followed by a store, not a single atomic update. Only the sampler writes
                // peak until finish() has joined it.
                peak = std::max (peak.load(), inUse());
                // A rise and fall within one half-millisecond interval goes unseen. peakMegabytes
                // takes one more sample after joining.
                std::this_thread::sleep_for (std::chrono::microseconds (500));
            }
        })
        {
        }

        // Joins in the destructor, so the thread never outlives the object it reads.
        ~HeapWatch() { finish(); }

        // The most held at once above what was held before, in MB.
        double peakMegabytes()
        {
            // Repeatable: after the join the thread is not joinable, so later calls and the
            // destructor do nothing more.
            finish();
            // Can be negative when less is held at the end than at construction and no sample rose
            // above the starting level.
            return (double) (std::max (peak.load(), inUse()) - before) / 1.0e6;
        }

    private:
        static long long inUse()
        {
            // uordblks counts bytes in allocated arena chunks and hblkhd bytes in separately
            // mapped blocks. Large decoding buffers that bypass the arenas are therefore counted
            // too.
            const auto info = mallinfo2();
            return (long long) (info.uordblks + info.hblkhd);
        }

        void finish()
        {
            stop = true;
            if (sampler.joinable())
                sampler.join();
        }

        const long long before;
        std::atomic<long long> peak { 0 };
        std::atomic<bool> stop { false };
        std::thread sampler;
    };

    // Photos and screen pictures as people have them, each chosen as the
    // background: the time from asking the worker for it until the window
    // is handed it (read, decoded and delivered on the message thread),
    // and the process's peak memory meanwhile. The goal: 1.5 s up to
    // 24 MP, 3 s above, up to 48 MP.
    void photosAsShown()
    {
        using camerapictures::photoJpeg;
        using hostilepictures::JpegCoding;
        struct Photo { const char* what; std::function<juce::MemoryBlock()> make; double goalMs; };
        const Photo photos[] = {
            { "24 MP progressive 4:2:0 q90", [] { return photoJpeg (6000, 4000, 8, JpegCoding { true, false, false, 90 }); }, 1500 },
            { "24 MP progressive 4:4:4 q92", [] { return photoJpeg (6000, 4000, 8, JpegCoding { true, false, true, 92 }); }, 1500 },
            { "24 MP baseline 4:2:0 q92", [] { return photoJpeg (6000, 4000, 8, JpegCoding { false, false, false, 92 }); }, 1500 },
            { "24 MP baseline 4:4:4 q95", [] { return photoJpeg (6000, 4000, 8, JpegCoding { false, false, true, 95 }); }, 1500 },
            { "48 MP progressive 4:2:0 q90", [] { return photoJpeg (8000, 6000, 8, JpegCoding { true, false, false, 90 }); }, 3000 },
            { "48 MP progressive 4:4:4 q92", [] { return photoJpeg (8000, 6000, 8, JpegCoding { true, false, true, 92 }); }, 3000 },
            { "48 MP baseline 4:2:0 q92", [] { return photoJpeg (8000, 6000, 8, JpegCoding { false, false, false, 92 }); }, 3000 },
            { "48 MP baseline 4:4:4 q95", [] { return photoJpeg (8000, 6000, 8, JpegCoding { false, false, true, 95 }); }, 3000 },
            { "4K 16-bit RGB PNG photo, noisy low bytes", [] { return camerapictures::photoPng16 (3840, 2160); }, 1500 },
            { "5K 8-bit RGB PNG render", [] { return hostilepictures::encodedPng (photoLike (5120, 2880)); }, 1500 },
            { "8K 8-bit RGB PNG render", [] { return hostilepictures::encodedPng (photoLike (7680, 4320)); }, 3000 },
            { "8K 16-bit RGBA PNG screenshot", [] { return camerapictures::screenshotPng16 (7680, 4320); }, 3000 },
        };

        const auto folder = makeScratchFolder ("velmora-bench-photos");
        const auto file = folder.getChildFile ("photo");
        const juce::String only (std::getenv ("VELMORA_PICTURES_ONLY"));

        for (const auto& photo : photos)
        {
            if (only.isNotEmpty() && ! juce::String (photo.what).contains (only))
                continue;

            {
                // The encoded bytes live in this scope only, so they are freed before any
                // measurement. The file alone remains.
                const auto data = photo.make();
                file.replaceWithData (data.getData(), data.getSize());
            }

            std::vector<double> times;
            double peakMb = 0.0;
            juce::String outcome;
            for (int run = 0; run < 3; ++run)
            {
                juce::ImageCache::releaseUnusedImages();
                // Constructed before the worker, so the worker's own allocations count toward the
                // peak.
                HeapWatch heap;
                PictureWorker worker;
                juce::Image shown;
                bool delivered = false;
                const auto start = juce::Time::getMillisecondCounterHiRes();
                // The returned request is kept for the whole iteration. The callback runs from the
                // message loop, which is pumped a millisecond at a time until it has stored the
                // picture.
                auto request = worker.request (file, [&] (juce::Image picture) { shown = picture; delivered = true; });
                while (! delivered)
                    juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
                // The time covers reading, decoding and delivery on the message thread.
                times.push_back (juce::Time::getMillisecondCounterHiRes() - start);
                // Stops the sampler. Locals are then destroyed in reverse order, the worker before
                // the watch.
                peakMb = std::max (peakMb, heap.peakMegabytes());
                outcome = shown.isValid() ? juce::String (shown.getWidth()) + " x " + juce::String (shown.getHeight())
                                          : juce::String ("refused");
            }
            std::sort (times.begin(), times.end());

            PictureDecoding::Work work;
            // Decoded once more only to learn whether the large allowance was held, which picks
            // the budget printed below.
            BackgroundPictures::readAndDecode (file, {}, &work);
            std::printf ("  %s, %d KB: shows %s after %.0f ms (median of 3, slowest %.0f; goal %.0f), heap %.0f MB at most "
                         "(budget %d MB%s)\n",
                         photo.what, (int) (file.getSize() / 1024), outcome.toRawUTF8(), times[1], times[2], photo.goalMs,
                         peakMb, (int) ((work.heldLargeMemory ? PictureDecoding::mostLargeDecodingBytes : PictureDecoding::mostDecodingBytes) / 1'000'000),
                         work.heldLargeMemory ? ", the large allowance" : "");
            std::fflush (stdout);
        }

        folder.deleteRecursively();
    }

    const Bench picturesBench ("pictures", [] {
        struct Picture { const char* name; const char* data; int size; };
        const Picture pictures[] = {
            { "background", VelmoraBinaryData::background_png, VelmoraBinaryData::background_pngSize },
            { "logo", VelmoraBinaryData::logo_png, VelmoraBinaryData::logo_pngSize },
        };

        for (const auto& p : pictures)
        {
            // The same bytes go to both decoders. The copy into a MemoryBlock is made once,
            // outside any timing.
            const auto framework = bestOf ([&] { return juce::ImageFileFormat::loadFrom (p.data, (size_t) p.size); });
            const juce::MemoryBlock bytes (p.data, (size_t) p.size);
            const auto guarded = bestOf ([&] { return PictureDecoding::decode (bytes); });
            std::printf ("  %s (%d bytes): framework's decoder %.1f ms, guarded decoder %.1f ms\n",
                         p.name, p.size, framework, guarded);
        }

        // Photos come before the costly files, so the worker timings run before the long table of
        // malformed files.
        photosAsShown();
        costlyPictures();
    });
}

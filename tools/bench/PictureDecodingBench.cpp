#include "BenchRegistry.h"

#include "editor/BackgroundLocations.h"
#include "editor/PictureDecoding.h"
#include "tests/HostilePictures.h"
#include "tests/ScratchFolder.h"

#include <VelmoraBinaryData.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <malloc.h>
#include <string>
#include <vector>

namespace
{
    // The best of a few decodings of one embedded picture, in milliseconds.
    template <typename Decode>
    double bestOf (Decode&& decode)
    {
        std::vector<double> times;
        for (int run = 0; run < 5; ++run)
        {
            const auto start = juce::Time::getMillisecondCounterHiRes();
            const auto picture = decode();
            times.push_back (juce::Time::getMillisecondCounterHiRes() - start);
            if (! picture.isValid())
                return -1.0;
        }
        return *std::min_element (times.begin(), times.end());
    }

    // A field of /proc/self/status in kilobytes (Linux); -1 where there is none.
    long statusKilobytes (const std::string& field)
    {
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
        malloc_trim (0);
        std::ofstream clear ("/proc/self/clear_refs");
        clear << "5";
        clear.flush();
        return clear.good();
    }

    juce::Image noise (int width, int height)
    {
        juce::Image picture (juce::Image::ARGB, width, height, false);
        juce::Random random (7);
        const juce::Image::BitmapData pixels (picture, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                pixels.setPixelColour (x, y, juce::Colour ((juce::uint32) random.nextInt() | 0xff000000u));
        return picture;
    }

    juce::MemoryBlock photoJpeg (int width, int height)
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

    // Opening a window with each of these as its chosen background: the time
    // and memory of reading and decoding the file as the editor does, and
    // what the decoder was made to do.
    void costlyPictures()
    {
        using namespace hostilepictures;
        struct Costly { const char* what; juce::MemoryBlock data; };
        const Costly files[] = {
            { "progressive JPEG 7000 x 7000, 1000 empty scans", jpegWithRepeatedScans (7000, 7000, 1000) },
            { "progressive JPEG 7000 x 7000, 10000 empty scans", jpegWithRepeatedScans (7000, 7000, 10000) },
            { "progressive JPEG 3520 x 1944, 10000 empty scans", jpegWithRepeatedScans (3520, 1944, 10000) },
            { "progressive JPEG 4000 x 4000, 10000 empty scans", jpegWithRepeatedScans (4000, 4000, 10000) },
            { "baseline JPEG declaring 7000 x 7000", tinyJpegDeclaring (7000, 7000) },
            { "PNG 1 x 1 behind 999 compressed texts", pngBehindCompressedTexts (filledPicture (1, 1, juce::Colours::red), 999) },
            { "PNG 3840 x 2160 of noise (the largest read)", encodedPng (noise (3840, 2160)) },
            { "progressive JPEG 4000 x 4000 of noise (the largest kept whole)", progressiveJpeg (noise (4000, 4000)) },
            { "progressive JPEG 4000 x 4000 of noise, its scans twice", jpegWithAllScansTwice (noise (4000, 4000)) },
            { "JPEG photo 8000 x 6000 (read at 3/8)", photoJpeg (8000, 6000) },
        };

        const auto folder = makeScratchFolder ("velmora-bench-pictures");
        const auto file = folder.getChildFile ("picture_key.png");

        for (const auto& f : files)
        {
            file.replaceWithData (f.data.getData(), f.data.getSize());
            juce::ImageCache::releaseUnusedImages();

            const bool peakKnown = resetPeakMemory();
            const auto before = statusKilobytes ("VmRSS");
            const auto start = juce::Time::getMillisecondCounterHiRes();
            auto picture = BackgroundPictures::load (file);
            const auto ms = juce::Time::getMillisecondCounterHiRes() - start;
            const auto peakMb = (double) (statusKilobytes ("VmHWM") - before) / 1024.0;
            const auto outcome = picture.isValid() ? juce::String (picture.getWidth()) + " x " + juce::String (picture.getHeight())
                                                   : juce::String ("refused");
            picture = {};
            juce::ImageCache::releaseUnusedImages();

            PictureDecoding::Work work;
            PictureDecoding::decode (f.data, &work);

            const auto decoderWork = work.pngBytesRead > 0
                                         ? juce::String ("libpng read ") + juce::String ((int) work.pngBytesRead) + " bytes of it"
                                         : juce::String ("libjpeg went over ") + juce::String (work.jpegScans) + " scans, "
                                               + juce::String ((double) work.jpegScanBlocks / 1.0e6, 2) + " M blocks";
            const auto peak = peakKnown ? juce::String (peakMb, 1) + " MB" : juce::String ("unknown");

            std::printf ("  %s, %d KB: %s in %.0f ms, peak %s (%s)\n", f.what, (int) (f.data.getSize() / 1024),
                         outcome.toRawUTF8(), ms, peak.toRawUTF8(), decoderWork.toRawUTF8());
        }

        folder.deleteRecursively();
        std::printf ("  (goal: each read within 1 s and about 150 MB, or refused)\n");
    }

    const Bench picturesBench ("pictures", [] {
        struct Picture { const char* name; const char* data; int size; };
        const Picture pictures[] = {
            { "background", VelmoraBinaryData::background_png, VelmoraBinaryData::background_pngSize },
            { "logo", VelmoraBinaryData::logo_png, VelmoraBinaryData::logo_pngSize },
        };

        for (const auto& p : pictures)
        {
            const auto framework = bestOf ([&] { return juce::ImageFileFormat::loadFrom (p.data, (size_t) p.size); });
            const juce::MemoryBlock bytes (p.data, (size_t) p.size);
            const auto guarded = bestOf ([&] { return PictureDecoding::decode (bytes); });
            std::printf ("  %s (%d bytes): framework's decoder %.1f ms, guarded decoder %.1f ms\n",
                         p.name, p.size, framework, guarded);
        }

        costlyPictures();
    });
}

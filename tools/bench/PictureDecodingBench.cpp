#include "BenchRegistry.h"

#include "editor/PictureDecoding.h"

#include <VelmoraBinaryData.h>

#include <algorithm>
#include <cstdio>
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

    const Bench picturesBench ("pictures", [] {
        struct Picture { const char* name; const char* data; int size; };
        const Picture pictures[] = {
            { "background", VelmoraBinaryData::background_png, VelmoraBinaryData::background_pngSize },
            { "logo", VelmoraBinaryData::logo_png, VelmoraBinaryData::logo_pngSize },
        };

        for (const auto& p : pictures)
        {
            const auto framework = bestOf ([&] { return juce::ImageFileFormat::loadFrom (p.data, (size_t) p.size); });
            const auto guarded = bestOf ([&] { return PictureDecoding::decode (p.data, (size_t) p.size); });
            std::printf ("  %s (%d bytes): framework's decoder %.1f ms, guarded decoder %.1f ms\n",
                         p.name, p.size, framework, guarded);
        }
    });
}

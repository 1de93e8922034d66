#include "PictureDecoding.h"

#include "DecodingWatch.h"
#include "JpegDecoding.h"
#include "PngDecoding.h"

#include <cstring>
#include <ctime>

namespace PictureDecoding
{
namespace
{
    bool isPng (const juce::uint8* b, size_t n)
    {
        static const juce::uint8 signature[] = { 0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a };
        return n >= sizeof (signature) && std::memcmp (b, signature, sizeof (signature)) == 0;
    }

    bool isJpeg (const juce::uint8* b, size_t n)
    {
        return n >= 3 && b[0] == 0xff && b[1] == 0xd8 && b[2] == 0xff;
    }
}

juce::int64 threadNanoseconds()
{
   #if JUCE_WINDOWS
    // Wall time where the thread's own is not at hand.
    return (juce::int64) (juce::Time::getMillisecondCounterHiRes() * 1.0e6);
   #else
    timespec time {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &time);
    return (juce::int64) time.tv_sec * 1'000'000'000 + time.tv_nsec;
   #endif
}

juce::Image decode (juce::MemoryBlock file, Work* work, const Control& control)
{
    Work ignored;
    auto& done = work != nullptr ? *work : ignored;
    done = {};
    Watch watch (control, done);

    auto* bytes = static_cast<juce::uint8*> (file.getData());
    const auto size = file.getSize();

    if (bytes == nullptr)
        return {};

    if (isPng (bytes, size))
        return decodePng (bytes, size, done, watch);

    if (isJpeg (bytes, size))
        return decodeJpeg (file, done, watch);

    // Other formats (the framework's GIF reader among them) are not read:
    // their decoders are not safe on damaged files.
    return {};
}
}

#include "BackgroundLocations.h"

#include "BoundedFileRead.h"
#include "PictureDecoding.h"

#include "presets/PresetFolders.h"

#include <algorithm>
#include <mutex>
#include <new>
#include <vector>

#if ! JUCE_WINDOWS
 #include <sys/stat.h>
#endif

BackgroundLocations BackgroundLocations::forThisPlatform (const juce::String& dataFolderPath)
{
    const auto userData = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);

   #if JUCE_WINDOWS
    juce::ignoreUnused (userData);
    const auto folder = dataFolderPath.upToLastOccurrenceOf ("/", false, false) + "/velmora_key_backgrounds/";
    return { folder, juce::File (folder + "savedBkgrd.txt") };
   #else
    juce::ignoreUnused (dataFolderPath);
    const auto choice = userData.getChildFile ("Kestrune Data").getChildFile ("velmora_key_backgrounds").getChildFile ("savedBkgrd.txt");
    #if JUCE_MAC
     const auto resources = juce::File::getSpecialLocation (juce::File::currentApplicationFile)
                                .getChildFile ("Contents").getChildFile ("Resources");
    #else
     // The pictures ship where the factory presets do: the VST3 bundle's
     // Contents/Resources, or beside the standalone app.
     const auto resources = kestrune::PresetFolders::forThisPlatform().factory.getParentDirectory();
    #endif
    return { resources.getFullPathName(), choice };
   #endif
}

namespace BackgroundPictures
{
    namespace
    {
        // Far beyond any picture of a window; a larger file is not read.
        constexpr juce::int64 largestFileBytes = 64 * 1024 * 1024;

        // What tells a file's content apart from what it held when it was
        // refused, short of reading it.
        struct FileStamp
        {
            juce::String path;
            juce::int64 size = -1;
            juce::int64 modifiedNanoseconds = 0;

            bool operator== (const FileStamp& other) const
            {
                return path == other.path && size == other.size && modifiedNanoseconds == other.modifiedNanoseconds;
            }
        };

        FileStamp stampOf (const juce::File& file)
        {
            FileStamp stamp { file.getFullPathName() };
           #if JUCE_WINDOWS
            stamp.size = file.getSize();
            stamp.modifiedNanoseconds = file.getLastModificationTime().toMilliseconds() * 1'000'000;
           #else
            struct stat info {};
            if (::stat (stamp.path.toRawUTF8(), &info) == 0)
            {
                stamp.size = (juce::int64) info.st_size;
                stamp.modifiedNanoseconds = (juce::int64) info.st_mtim.tv_sec * 1'000'000'000 + info.st_mtim.tv_nsec;
            }
           #endif
            return stamp;
        }

        // Files that were read whole and refused, so that opening another
        // window does not read and decode them again while they stay as they
        // were. The oldest are forgotten first. Any thread.
        struct Refusals
        {
            std::mutex lock;
            std::vector<FileStamp> files;
        };

        // Never destroyed, as a decoding joined while the code is unloaded
        // may still remember its refusal.
        Refusals& refusals()
        {
            static auto& refused = *new Refusals;
            return refused;
        }

        constexpr size_t mostRemembered = 16;

        void rememberRefusal (FileStamp stamp)
        {
            auto& refused = refusals();
            const std::lock_guard<std::mutex> lock (refused.lock);
            if (refused.files.size() == mostRemembered)
                refused.files.erase (refused.files.begin());
            refused.files.push_back (std::move (stamp));
        }

        bool wasRefused (const FileStamp& stamp)
        {
            auto& refused = refusals();
            const std::lock_guard<std::mutex> lock (refused.lock);
            return std::find (refused.files.begin(), refused.files.end(), stamp) != refused.files.end();
        }
    }

    bool isPlainFileName (const juce::String& name)
    {
        return name.isNotEmpty()
            && name == juce::File::createLegalFileName (name)
            && ! name.startsWithChar ('.')
            && ! name.startsWithChar ('~');
    }

    juce::Image readAndDecode (const juce::File& file, const PictureDecoding::Control& control, PictureDecoding::Work* work)
    {
        // A missing file is no refusal to remember: it may come.
        const auto stamp = stampOf (file);
        if (stamp.size < 0 || wasRefused (stamp))
            return {};

        // A file that could not be read whole (no file handle or memory to
        // spare, a read error, not a regular file, too large) is no refusal
        // either: it is tried again next time, as is one whose decoding was
        // cancelled. A picture that cannot be read, for whatever reason, is
        // no picture, never an exception thrown into the host.
        try
        {
            juce::MemoryBlock data;
            if (! readRegularFile (file, largestFileBytes, data, control.cancelled))
                return {};

            PictureDecoding::Work done;
            auto picture = PictureDecoding::decode (std::move (data), &done, control);
            if (! picture.isValid() && ! done.outOfMemory && ! done.cancelled)
                rememberRefusal (stamp);

            if (work != nullptr)
                *work = done;
            return picture;
        }
        catch (const std::bad_alloc&)
        {
            return {};
        }
    }

    juce::Image load (const juce::File& file)
    {
        // Keyed as the framework's image cache keys files, so windows share
        // the decoded pixels while one of them holds the picture.
        const auto cacheKey = file.hashCode64();

        if (auto cached = juce::ImageCache::getFromHashCode (cacheKey); cached.isValid())
            return cached;

        auto picture = readAndDecode (file);
        if (picture.isValid())
            juce::ImageCache::addImageToCache (picture, cacheKey);
        return picture;
    }
}

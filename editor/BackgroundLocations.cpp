#include "BackgroundLocations.h"

#include "BoundedFileRead.h"
#include "PictureDecoding.h"

#include "presets/PresetFolders.h"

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
    }

    bool isPlainFileName (const juce::String& name)
    {
        return name.isNotEmpty()
            && name == juce::File::createLegalFileName (name)
            && ! name.startsWithChar ('.')
            && ! name.startsWithChar ('~');
    }

    juce::Image load (const juce::File& file)
    {
        // Keyed as the framework's image cache keys files, so windows share
        // the decoded pixels while one of them holds the picture.
        const auto cacheKey = file.hashCode64();

        if (auto cached = juce::ImageCache::getFromHashCode (cacheKey); cached.isValid())
            return cached;

        juce::MemoryBlock data;
        if (! readRegularFile (file, largestFileBytes, data))
            return {};

        auto picture = PictureDecoding::decode (std::move (data));
        if (picture.isValid())
            juce::ImageCache::addImageToCache (picture, cacheKey);

        return picture;
    }
}

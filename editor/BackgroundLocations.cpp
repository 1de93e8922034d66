#include "BackgroundLocations.h"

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
        // Far beyond any screen; a picture claiming more would only exhaust
        // memory while being decoded.
        constexpr juce::int64 largestFileBytes = 64 * 1024 * 1024;
        constexpr juce::int64 mostPixels = 48 * 1024 * 1024;

        juce::uint32 bigEndian (const juce::uint8* p)
        {
            return ((juce::uint32) p[0] << 24) | ((juce::uint32) p[1] << 16) | ((juce::uint32) p[2] << 8) | p[3];
        }

        // The size a picture file declares, as far as its header tells it
        // cheaply (PNG, JPEG, GIF); {0, 0} when it says nothing we know.
        juce::Point<juce::int64> declaredSize (const juce::File& file)
        {
            juce::FileInputStream in (file);
            juce::MemoryBlock head;
            if (! in.openedOk())
                return {};

            in.readIntoMemoryBlock (head, 64 * 1024);
            const auto* b = static_cast<const juce::uint8*> (head.getData());
            const auto n = head.getSize();

            if (n >= 24 && b[1] == 'P' && b[2] == 'N' && b[3] == 'G')
                return { bigEndian (b + 16), bigEndian (b + 20) };

            if (n >= 10 && b[0] == 'G' && b[1] == 'I' && b[2] == 'F')
                return { b[6] | (b[7] << 8), b[8] | (b[9] << 8) };

            if (n >= 4 && b[0] == 0xff && b[1] == 0xd8)
            {
                // Walk the markers to the frame header.
                for (size_t i = 2; i + 9 < n;)
                {
                    if (b[i] != 0xff) { ++i; continue; }
                    const auto marker = b[i + 1];
                    const auto length = (size_t) ((b[i + 2] << 8) | b[i + 3]);
                    const bool isFrame = marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
                    if (isFrame)
                        return { (b[i + 7] << 8) | b[i + 8], (b[i + 5] << 8) | b[i + 6] };
                    i += 2 + length;
                }
            }

            return {};
        }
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
        if (! file.existsAsFile() || file.getSize() > largestFileBytes)
            return {};

        const auto size = declaredSize (file);
        if (size.x * size.y > mostPixels || size.x > 32768 || size.y > 32768)
            return {};

        return juce::ImageCache::getFromFile (file);
    }
}

#include "PresetFolders.h"

#include "engine/DataFolder.h"

namespace kestrune
{
    namespace
    {
        juce::File enclosingVst3Bundle (const juce::File& moduleFile)
        {
            // The module itself may carry the ".vst3" suffix (Windows), so
            // the search starts at the folder holding it.
            for (auto folder = moduleFile.getParentDirectory();; folder = folder.getParentDirectory())
            {
                if (folder.getFileExtension().equalsIgnoreCase (".vst3"))
                    return folder;

                if (folder.getParentDirectory() == folder)
                    return {};
            }
        }

        // An LV2 bundle holds the binary itself, with the presets beside it.
        bool isInLv2Bundle (const juce::File& moduleFile)
        {
            return moduleFile.getParentDirectory().getFileExtension().equalsIgnoreCase (".lv2");
        }

       #if ! JUCE_MAC
        juce::File locateFactoryFolder()
        {
            const auto module = juce::File::getSpecialLocation (juce::File::currentApplicationFile);

            if (enclosingVst3Bundle (module) != juce::File() || isInLv2Bundle (module))
                return PresetFolders::factoryFolderFor (module);

           #if JUCE_LINUX
            // Outside a bundle this is the standalone app. Its module path may
            // be relative to the working directory the app was started from,
            // which the processor changes; the kernel's link is always right.
            return PresetFolders::factoryFolderFor (juce::File::getSpecialLocation (juce::File::hostApplicationPath));
           #else
            return PresetFolders::factoryFolderFor (module);
           #endif
        }
       #endif
    }

    juce::File PresetFolders::userFolder()
    {
       #if JUCE_WINDOWS
        // The maker's data folder doubles as the preset folder here.
        const auto base = DataFolder::basePath();
        if (base.isEmpty())
            return {};
        return juce::File (DataFolder::pathFor (base));
       #else
        return juce::File::getSpecialLocation (juce::File::userMusicDirectory).getChildFile ("velmora_key");
       #endif
    }

    juce::File PresetFolders::factoryFolderFor (const juce::File& moduleFile)
    {
        const auto bundle = enclosingVst3Bundle (moduleFile);

        if (bundle != juce::File())
            return bundle.getChildFile ("Contents").getChildFile ("Resources").getChildFile ("Presets");

        return moduleFile.getSiblingFile ("Presets");
    }

    PresetFolders PresetFolders::forThisPlatform()
    {
       #if JUCE_MAC
        const auto bundle = juce::File::getSpecialLocation (juce::File::currentApplicationFile);
        const auto factory = bundle.getChildFile ("Contents").getChildFile ("Resources").getChildFile ("Presets");
       #else
        // Worked out once: the answer cannot change while the process runs.
        static const auto factory = locateFactoryFolder();
       #endif

        return { userFolder(), factory };
    }
}

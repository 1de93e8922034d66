// Writes the factory presets into a preset folder, one file per recipe at
// <type>/<name>.xml:
//
//   velmora_make_presets resources/presets

#include "FactoryPresetMaker.h"

#include "tests/ScratchFolder.h"

#include <cstdio>
#include <cstdlib>
#include <set>

namespace
{
    // The processors made here create the plug-in's data and preset folders
    // below the home folder and scan them; a throw-away home keeps the
    // developer's own library out of it.
    juce::File useScratchHome()
    {
        auto home = makeScratchFolder ("velmora-make-presets");
        setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        unsetenv ("XDG_CONFIG_HOME");
        return home;
    }

    // Files in the folder that no recipe made (a renamed or removed preset).
    void reportStrangers (const juce::File& folder, const std::set<juce::File>& made)
    {
        for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*.xml"))
            if (made.count (entry.getFile()) == 0)
                std::fprintf (stderr, "velmora_make_presets: %s is not made by any recipe\n",
                              entry.getFile().getFullPathName().toRawUTF8());
    }

    int makeAll (const juce::File& folder)
    {
        bool failed = false;
        std::set<juce::File> made;

        for (const auto& recipe : FactoryPresets::recipes())
        {
            const auto problems = FactoryPresets::problemsWith (recipe);
            const auto file = FactoryPresets::fileFor (folder, recipe);

            if (problems.isNotEmpty())
            {
                std::fprintf (stderr, "velmora_make_presets: %s/%s: %s\n", recipe.type, recipe.name, problems.toRawUTF8());
                failed = true;
                continue;
            }

            if (! made.insert (file).second)
            {
                std::fprintf (stderr, "velmora_make_presets: %s/%s: made twice\n", recipe.type, recipe.name);
                failed = true;
                continue;
            }

            const auto document = FactoryPresets::makeDocument (recipe);
            if (document == nullptr || ! file.getParentDirectory().createDirectory() || ! document->writeTo (file))
            {
                std::fprintf (stderr, "velmora_make_presets: cannot write %s\n", file.getFullPathName().toRawUTF8());
                failed = true;
                continue;
            }

            std::printf ("%s\n", file.getFullPathName().toRawUTF8());
        }

        reportStrangers (folder, made);
        return failed ? 1 : 0;
    }
}

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fputs ("usage: velmora_make_presets OUTPUT_FOLDER\n", stderr);
        return 2;
    }

    // Before the processors move the working directory to their data folder.
    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1]));
    const auto home = useScratchHome();

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = makeAll (folder);
    }

    home.deleteRecursively();
    return result;
}

/*
 * benchSections hands out one function-local static vector, so Bench objects built during static
 * initialisation in any source file can register before main runs. main points HOME at a fresh
 * temporary folder, sorts the sections by name and runs the selected ones with the GUI framework
 * initialised, then deletes that folder.
 */
#include "BenchRegistry.h"

#include <JuceHeader.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

std::vector<BenchSection>& benchSections()
{
    static std::vector<BenchSection> sections;
    return sections;
}

int main (int argc, char** argv)
{
    // The plug-in creates its data and preset folders on construction; keep
    // the benchmark's copies out of the user's home.
    const auto home = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getNonexistentChildFile ("velmora-bench-home", "", false);
    home.createDirectory();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

    juce::ScopedJuceInitialiser_GUI juce;

    auto& sections = benchSections();
    std::sort (sections.begin(), sections.end(),
               [] (const auto& a, const auto& b) { return a.name < b.name; });

    for (const auto& section : sections)
    {
        // With no arguments every section runs; otherwise a section runs when any argument equals
        // its name exactly, and a name given twice still runs it once.
        bool wanted = argc < 2;
        for (int i = 1; i < argc; ++i)
            wanted = wanted || section.name == argv[i];

        if (wanted)
        {
            std::printf ("== %s\n", section.name.c_str());
            section.run();
            std::fflush (stdout);
        }
    }

    home.deleteRecursively();
    return 0;
}

// velmora_sound_run: plays one of the repeatable sound runs and writes its
// output to standard output as interleaved stereo 32-bit floats in the
// machine's byte order.
//   velmora_sound_run --list            the scenario names
//   velmora_sound_run NAME              a scenario
//   velmora_sound_run --preset FILE     the thirty-second phrase on a preset
// The sound tolerance test runs a build of this program from an older
// engine as its reference.
#include "SoundRuns.h"
#include "tests/ScratchFolder.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
int usage()
{
    std::fprintf (stderr, "usage: velmora_sound_run --list | NAME | --preset FILE\n");
    return 2;
}

int render (const SoundRun& run)
{
    std::vector<float> interleaved;
    bool ok = true;
    SoundRuns::play (run, [&] (const juce::AudioBuffer<float>& block)
    {
        interleaved.resize (2 * static_cast<size_t> (block.getNumSamples()));
        for (int i = 0; i < block.getNumSamples(); ++i)
            for (int c = 0; c < 2; ++c)
                interleaved[2 * static_cast<size_t> (i) + static_cast<size_t> (c)] = block.getSample (c, i);
        ok = ok && std::fwrite (interleaved.data(), sizeof (float), interleaved.size(), stdout) == interleaved.size();
    });
    return ok && std::fflush (stdout) == 0 ? 0 : 1;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2)
        return usage();

    // The processor creates its data folders on construction: keep them out
    // of the caller's home.
    const auto home = makeScratchFolder ("velmora-render-home");
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

    int result = 2;
    {
        juce::ScopedJuceInitialiser_GUI juce;

        if (std::strcmp (argv[1], "--list") == 0)
        {
            for (const auto& run : SoundRuns::scenarios())
                std::printf ("%s\n", run.name.c_str());
            result = 0;
        }
        else if (std::strcmp (argv[1], "--preset") == 0 && argc == 3)
        {
            result = render (SoundRuns::presetPhrase (juce::File (juce::String (argv[2]))));
        }
        else
        {
            for (const auto& run : SoundRuns::scenarios())
                if (run.name == argv[1])
                    result = render (run);
            if (result == 2)
                std::fprintf (stderr, "velmora_sound_run: no run named %s\n", argv[1]);
        }
    }
    home.deleteRecursively();
    return result;
}

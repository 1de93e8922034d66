#include "tests/ScratchFolder.h"
#include "tests/sound/SoundRuns.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

// Today's engine against the reference build of the engine as it was before
// its speed work: the demanding scenarios and thirty seconds of every factory
// preset must stay within -100 dB (peak difference relative to full scale) of
// the reference, over every sample.
namespace
{
constexpr float tolerance = 1.0e-5f; // -100 dBFS

struct Case
{
    std::string name;     // for the test's name
    juce::StringArray arguments; // for velmora_sound_run
};

void PrintTo (const Case& c, std::ostream* os)
{
    *os << c.name;
}

std::vector<Case> cases()
{
    std::vector<Case> all;
    for (const auto& run : SoundRuns::scenarios())
        all.push_back ({ run.name, { run.name } });
    const juce::File factory { juce::String (VELMORA_FACTORY_PRESETS) };
    for (const auto& file : SoundRuns::factoryPresetFiles (factory))
        all.push_back ({ "preset " + file.getRelativePathFrom (factory).upToLastOccurrenceOf (".", false, false).toStdString(),
                         { "--preset", file.getFullPathName() } });
    return all;
}

SoundRun runFor (const Case& c)
{
    if (c.arguments[0] == "--preset")
        return SoundRuns::presetPhrase (juce::File (c.arguments[1]));
    for (const auto& run : SoundRuns::scenarios())
        if (run.name == c.name)
            return run;
    return {};
}

// Reads exactly count floats, unless the program's output ends first.
bool readFloats (juce::ChildProcess& process, float* destination, size_t count)
{
    auto* bytes = reinterpret_cast<char*> (destination);
    size_t wanted = count * sizeof (float);
    while (wanted > 0)
    {
        const int got = process.readProcessOutput (bytes, static_cast<int> (std::min<size_t> (wanted, 1 << 20)));
        if (got <= 0)
            return false;
        bytes += got;
        wanted -= static_cast<size_t> (got);
    }
    return true;
}

class SoundReference : public ::testing::TestWithParam<Case>
{
};
} // namespace

TEST_P (SoundReference, StaysWithinMinus100DecibelsOfTheReferenceEngine)
{
    const juce::String referenceProgram (VELMORA_REFERENCE_RENDER);
    if (referenceProgram.isEmpty())
        GTEST_SKIP() << "no reference build of the engine (see cmake/SoundReference.cmake)";

    const auto& c = GetParam();

    // The reference makes its home in the temporary folder under a name that
    // other runs at the same moment could take too: it gets a folder of its
    // own for that.
    const auto temporary = makeScratchFolder ("velmora-reference");
    juce::StringArray command { "env", "TMPDIR=" + temporary.getFullPathName(), referenceProgram };
    command.addArray (c.arguments);

    // The reference plays in its own process while this one plays the same
    // run; the two are compared block by block as they come.
    juce::ChildProcess reference;
    ASSERT_TRUE (reference.start (command, juce::ChildProcess::wantStdOut)) << command.joinIntoString (" ");

    float worst = 0.0f;
    long long worstAt = -1, position = 0;
    bool complete = true;
    std::vector<float> expected;
    SoundRuns::play (runFor (c), [&] (const juce::AudioBuffer<float>& out)
    {
        const auto n = static_cast<size_t> (out.getNumSamples());
        expected.resize (2 * n);
        complete = complete && readFloats (reference, expected.data(), expected.size());
        if (! complete)
            return;
        for (size_t i = 0; i < n; ++i)
            for (int channel = 0; channel < 2; ++channel)
            {
                const float difference = std::abs (out.getSample (channel, static_cast<int> (i)) - expected[2 * i + static_cast<size_t> (channel)]);
                if (! (difference <= worst))
                {
                    worst = std::isnan (difference) ? INFINITY : difference;
                    worstAt = position + static_cast<long long> (i);
                }
            }
        position += static_cast<long long> (n);
    });

    char extra;
    EXPECT_TRUE (complete) << "the reference's output ended early";
    EXPECT_LE (reference.readProcessOutput (&extra, 1), 0) << "the reference's output is longer";
    reference.waitForProcessToFinish (10000);
    EXPECT_EQ (reference.getExitCode(), 0u);
    temporary.deleteRecursively();

    EXPECT_LE (worst, tolerance) << "peak difference " << juce::Decibels::gainToDecibels (worst, -400.0f)
                                 << " dB at sample " << worstAt << " of " << position;
    std::printf ("%s: peak difference %.1f dB\n", c.name.c_str(), juce::Decibels::gainToDecibels (worst, -400.0f));
}

namespace
{
std::string testNameOf (const ::testing::TestParamInfo<Case>& c)
{
    std::string name;
    for (const char ch : c.param.name)
        name += std::isalnum (static_cast<unsigned char> (ch)) ? ch : '_';
    return name;
}
} // namespace

INSTANTIATE_TEST_SUITE_P (Runs, SoundReference, ::testing::ValuesIn (cases()), testNameOf);

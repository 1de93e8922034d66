// The factory presets in resources/presets: each file is exactly what its
// recipe makes, the library lists it as its recipe says, and each one plays a
// clean, audible sound of its own.

#include "../ProcessorHarness.h"
#include "../ScratchFolder.h"
#include "tools/presetmaker/FactoryPresetMaker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace
{
    const juce::File factoryFolder { juce::String (VELMORA_FACTORY_PRESETS) };

    juce::String relativePathOf (const juce::File& file, const juce::File& folder)
    {
        return file.getRelativePathFrom (folder).replaceCharacter ('\\', '/');
    }

    // ------------------------------------------------------------ rendering

    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
    constexpr double phraseSeconds = 3.5;

    struct TimedEvent
    {
        double seconds;
        juce::MidiMessage message;
    };

    // A low note, a chord and a quick run up high, with a tail: enough to
    // hear the envelope, the register and the effects of any kind of preset.
    std::vector<TimedEvent> testPhrase()
    {
        std::vector<TimedEvent> events;
        auto note = [&events] (int key, double start, double length, juce::uint8 velocity) {
            events.push_back ({ start, juce::MidiMessage::noteOn (1, key, velocity) });
            events.push_back ({ start + length, juce::MidiMessage::noteOff (1, key) });
        };

        note (40, 0.0, 0.7, 110);
        for (const int key : { 60, 64, 67 })
            note (key, 0.8, 1.0, 90);
        for (int i = 0; i < 4; ++i)
            note (72 + i * 4, 2.0 + i * 0.2, 0.18, 100);

        std::sort (events.begin(), events.end(), [] (const auto& a, const auto& b) { return a.seconds < b.seconds; });
        return events;
    }

    // Plays the phrase through a processor whose parameters already hold the
    // preset; returns the stereo output.
    juce::AudioBuffer<float> render (ProcessorHarness& harness)
    {
        const auto events = testPhrase();
        const int total = static_cast<int> (phraseSeconds * sampleRate);
        juce::AudioBuffer<float> out (2, total);
        size_t next = 0;

        harness.prepare (sampleRate, blockSize);

        for (int start = 0; start < total; start += blockSize)
        {
            const int n = std::min (blockSize, total - start);

            for (; next < events.size() && events[next].seconds * sampleRate < start + n; ++next)
                harness.midi.addEvent (events[next].message,
                                       std::max (0, static_cast<int> (events[next].seconds * sampleRate) - start));

            const auto& block = harness.process (n);
            for (int channel = 0; channel < 2; ++channel)
                out.copyFrom (channel, start, block, channel, 0, n);
        }

        return out;
    }

    // ------------------------------------------------------------ measuring

    // What a listener tells presets apart by: where the energy lies in
    // frequency and how the level moves over the phrase, both in dB and with
    // the overall level taken out, so a louder copy of a sound is still the
    // same sound.
    struct Fingerprint
    {
        std::vector<double> bands;      // octave bands from 31 Hz, dB below the strongest
        std::vector<double> envelope;   // 125 ms frames, dB below the loudest
        double loudness = 0.0;          // dBFS of the louder half of the sounding frames
    };

    double toDecibels (double power, double floorPower)
    {
        return 10.0 * std::log10 (std::max (power, floorPower));
    }

    std::vector<double> relativeToMaximum (std::vector<double> levels, double range)
    {
        const auto top = *std::max_element (levels.begin(), levels.end());
        for (auto& level : levels)
            level = std::max (level - top, -range);
        return levels;
    }

    std::vector<double> bandLevels (const std::vector<float>& mono)
    {
        constexpr int order = 12;
        constexpr int size = 1 << order;
        constexpr int numBands = 9;
        juce::dsp::FFT fft (order);
        juce::dsp::WindowingFunction<float> window (size, juce::dsp::WindowingFunction<float>::hann, false);
        std::vector<float> frame (2 * size);
        std::vector<double> power (numBands, 0.0);

        for (size_t start = 0; start + size <= mono.size(); start += size / 2)
        {
            std::fill (frame.begin(), frame.end(), 0.0f);
            std::copy_n (mono.begin() + static_cast<std::ptrdiff_t> (start), size, frame.begin());
            window.multiplyWithWindowingTable (frame.data(), size);
            fft.performFrequencyOnlyForwardTransform (frame.data());

            for (int bin = 1; bin < size / 2; ++bin)
            {
                const auto hz = bin * sampleRate / size;
                const int band = static_cast<int> (std::floor (std::log2 (hz / 31.25)));
                if (band >= 0 && band < numBands)
                    power[static_cast<size_t> (band)] += static_cast<double> (frame[static_cast<size_t> (bin)]) * frame[static_cast<size_t> (bin)];
            }
        }

        for (auto& p : power)
            p = toDecibels (p, 1.0e-20);
        return relativeToMaximum (power, 60.0);
    }

    Fingerprint fingerprintOf (const juce::AudioBuffer<float>& audio)
    {
        std::vector<float> mono (static_cast<size_t> (audio.getNumSamples()));
        for (size_t i = 0; i < mono.size(); ++i)
            mono[i] = 0.5f * (audio.getSample (0, static_cast<int> (i)) + audio.getSample (1, static_cast<int> (i)));

        Fingerprint print;
        print.bands = bandLevels (mono);

        const auto frameLength = static_cast<size_t> (0.125 * sampleRate);
        std::vector<double> framePowers;
        for (size_t start = 0; start + frameLength <= mono.size(); start += frameLength)
        {
            double sum = 0.0;
            for (size_t i = start; i < start + frameLength; ++i)
                sum += static_cast<double> (mono[i]) * mono[i];
            framePowers.push_back (sum / static_cast<double> (frameLength));
        }

        for (const auto p : framePowers)
            print.envelope.push_back (toDecibels (p, 1.0e-12));
        print.envelope = relativeToMaximum (print.envelope, 50.0);

        std::vector<double> sounding;
        std::copy_if (framePowers.begin(), framePowers.end(), std::back_inserter (sounding), [] (double p) { return p > 1.0e-7; });
        std::sort (sounding.rbegin(), sounding.rend());
        sounding.resize (std::max<size_t> (1, sounding.size() / 2));
        double sum = 0.0;
        for (const auto p : sounding)
            sum += p;
        print.loudness = toDecibels (sum / static_cast<double> (sounding.size()), 1.0e-20);
        return print;
    }

    double rmsDifference (const std::vector<double>& a, const std::vector<double>& b)
    {
        double sum = 0.0;
        for (size_t i = 0; i < a.size(); ++i)
            sum += (a[i] - b[i]) * (a[i] - b[i]);
        return std::sqrt (sum / static_cast<double> (a.size()));
    }

    // How far apart two sounds are, in dB: spectral balance and level
    // contour weigh the same.
    double distance (const Fingerprint& a, const Fingerprint& b)
    {
        return std::hypot (rmsDifference (a.bands, b.bands), rmsDifference (a.envelope, b.envelope));
    }

    bool allFinite (const juce::AudioBuffer<float>& audio)
    {
        for (int channel = 0; channel < audio.getNumChannels(); ++channel)
            for (int i = 0; i < audio.getNumSamples(); ++i)
                if (! std::isfinite (audio.getSample (channel, i)))
                    return false;
        return true;
    }

    // ------------------------------------------------------------- fixture

    class FactoryPresetsTest : public ::testing::Test
    {
    protected:
        void TearDown() override { root.deleteRecursively(); }

        // A manager whose empty user folder is seeded from the factory
        // presets, as on a first run.
        std::unique_ptr<kestrune::PresetManager> seededLibrary (juce::AudioProcessorValueTreeState& state)
        {
            auto manager = std::make_unique<kestrune::PresetManager> (state, kestrune::PresetFolders { user, factoryFolder });
            manager->scanPresetFolder();
            return manager;
        }

        const juce::File root = makeScratchFolder ("velmora-factory");
        const juce::File user = root.getChildFile ("user");
    };
}

TEST_F (FactoryPresetsTest, EveryFileIsWhatItsRecipeMakesAndNothingElseLiesThere)
{
    std::set<juce::String> expected;

    for (const auto& recipe : FactoryPresets::recipes())
    {
        SCOPED_TRACE (recipe.name);
        ASSERT_EQ (FactoryPresets::problemsWith (recipe), "");

        const auto file = FactoryPresets::fileFor (factoryFolder, recipe);
        expected.insert (relativePathOf (file, factoryFolder));

        const auto committed = juce::parseXML (file);
        ASSERT_NE (committed, nullptr) << file.getFullPathName() << " is missing: run velmora_make_presets resources/presets";
        EXPECT_TRUE (committed->isEquivalentTo (FactoryPresets::makeDocument (recipe).get(), false))
            << file.getFullPathName() << " is stale: run velmora_make_presets resources/presets";
    }

    std::set<juce::String> found;
    for (const auto& entry : juce::RangedDirectoryIterator (factoryFolder, true, "*", juce::File::findFiles))
        found.insert (relativePathOf (entry.getFile(), factoryFolder));

    EXPECT_EQ (found, expected);
}

TEST_F (FactoryPresetsTest, SeedTheLibraryInTheirFormatAndListAsTheirRecipesSay)
{
    ProcessorHarness harness;
    const auto library = seededLibrary (harness.processor->parameters);

    std::map<juce::String, const FactoryPresets::Recipe*> recipeByPath;
    for (const auto& recipe : FactoryPresets::recipes())
        recipeByPath[relativePathOf (FactoryPresets::fileFor (user, recipe), user)] = &recipe;

    ASSERT_EQ (library->presets.size(), recipeByPath.size());

    for (const auto& preset : library->presets)
    {
        const auto path = relativePathOf (preset->file, user);
        SCOPED_TRACE (path);
        ASSERT_EQ (recipeByPath.count (path), 1u);
        const auto& recipe = *recipeByPath[path];

        // Read back through the scan, so no name was numbered as a duplicate.
        EXPECT_EQ (preset->name, recipe.name);
        EXPECT_EQ (preset->type, recipe.type);
        EXPECT_EQ (preset->author, "Kestrune");
        EXPECT_EQ (preset->notes, recipe.notes);
        EXPECT_TRUE (preset->notes.isNotEmpty());

        // PROGRAM first, every parameter, NOTES last.
        const auto& xml = preset->xml;
        ASSERT_EQ (xml.getNumChildElements(), numParams + 2);
        EXPECT_TRUE (xml.getFirstChildElement()->hasTagName ("PROGRAM"));
        EXPECT_TRUE (xml.getChildElement (numParams + 1)->hasTagName ("NOTES"));
        for (int row = 0; row < numParams; ++row)
            EXPECT_NE (xml.getChildByAttribute ("id", paramInfos[row].id), nullptr) << paramInfos[row].id;
    }
}

TEST_F (FactoryPresetsTest, EachPlaysCleanAtASimilarLevelAndSoundsUnlikeTheOthers)
{
    std::vector<juce::String> names;
    std::vector<Fingerprint> prints;

    size_t count = 0;
    {
        ProcessorHarness harness;
        count = seededLibrary (harness.processor->parameters)->presets.size();
    }
    ASSERT_GE (count, 24u);

    for (size_t i = 0; i < count; ++i)
    {
        // A fresh instance for each preset, so no tail of the one before
        // is heard; loaded the way the browser loads a preset.
        ProcessorHarness harness;
        const auto library = seededLibrary (harness.processor->parameters);
        const auto& preset = *library->presets[i];
        library->loadPreset (&preset);
        SCOPED_TRACE (preset.name);

        const auto audio = render (harness);
        const auto peak = std::max (audio.getMagnitude (0, 0, audio.getNumSamples()),
                                    audio.getMagnitude (1, 0, audio.getNumSamples()));

        ASSERT_TRUE (allFinite (audio));
        EXPECT_LT (peak, 1.4f);                             // +3 dBFS
        EXPECT_GT (peak, juce::Decibels::decibelsToGain (-24.0f));

        names.push_back (preset.name);
        prints.push_back (fingerprintOf (audio));
    }

    // Levels: nothing far from the rest of the library.
    std::vector<double> levels;
    for (const auto& print : prints)
        levels.push_back (print.loudness);
    std::vector<double> sorted = levels;
    std::sort (sorted.begin(), sorted.end());
    const auto median = sorted[sorted.size() / 2];
    for (size_t i = 0; i < levels.size(); ++i)
        EXPECT_NEAR (levels[i], median, 9.0) << names[i].toStdString();

    // No two alike.
    for (size_t i = 0; i < prints.size(); ++i)
        for (size_t j = i + 1; j < prints.size(); ++j)
            EXPECT_GT (distance (prints[i], prints[j]), 3.0) << names[i].toStdString() << " and " << names[j].toStdString();
}

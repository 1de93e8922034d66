// Loads the built VST3 bundle through the framework's VST3 hosting, as a DAW
// does, and checks what a host sees of the plug-in.

#include "../ScratchFolder.h"
#include "PluginHost.h"

#include "engine/ParamInfo.h"

#include <gtest/gtest.h>

namespace
{
    // Built-in path of the built bundle; every test here loads it, and only the preset-seeding
    // test works on a copy of it.
    const juce::File bundle { juce::String (VELMORA_VST3_BUNDLE) };

    struct Vst3Bundle : testing::Test {};

    // Expects id to name a parameter of the host's plug-in, since the result of findParameter is
    // used directly; returns that parameter's normalised value.
    float valueOf (PluginHost& host, const char* id)
    {
        return host.findParameter (id)->getValue();
    }
}

TEST_F (Vst3Bundle, HostSeesTheInstrumentAsDeclared)
{
    // A host at 48 kHz with 512-sample blocks; the load error is shown if it fails.
    PluginHost host (bundle, 48000.0, 512);
    ASSERT_TRUE (host.isLoaded()) << host.error();
    auto& p = host.plugin();

    EXPECT_EQ (p.getName(), "velmora key");
    EXPECT_EQ (p.getTotalNumInputChannels(), 0);
    EXPECT_EQ (p.getTotalNumOutputChannels(), 2);
    EXPECT_TRUE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());

    // The plug-in's 30 parameters come first, in table order; the wrapper's
    // own bypass and MIDI-controller parameters follow.
    const auto& params = p.getParameters();
    // Asserted first so that the loop below, which indexes params up to numParams, stays within
    // the list.
    ASSERT_GE (params.size(), numParams);
    for (int i = 0; i < numParams; ++i)
        EXPECT_EQ (params[i]->getName (124), paramInfos[i].name) << "row " << i;
    for (int i = numParams; i < params.size(); ++i)
        EXPECT_TRUE (params[i]->getName (64) == "Bypass" || params[i]->getName (64).startsWith ("MIDI CC"))
            << params[i]->getName (64);

    // The default texts these two parameters show right after loading.
    EXPECT_EQ (host.findParameter ("time")->getCurrentValueAsText(), "1000 ms");
    EXPECT_EQ (host.findParameter ("pitch")->getCurrentValueAsText(), "-12");
}

TEST_F (Vst3Bundle, StateRoundTripsThroughTheWrapper)
{
    juce::MemoryBlock saved;
    std::vector<float> expected;
    {
        PluginHost first (bundle, 48000.0, 512);
        ASSERT_TRUE (first.isLoaded()) << first.error();
        ASSERT_TRUE (first.setParameterFromText ("time", "500"));
        ASSERT_TRUE (first.setParameterFromText ("pitch", "8"));
        ASSERT_TRUE (first.setParameterFromText ("squeezeit", "-250"));
        ASSERT_TRUE (first.setParameterFromText ("bp3", "1"));

        // Renders one 4096-sample stereo block with no MIDI events before saving, so the state
        // comes from an instance that has processed audio.
        juce::AudioBuffer<float> audio (2, 4096);
        first.render ({}, audio);
        saved = first.saveState();
        // Expected values are read back after the text settings, so they hold what each parameter
        // actually took, not the typed text.
        for (int i = 0; i < numParams; ++i)
            expected.push_back (first.plugin().getParameters()[i]->getValue());
    }

    // A different sample rate and block size from the first host, so the restored values must not
    // depend on either.
    PluginHost second (bundle, 44100.0, 256);
    ASSERT_TRUE (second.isLoaded()) << second.error();
    ASSERT_TRUE (second.restoreState (saved));

    for (int i = 0; i < numParams; ++i)
        EXPECT_NEAR (second.plugin().getParameters()[i]->getValue(), expected[(size_t) i], 1.0e-6f) << paramInfos[i].id;
    EXPECT_EQ (second.findParameter ("time")->getCurrentValueAsText(), "500 ms");
    // The restored pitch shows "+7" although "8" was typed, so the test pins the text of the value
    // the parameter took.
    EXPECT_EQ (second.findParameter ("pitch")->getCurrentValueAsText(), "+7");
    EXPECT_NE (valueOf (second, "bp3"), 0.0f);
}

TEST_F (Vst3Bundle, FirstLoadSeedsThePresetFolderFromTheBundle)
{
    // A copy of the bundle, so the build's own stays as it was built.
    const auto scratch = makeScratchFolder ("velmora-bundle");
    // A copy of the bundle with an added preset file, so seeding is checked against a file the
    // test wrote itself.
    const auto copy = scratch.getChildFile (bundle.getFileName());
    ASSERT_TRUE (bundle.copyDirectoryTo (copy));
    const auto factoryPreset = copy.getChildFile ("Contents/Resources/Presets/Keys/Factory Test.xml");
    ASSERT_TRUE (factoryPreset.getParentDirectory().createDirectory());
    ASSERT_TRUE (factoryPreset.replaceWithText (R"(<velmora_key><PROGRAM NAME="Factory Test" TYPE="Keys"/></velmora_key>)"));

    const auto presetFolder = juce::File::getSpecialLocation (juce::File::userMusicDirectory).getChildFile ("velmora_key");
    // Deleted first, so any preset found afterwards was written by the load below; the host's
    // scope ends before the check.
    presetFolder.deleteRecursively();

    {
        PluginHost host (copy, 48000.0, 512);
        ASSERT_TRUE (host.isLoaded()) << host.error();
    }

    // A missing file reads as an empty string, so it fails this comparison rather than passing.
    EXPECT_EQ (presetFolder.getChildFile ("Keys/Factory Test.xml").loadFileAsString(), factoryPreset.loadFileAsString());
    presetFolder.deleteRecursively();
    scratch.deleteRecursively();
}

TEST_F (Vst3Bundle, CarriesEveryFactoryPresetUnchanged)
{
    const juce::File source { juce::String (VELMORA_FACTORY_PRESETS) };
    const auto shipped = bundle.getChildFile ("Contents/Resources/Presets");

    // Paths relative to each folder, sorted case-sensitively so the comparison does not depend on
    // directory iteration order.
    auto relativeFiles = [] (const juce::File& folder) {
        juce::StringArray paths;
        for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles))
            paths.add (entry.getFile().getRelativePathFrom (folder));
        paths.sort (false);
        return paths;
    };

    const auto expected = relativeFiles (source);
    // Guards against an empty source folder, which would make the two lists trivially equal.
    ASSERT_FALSE (expected.isEmpty());
    EXPECT_EQ (relativeFiles (shipped), expected);

    for (const auto& path : expected)
        EXPECT_TRUE (shipped.getChildFile (path).hasIdenticalContentTo (source.getChildFile (path))) << path;
}

TEST_F (Vst3Bundle, BackgroundPicturesLieWhereTheEditorLooksForThem)
{
    const juce::File sources { juce::String (VELMORA_BACKGROUND_PICTURES) };
    const juce::File standaloneFolder { juce::String (VELMORA_STANDALONE_FOLDER) };

    // Both the bundle's resources and the standalone folder must hold both pictures,
    // byte-identical to the sources.
    for (const auto& folder : { bundle.getChildFile ("Contents/Resources"), standaloneFolder })
    {
        for (const auto* name : { "picture_key.png", "plain_key.png" })
        {
            const auto shipped = folder.getChildFile (name);
            EXPECT_TRUE (shipped.existsAsFile()) << shipped.getFullPathName();
            EXPECT_TRUE (shipped.hasIdenticalContentTo (sources.getChildFile (name))) << shipped.getFullPathName();
        }
    }
}

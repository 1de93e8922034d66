#pragma once

#include "../FileSizeLimit.h"
#include "../ScratchFolder.h"
#include "engine/BrisfoldAudioProcessor.h"
#include "presets/PresetManager.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// A throw-away preset library: a user folder and a factory folder in a fresh
// temporary folder, and a processor whose parameter state the managers under
// test work on.
class PresetLibraryTest : public ::testing::Test
{
protected:
    void TearDown() override { root.deleteRecursively(); }

    std::unique_ptr<kestrune::PresetManager> makeManager (bool scan = true)
    {
        auto manager = std::make_unique<kestrune::PresetManager> (processor.parameters,
                                                                  kestrune::PresetFolders { user, factory });
        if (scan)
            manager->scanPresetFolder();
        return manager;
    }

    // A preset file as the product writes it: the default parameter state
    // with some values changed and the given metadata.
    juce::File writePreset (const juce::File& folder, const juce::String& relativePath,
                            const kestrune::PresetInfo& info,
                            std::initializer_list<std::pair<const char*, double>> values = {})
    {
        auto state = processor.parameters.copyState();
        for (const auto& [id, value] : values)
            state.getChildWithProperty ("id", id).setProperty ("value", value, nullptr);

        const auto file = folder.getChildFile (relativePath);
        file.getParentDirectory().createDirectory();
        kestrune::PresetManager::createPresetTree (state, info).createXml()->writeTo (file);
        return file;
    }

    juce::File writePreset (const juce::String& relativePath, const juce::String& name,
                            const juce::String& type = {}, const juce::String& author = {})
    {
        return writePreset (user, relativePath, { name, author, type, {} });
    }

    juce::File writeText (const juce::String& relativePath, const juce::String& text)
    {
        const auto file = user.getChildFile (relativePath);
        file.getParentDirectory().createDirectory();
        file.replaceWithText (text);
        return file;
    }

    // Every name in a folder, hidden ones too, sorted: what a write leaves
    // behind shows here.
    static juce::StringArray entriesOf (const juce::File& folder)
    {
        juce::StringArray names;
        for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
            names.add (entry.getFile().getFileName());
        names.sort (false);
        return names;
    }

    float value (const char* id) { return processor.parameters.getRawParameterValue (id)->load(); }

    static std::vector<std::string> namesOf (const std::vector<const kestrune::Preset*>& presets)
    {
        std::vector<std::string> names;
        for (const auto* preset : presets)
            names.push_back (preset->name.toStdString());
        return names;
    }

    const juce::File root = makeScratchFolder ("velmora-presets");
    const juce::File user = root.getChildFile ("user");
    const juce::File factory = root.getChildFile ("factory");
    BrisfoldAudioProcessor processor;
};

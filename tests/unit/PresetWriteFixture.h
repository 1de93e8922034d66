#pragma once

#include "PresetFixture.h"

#include "presets/DurableWrite.h"
#include "presets/PresetFiles.h"

#include <memory>

namespace PresetFiles = kestrune::PresetFiles;
namespace DurableWrite = kestrune::DurableWrite;

// What the tests of the preset writer, of the sweep of what crashed writes
// leave and of free names all read and make.
namespace presetwritetest
{
    inline juce::MemoryBlock bytesOf (const juce::File& file)
    {
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        return bytes;
    }

    inline juce::String programName (const juce::File& file)
    {
        const auto document = PresetFiles::readPresetDocument (file);
        return document != nullptr ? document->getChildByName ("PROGRAM")->getStringAttribute ("NAME") : juce::String ("(unreadable)");
    }

    inline bool makeLink (const juce::File& link, const juce::String& target)
    {
        return juce::File::createSymbolicLink (link, target, true);
    }
}

class PresetWriteTest : public PresetLibraryTest
{
protected:
    // A preset document as the library writes it, with the given name and
    // notes.
    std::unique_ptr<juce::XmlElement> document (const juce::String& name, const juce::String& notes = {})
    {
        return kestrune::PresetManager::createPresetTree (processor.parameters.copyState(), { name, "", "", notes }).createXml();
    }

    const juce::File elsewhere = root.getChildFile ("elsewhere");
};

/*
 * Tests for preset metadata, held in a PROGRAM element (NAME, TYPE, AUTHOR) and a NOTES element
 * (TEXT). When the manager reads files it ignores the case of element names, but getPresetInfo
 * looks only for the exact names. savePresetInfo and createPresetTree add PROGRAM as the first
 * child and NOTES as the last, and leave other children in place. The last test checks that
 * savePresetInfo returns false, and leaves the disk as it was, when the file cannot be written.
 */
#include "PresetFixture.h"

using kestrune::PresetManager;

namespace
{
    // Tag names in document order, so comparing them checks both which elements exist and where
    // saving put them.
    juce::StringArray childTags (const juce::XmlElement& element)
    {
        juce::StringArray tags;
        for (const auto* child : element.getChildIterator())
            tags.add (child->getTagName());
        return tags;
    }

    // Attribute names in stored order, which shows whether an attribute was updated in place or
    // appended.
    juce::StringArray attributeNames (const juce::XmlElement& element)
    {
        juce::StringArray names;
        for (int i = 0; i < element.getNumAttributes(); ++i)
            names.add (element.getAttributeName (i));
        return names;
    }
}

TEST_F (PresetLibraryTest, FilesAreReadIgnoringElementCaseButTreesMatchExactly)
{
    // The metadata is under "Program" and "notes", which match the exact names only when case is
    // ignored.
    writeText ("a.xml", R"(<velmora_key><Program NAME="Case" TYPE="Bass" AUTHOR="Ann"/>)"
                        R"(<PARAM id="drywet" value="0.3"/><notes TEXT="soft"/></velmora_key>)");
    auto manager = makeManager();
    auto& preset = *manager->presets.front();

    EXPECT_EQ (preset.name, "Case");
    EXPECT_EQ (preset.type, "Bass");
    EXPECT_EQ (preset.author, "Ann");
    EXPECT_EQ (preset.notes, "soft");

    // The same XML as a tree: getPresetInfo finds no exact PROGRAM or NOTES, so it falls back to
    // "[init]" and empty notes.
    const auto tree = juce::ValueTree::fromXml (preset.xml);
    const auto info = PresetManager::getPresetInfo (tree);
    EXPECT_EQ (info.name, "[init]");
    EXPECT_EQ (info.notes, "");

    // Writing adds the exact elements; the odd ones stay where they were.
    manager->savePresetInfo (preset, { "Case", "Ann", "Bass", "soft" });
    // PROGRAM is inserted first and NOTES appended last, while "Program" and "notes" keep their
    // places between them.
    EXPECT_EQ (childTags (preset.xml), juce::StringArray ({ "PROGRAM", "Program", "PARAM", "notes", "NOTES" }));
    EXPECT_EQ (childTags (*juce::parseXML (preset.file)), childTags (preset.xml));
}

TEST_F (PresetLibraryTest, AttributesAreMatchedExactlyAndMissingOnesAppended)
{
    // The lowercase "name" attribute is not NAME, so no name is read, but the exact TYPE is.
    writeText ("a.xml", R"(<velmora_key><PARAM id="drywet" value="0.3"/><PROGRAM name="lower" TYPE="Bass"/></velmora_key>)");
    writeText ("b.xml", R"(<velmora_key><PARAM id="drywet" value="0.3"/></velmora_key>)");
    auto manager = makeManager();
    auto& preset = *manager->presets.front();
    EXPECT_EQ (preset.name, "[init]");
    EXPECT_EQ (preset.type, "Bass");

    const auto& bare = *manager->presets.back();
    // b.xml has no PROGRAM, so it also gets "[init]", and as the second preset with that name it
    // is numbered "(2)".
    EXPECT_EQ (bare.name, "[init] (2)");
    EXPECT_TRUE (bare.type.isEmpty() && bare.author.isEmpty() && bare.notes.isEmpty());

    // Even with empty notes, a NOTES element with a TEXT attribute is still written (see the NOTES
    // check below).
    manager->savePresetInfo (preset, { "Named", "Ann", "Keys", "" });

    const auto written = juce::parseXML (preset.file);
    ASSERT_NE (written, nullptr);
    EXPECT_EQ (childTags (*written), juce::StringArray ({ "PROGRAM", "PARAM", "NOTES" }));
    const auto* program = written->getChildByName ("PROGRAM");
    // "name" and TYPE stay where they were, with TYPE overwritten, and the missing NAME and AUTHOR
    // are appended after them.
    EXPECT_EQ (attributeNames (*program), juce::StringArray ({ "name", "TYPE", "NAME", "AUTHOR" }));
    EXPECT_EQ (program->getStringAttribute ("NAME"), "Named");
    EXPECT_EQ (program->getStringAttribute ("TYPE"), "Keys");
    EXPECT_TRUE (written->getChildByName ("NOTES")->hasAttribute ("TEXT"));
    EXPECT_TRUE (preset.xml.isEquivalentTo (written.get(), false));
}

TEST_F (PresetLibraryTest, PresetTreesCarryTheMetadataOfAFreshOrInvalidState)
{
    const auto fresh = processor.parameters.copyState();
    const auto freshInfo = PresetManager::getPresetInfo (fresh);
    EXPECT_EQ (freshInfo.name, "[init]");
    EXPECT_TRUE (freshInfo.author.isEmpty() && freshInfo.type.isEmpty() && freshInfo.notes.isEmpty());
    EXPECT_EQ (PresetManager::getPresetInfo ({}).name, "[init]");
    // An invalid source gives an invalid tree rather than a tree holding only metadata.
    EXPECT_FALSE (PresetManager::createPresetTree ({}, { "x", "", "", "" }).isValid());

    const auto tree = PresetManager::createPresetTree (fresh, { "Glass", "Ann", "Bell", "velocity opens it" });
    EXPECT_EQ (tree.getChild (0).getType().toString(), "PROGRAM");
    EXPECT_EQ (tree.getChild (tree.getNumChildren() - 1).getType().toString(), "NOTES");
    // Exactly two children are added: PROGRAM before the copied state and NOTES after it.
    EXPECT_EQ (tree.getNumChildren(), fresh.getNumChildren() + 2);
    EXPECT_EQ (attributeNames (*tree.getChild (0).createXml()), juce::StringArray ({ "NAME", "TYPE", "AUTHOR" }));

    const auto info = PresetManager::getPresetInfo (tree);
    EXPECT_EQ (info.name, "Glass");
    EXPECT_EQ (info.author, "Ann");
    EXPECT_EQ (info.type, "Bell");
    EXPECT_EQ (info.notes, "velocity opens it");
    EXPECT_EQ (fresh.getNumChildren(), processor.parameters.state.getNumChildren());   // the source is untouched
}

TEST_F (PresetLibraryTest, SavingMetadataTellsWhetherTheFileWasWritten)
{
    const auto file = writePreset ("a.xml", "A");
    auto manager = makeManager();
    auto& preset = *manager->presets.front();

    // True once the file is written; the NAME read back from disk confirms it.
    EXPECT_TRUE (manager->savePresetInfo (preset, { "B", "", "", "" }));
    EXPECT_EQ (juce::XmlDocument::parse (file)->getChildByName ("PROGRAM")->getStringAttribute ("NAME"), "B");

    // Marked read-only by its owner: left as it is, even for the
    // administrator, whom the system would let write.
    file.setReadOnly (true);
    // Snapshot of the text, to show that the refused save leaves the bytes unchanged.
    const auto text = file.loadFileAsString();
    EXPECT_FALSE (manager->savePresetInfo (preset, { "C", "", "", "" }));
    EXPECT_EQ (file.loadFileAsString(), text);
    file.setReadOnly (false);

    // A folder where the file was.
    file.deleteFile();
    file.createDirectory();
    // A directory at the file's path makes the save fail.
    EXPECT_FALSE (manager->savePresetInfo (preset, { "D", "", "", "" }));
    file.deleteRecursively();

    // The whole preset folder gone.
    user.deleteRecursively();
    // The save fails and does not create the missing folder again.
    EXPECT_FALSE (manager->savePresetInfo (preset, { "E", "", "", "" }));
    EXPECT_FALSE (user.exists());
}

/*
 * Checks the preset filter tree. After a reload it holds a Types heading and an Authors heading,
 * each listing every distinct value, with a placeholder standing for the empty value. It reports
 * selections through its two callbacks and silently drops the selection on the next reload.
 */
#include "PresetFixture.h"
#include "presets/FilterTree.h"

#include <vector>

namespace
{
    // Collects the texts of a heading's direct children. Each child must be a FilterTreeItem, or
    // the reference dynamic_cast throws std::bad_cast.
    std::vector<juce::String> textsUnder (juce::TreeViewItem& heading)
    {
        std::vector<juce::String> texts;
        for (int i = 0; i < heading.getNumSubItems(); ++i)
            texts.push_back (dynamic_cast<kestrune::FilterTreeItem&> (*heading.getSubItem (i)).text);
        return texts;
    }
}

TEST_F (PresetLibraryTest, FilterTreeListsTypesAndAuthorsAndReportsValues)
{
    writePreset ("a.xml", "A", "", "bo");
    writePreset ("b.xml", "B", "Keys", "Bo");
    writePreset ("c.xml", "C", "keys", "");
    auto manager = makeManager();
    kestrune::FilterTree tree (*manager);
    tree.reload();

    ASSERT_EQ (tree.rootItem->getNumSubItems(), 2);
    auto& types = *tree.rootItem->getSubItem (0);
    auto& authors = *tree.rootItem->getSubItem (1);
    EXPECT_EQ (dynamic_cast<kestrune::FilterTreeHeading&> (types).name, "Types");
    EXPECT_EQ (dynamic_cast<kestrune::FilterTreeHeading&> (authors).name, "Authors");
    EXPECT_FALSE (types.canBeSelected());
    EXPECT_EQ (types.getItemHeight(), 13);
    EXPECT_EQ (tree.treeView.getIndentSize(), 10);

    // The empty value first, then by code point: upper case before lower.
    const auto none = juce::String::charToString (0x00ab) + " None " + juce::String::charToString (0x00bb);
    // The types "Keys" and "keys" stay separate entries, and so do the authors "Bo" and "bo", so
    // values are compared case-sensitively.
    EXPECT_EQ (textsUnder (types), (std::vector<juce::String> { none, "Keys", "keys" }));
    EXPECT_EQ (textsUnder (authors), (std::vector<juce::String> { none, "Bo", "bo" }));

    std::vector<std::pair<bool, juce::String>> typeCalls, authorCalls;
    tree.onTypeFilterChanged = [&] (bool selected, juce::String& value) { typeCalls.emplace_back (selected, value); };
    tree.onAuthorFilterChanged = [&] (bool selected, juce::String& value) { authorCalls.emplace_back (selected, value); };

    types.getSubItem (0)->setSelected (true, true);
    // Author item 2 is "bo", after the placeholder and "Bo". Passing false leaves the other
    // selections alone, and the later deselection reports false with the same value.
    authors.getSubItem (2)->setSelected (true, false);
    authors.getSubItem (2)->setSelected (false, false);
    // The placeholder row reports an empty string to the callback, not its displayed text.
    EXPECT_EQ (typeCalls, (std::vector<std::pair<bool, juce::String>> { { true, "" } }));
    EXPECT_EQ (authorCalls, (std::vector<std::pair<bool, juce::String>> { { true, "bo" }, { false, "bo" } }));

    // A reload drops the selection without a word.
    types.getSubItem (1)->setSelected (true, false);
    typeCalls.clear();
    tree.reload();
    EXPECT_TRUE (typeCalls.empty());
    EXPECT_EQ (tree.treeView.getNumSelectedItems(), 0);
}

#pragma once

#include <JuceHeader.h>

#include <functional>
#include <memory>
#include <set>

#include "PresetManager.h"

namespace kestrune
{
    // A heading of the filter tree ("Types", "Authors"); never selectable.
    class FilterTreeHeading : public juce::TreeViewItem
    {
    public:
        explicit FilterTreeHeading (const juce::String& headingName);

        bool mightContainSubItems() override { return true; }
        int getItemHeight() const override { return 13; }
        bool canBeSelected() const override { return false; }
        void paintItem (juce::Graphics& g, int width, int height) override;

        juce::String name;
    };

    // One type or author the presets can be filtered by.
    class FilterTreeItem : public juce::TreeViewItem
    {
    public:
        explicit FilterTreeItem (const juce::String& itemValue);

        bool mightContainSubItems() override { return false; }
        int getItemHeight() const override { return 13; }
        bool canBeSelected() const override { return true; }
        void paintItem (juce::Graphics& g, int width, int height) override;
        void itemSelectionChanged (bool isNowSelected) override;

        std::function<void (bool, juce::String&)> onSelectionChanged = [] (bool, juce::String&) {};
        juce::String value;
        juce::String text;
    };

    // The browser's left column: every distinct type and author of the
    // scanned presets, multi-selectable. Selection changes are reported
    // through the two callbacks; the tree keeps no filter of its own.
    class FilterTree : public juce::Component
    {
    public:
        explicit FilterTree (PresetManager& presetManager);
        ~FilterTree() override;

        // Rebuilds the entries from the manager's types and authors. Nothing
        // is selected afterwards and no callback is made.
        void reload();

        // Selects, without any callback, the entries whose values the filter
        // holds (after a reload, so that the tree shows the filter in force).
        void showSelected (const PresetFilter& filter);

        void resized() override;

        std::function<void (bool, juce::String&)> onTypeFilterChanged = [] (bool, juce::String&) {};
        std::function<void (bool, juce::String&)> onAuthorFilterChanged = [] (bool, juce::String&) {};

        juce::TreeView treeView;
        std::unique_ptr<FilterTreeHeading> rootItem;
        PresetManager& presetManager;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilterTree)
    };
}

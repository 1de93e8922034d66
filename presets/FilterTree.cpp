/*
 * Builds the preset browser's filter column: a hidden root heading holds a "Types" and an
 * "Authors" heading, each filled with one selectable item per value the preset manager lists.
 * Selecting or deselecting an item passes its value through the item's callback to the tree's type
 * or author callback. showSelected mirrors a filter onto the items without callbacks, and depends
 * on reload having placed the two headings first.
 */
#include "FilterTree.h"

#include "PresetBrowserColours.h"
#include "lookandfeel/TextCut.h"

namespace kestrune
{
    namespace
    {
        void drawItemText (juce::Graphics& g, const juce::String& text, int width, int height)
        {
            g.setFont (12.0f);
            // The text is cut to the row width less a 4-pixel left inset and drawn from x = 4: a
            // 100-pixel row leaves 96 pixels for text.
            g.drawText (TextCut::forLine (text, g.getCurrentFont(), (float) (width - 4)),
                        4, 0, width - 4, height, juce::Justification::centredLeft, true);
        }

        juce::Colour treeColour (const juce::TreeViewItem& item, int colourId)
        {
            if (auto* view = item.getOwnerView())
                return view->findColour (colourId);

            // An item not yet in a tree view has no owner view to take colours from, so it falls
            // back to opaque black.
            return juce::Colour (0xff000000);
        }
    }

    FilterTreeHeading::FilterTreeHeading (const juce::String& headingName)
        : name (headingName)
    {
        setLinesDrawnForSubItems (true);
    }

    void FilterTreeHeading::paintItem (juce::Graphics& g, int width, int height)
    {
        g.fillAll (treeColour (*this, presetBrowserHeadingColourId));
        g.setColour (treeColour (*this, presetBrowserHeadingTextColourId));
        drawItemText (g, name, width, height);
    }

    // An empty value is shown as "None" between guillemets, but value itself stays empty, so
    // callbacks and showSelected still see the empty string.
    FilterTreeItem::FilterTreeItem (const juce::String& itemValue)
        : value (itemValue),
          text (itemValue.isNotEmpty() ? itemValue : juce::String::charToString (0x00ab) + " None " + juce::String::charToString (0x00bb))
    {
    }

    void FilterTreeItem::paintItem (juce::Graphics& g, int width, int height)
    {
        if (isSelected())
            g.fillAll (treeColour (*this, presetBrowserSelectedRowColourId));

        g.setColour (treeColour (*this, presetBrowserItemTextColourId));
        drawItemText (g, text, width, height);
    }

    void FilterTreeItem::itemSelectionChanged (bool isNowSelected)
    {
        if (onSelectionChanged)
            onSelectionChanged (isNowSelected, value);
    }

    FilterTree::FilterTree (PresetManager& manager)
        : presetManager (manager)
    {
        addAndMakeVisible (treeView);
        treeView.setDefaultOpenness (true);
        treeView.setMultiSelectEnabled (true);
        treeView.setIndentSize (10);

        // The tree view only points at the root; rootItem owns it and the root is never shown.
        rootItem = std::make_unique<FilterTreeHeading> (juce::String());
        treeView.setRootItem (rootItem.get());
        treeView.setRootItemVisible (false);

        setSize (500, 500);
    }

    FilterTree::~FilterTree()
    {
        // rootItem is destroyed before treeView, as members go in reverse order, so the view must
        // let go of the root first or it would point at a deleted item.
        treeView.setRootItem (nullptr);
    }

    void FilterTree::reload()
    {
        // Clearing deletes the old entries; addSubItem hands each new item to its heading, which
        // owns it from then on.
        rootItem->clearSubItems();

        auto* typesHeading = new FilterTreeHeading ("Types");
        auto* authorsHeading = new FilterTreeHeading ("Authors");
        rootItem->addSubItem (typesHeading);
        rootItem->addSubItem (authorsHeading);

        // The callbacks are looked up at each call, so the panel may install
        // them after the entries exist.
        for (const auto& type : presetManager.types)
        {
            auto* item = new FilterTreeItem (type);
            // Capturing this is sound because every item is owned, through rootItem, by this tree.
            item->onSelectionChanged = [this] (bool selected, juce::String& value) { onTypeFilterChanged (selected, value); };
            typesHeading->addSubItem (item);
        }

        for (const auto& author : presetManager.authors)
        {
            auto* item = new FilterTreeItem (author);
            item->onSelectionChanged = [this] (bool selected, juce::String& value) { onAuthorFilterChanged (selected, value); };
            authorsHeading->addSubItem (item);
        }
    }

    void FilterTree::showSelected (const PresetFilter& filter)
    {
        const auto selectIn = [] (juce::TreeViewItem* heading, const std::set<juce::String>& values)
        {
            if (heading == nullptr)
                return;

            for (int i = 0; i < heading->getNumSubItems(); ++i)
                if (auto* item = dynamic_cast<FilterTreeItem*> (heading->getSubItem (i)))
                    item->setSelected (values.count (item->value) > 0, false, juce::dontSendNotification);
        };

        // Index 0 and 1 are the headings reload adds in that order; before any reload, getSubItem
        // gives null and selectIn returns.
        selectIn (rootItem->getSubItem (0), filter.types);
        selectIn (rootItem->getSubItem (1), filter.authors);
    }

    void FilterTree::resized()
    {
        treeView.setBounds (getLocalBounds());
    }
}

#pragma once

#include "PresetFixture.h"
#include "../MessageLoop.h"
#include "presets/PresetsToolbar.h"

#include <memory>

// A preset library with the browser on it, as the editor builds it: a stand-in
// for the main window of 880 x 486 with the toolbar at its place and the two
// panels in it. Nothing is on screen; clicks and edits are simulated.
class BrowserTest : public PresetLibraryTest
{
protected:
    void TearDown() override
    {
        toolbar.reset();
        window.reset();
        manager.reset();
        PresetLibraryTest::TearDown();
    }

    // Scans the library written so far and builds the toolbar on it.
    void buildBrowser()
    {
        manager = makeManager();
        window = std::make_unique<juce::Component>();
        toolbar = std::make_unique<kestrune::PresetsToolbar> (*manager, &processor.undoManager);
        window->addAndMakeVisible (*toolbar);
        toolbar->setBounds (52, 404, 776, 24);
        window->setSize (880, 486);
        toolbar->unitsPerModification = 90;
        manager->reloadPresets();
    }

    kestrune::PresetsPanel& browser() { return toolbar->presetsPanel; }
    kestrune::ProgramPanel& programPanel() { return toolbar->programPanel; }
    kestrune::PresetsMetadataTable& table() { return toolbar->presetsPanel.metadataTable; }

    void openBrowser()
    {
        if (! browser().isVisible())
            browser().toggleVisibility();
        finishFades();
    }

    static void finishFades()
    {
        auto& animator = juce::Desktop::getInstance().getAnimator();
        while (animator.isAnimating())
            animator.cancelAllAnimations (true);
    }

    // A parameter change as the host or a knob makes it: the parameter
    // state's timer turns it into one undoable transaction.
    void change (const char* id, float newValue)
    {
        auto* parameter = processor.parameters.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (newValue));
        processor.parameters.copyState();
        processor.undoManager.beginNewTransaction();
    }

    // Double-clicks a cell, types the text and presses Return.
    void editCell (int row, int columnId, const juce::String& text)
    {
        auto& t = table();
        t.cellDoubleClicked (row, columnId, doubleClickOn (t));
        auto* textEditor = t.editor.getCurrentTextEditor();
        ASSERT_NE (textEditor, nullptr);
        textEditor->setText (text, false);
        t.editor.textEditorReturnKeyPressed (*textEditor);
    }

    static juce::MouseEvent doubleClickOn (juce::Component& component)
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {},
                                 juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                                 &component, &component, now, {}, now, 2, false);
    }

    // The filter tree's entry for a type or author.
    kestrune::FilterTreeItem* treeItem (const juce::String& value)
    {
        auto& tree = *browser().filterTree.rootItem;
        for (int h = 0; h < tree.getNumSubItems(); ++h)
            for (int i = 0; i < tree.getSubItem (h)->getNumSubItems(); ++i)
                if (auto* item = dynamic_cast<kestrune::FilterTreeItem*> (tree.getSubItem (h)->getSubItem (i)); item->value == value)
                    return item;
        return nullptr;
    }

    int rowOf (const juce::String& name)
    {
        const auto& rows = table().rows;
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i]->name == name)
                return static_cast<int> (i);
        return -1;
    }

    std::unique_ptr<kestrune::PresetManager> manager;
    std::unique_ptr<juce::Component> window;
    std::unique_ptr<kestrune::PresetsToolbar> toolbar;
};

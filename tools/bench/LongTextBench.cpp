#include "BenchRegistry.h"

#include "editor/LumiskAudioProcessorEditor.h"
#include "presets/PresetFiles.h"
#include "tests/PropertySearch.h"
#include "tools/StoredEditorWidth.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

// A host answers for X errors; without a handler, requests that a bare
// display (no window manager) refuses would end the process. (XDisplayErrors.cpp)
void ignoreXErrors();

namespace
{
    double nowMs() { return juce::Time::getMillisecondCounterHiRes(); }

    // count distinct characters from first on, each once.
    juce::String distinctCharacters (juce::juce_wchar first, int count)
    {
        juce::String text;
        text.preallocateBytes ((size_t) count * 4);
        for (int i = 0; i < count; ++i)
            text += juce::String::charToString (first + (juce::juce_wchar) i);
        return text;
    }

    // Characters no font has: planes 5 and up hold no assigned character.
    constexpr juce::juce_wchar unassigned = 0x50000;
    constexpr juce::juce_wchar cjk = 0x4e00;

    // The drawing of one view, each time with a width not drawn before: the
    // framework keeps laid-out texts by text, font and area, and a user who
    // resizes the editor or a column meets the uncached cost every time.
    struct View
    {
        const char* what;
        std::function<void (int)> draw;
    };

    void time (const View& view)
    {
        std::vector<double> runs;
        for (int run = 0; run < 5; ++run)
        {
            const auto start = nowMs();
            view.draw (run);
            runs.push_back (nowMs() - start);
        }

        const auto first = runs.front();
        std::sort (runs.begin(), runs.end());
        std::printf ("  %-34s first %8.1f ms, median %8.1f, worst %8.1f (goal: at most 50 ms)\n",
                     view.what, first, runs[runs.size() / 2], runs.back());
        std::fflush (stdout);
    }

    void finishFades()
    {
        auto& animator = juce::Desktop::getInstance().getAnimator();
        while (animator.isAnimating())
            animator.cancelAllAnimations (true);
    }

    juce::MouseEvent doubleClickOn (juce::Component& component)
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {},
                                 juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                                 &component, &component, now, {}, now, 2, false);
    }

    // Every view of the editor that shows a preset's name, type, author or
    // notes, drawn with the preset loaded.
    void drawEveryView (BrisfoldAudioProcessor& processor, const kestrune::PresetInfo& info)
    {
        auto& manager = processor.presetManager;
        const auto file = manager.presetFolder.getChildFile ("long.xml");

        // Written as a text editor would write it, the characters as UTF-8,
        // not as the character references the product writes (up to 9 bytes
        // each), so the file holds as many characters as the guard allows.
        const auto placeholder = [] (const char* field) { return juce::String ("@@") + field + "@@"; };
        const kestrune::PresetInfo placeholders { placeholder ("name"), placeholder ("author"), placeholder ("type"), placeholder ("notes") };
        const auto document = kestrune::PresetManager::createPresetTree (processor.parameters.copyState(), placeholders).createXml();
        file.replaceWithText (document->toString()
                                  .replace (placeholders.name, info.name)
                                  .replace (placeholders.author, info.author)
                                  .replace (placeholders.type, info.type)
                                  .replace (placeholders.notes, info.notes),
                              false, false, "\n");
        std::printf ("  preset file of %lld bytes (size guard %lld)\n",
                     (long long) file.getSize(), (long long) kestrune::PresetFiles::maxFileSize);
        if (file.getSize() > kestrune::PresetFiles::maxFileSize)
            std::printf ("  THE FILE IS OVER THE GUARD: the library leaves it out\n");

        storeEditorWidth (processor.dataFolderPath, 880);
        auto editor = std::make_unique<LumiskAudioProcessorEditor> (processor);
        auto& toolbar = editor->mainWindow->toolbar;

        bool loaded = false;
        for (const auto& preset : manager.presets)
        {
            if (preset->file == file && preset->name == info.name)
            {
                manager.loadPreset (preset.get());
                loaded = true;
            }
        }

        if (! loaded)
            std::printf ("  THE PRESET WAS NOT READ AS WRITTEN\n");

        const auto snapshot = [] (juce::Component& c) { c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f); };

        time ({ "toolbar name button", [&] (int run) {
            toolbar.nameButton.setSize (toolbar.nameButton.getWidth() - 1, toolbar.nameButton.getHeight());
            snapshot (toolbar.nameButton);
            (void) run;
        } });

        auto& programPanel = toolbar.programPanel;
        programPanel.toggleVisibility();
        finishFades();
        time ({ "program panel, its four fields", [&] (int) {
            programPanel.setSize (programPanel.getWidth() - 1, programPanel.getHeight());
            snapshot (programPanel);
        } });

        time ({ "program panel, notes being edited", [&] (int) {
            if (auto* label = labelOfTextProperty (programPanel.propertyPanel, "Notes"))
            {
                label->showEditor();
                if (auto* textEditor = label->getCurrentTextEditor())
                    snapshot (*textEditor);
                label->hideEditor (true);
            }
        } });
        programPanel.toggleVisibility();
        finishFades();

        auto& browser = toolbar.presetsPanel;
        browser.toggleVisibility();
        finishFades();
        // The tree view builds its rows from the message loop.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        auto& table = browser.metadataTable;

        time ({ "browser table", [&] (int) {
            table.setSize (table.getWidth() - 1, table.getHeight());
            snapshot (table);
        } });

        time ({ "filter tree", [&] (int) {
            browser.filterTree.setSize (browser.filterTree.getWidth() - 1, browser.filterTree.getHeight());
            snapshot (browser.filterTree);
        } });

        int row = 0;
        for (size_t i = 0; i < table.rows.size(); ++i)
            if (table.rows[i]->file == file)
                row = (int) i;

        for (const auto& [column, what] : { std::pair { 1, "table, name being edited" }, std::pair { 4, "table, notes being edited" } })
        {
            time ({ what, [&, column = column] (int) {
                table.cellDoubleClicked (row, column, doubleClickOn (table));
                if (auto* textEditor = table.editor.getCurrentTextEditor())
                    snapshot (*textEditor);
                table.editor.hideEditor (true);
            } });
        }

        // The framework's cache knows a laid-out text in the component's own
        // coordinates, so the editor drawn at other sizes lays out nothing anew.
        time ({ "whole editor at other sizes", [&] (int run) {
            const auto width = 900 + 20 * run;
            editor->setSize (width, (int) (width * 0.55227274));
            snapshot (*editor);
        } });

        editor.reset();
        file.deleteFile();
    }

    const Bench longTexts ("long-texts", [] {
        ignoreXErrors();
        auto processor = std::make_unique<BrisfoldAudioProcessor>();

        std::printf ("a preset whose texts hold 20,000 distinct characters each, CJK and unassigned:\n");
        drawEveryView (*processor, { distinctCharacters (cjk, 20000),
                                     distinctCharacters (unassigned, 20000),
                                     distinctCharacters (cjk + 1000, 20000),
                                     distinctCharacters (cjk, 10000) + distinctCharacters (unassigned + 30000, 10000) });
    });

    const Bench longTextsAtTheGuard ("long-texts-max", [] {
        ignoreXErrors();
        auto processor = std::make_unique<BrisfoldAudioProcessor>();

        // As much text as the size guard lets a file hold: 4 bytes a character.
        std::printf ("a preset of 220,000 distinct unassigned characters in its notes and 20,000 CJK in its name:\n");
        drawEveryView (*processor, { distinctCharacters (cjk, 20000), "Ann", "Keys",
                                     distinctCharacters (unassigned + 100000, 220000) });
    });
}

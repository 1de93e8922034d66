// A preset's name, type, author and notes may hold tens of thousands of
// characters (a file within the size guard holds up to a megabyte of them).
// Each view lays out only what its room can show, and an editor only the
// start of such a text: the rest follows whatever the user makes of the
// start, so an edit never loses text the user did not remove.

#include "../PropertySearch.h"
#include "BrowserFixture.h"
#include "EditorFixture.h"
#include "LookAndFeelTestSupport.h"
#include "lookandfeel/FallbackTypeface.h"
#include "lookandfeel/SystemFonts.h"
#include "lookandfeel/TextCut.h"

#include <VelmoraBinaryData.h>

#include <functional>

namespace
{
    juce::String distinctCharacters (juce::juce_wchar first, int count)
    {
        std::vector<juce::juce_wchar> characters;
        for (int i = 0; i < count; ++i)
            characters.push_back (first + (juce::juce_wchar) i);
        characters.push_back (0);
        return juce::String (juce::CharPointer_UTF32 (characters.data()));
    }

    constexpr juce::juce_wchar cjk = 0x4e00;
    constexpr juce::juce_wchar unassigned = 0x50000;   // planes 5 to 13 hold no character

    // Each test's texts start differently: the framework keeps laid-out
    // texts by text, font and room, and a text laid out by an earlier test
    // would not be laid out again.
    juce::String freshStart()
    {
        static int round = 0;
        return juce::String (++round) + " ";
    }

    juce::Typeface::Ptr editorTypeface()
    {
        return kestrune::FallbackTypeface::create (VelmoraBinaryData::velmora_font_ttf,
                                                   (size_t) VelmoraBinaryData::velmora_font_ttfSize);
    }

    // The editor's typeface, noting the longest text handed to it for layout.
    class CountingTypeface : public juce::Typeface
    {
    public:
        explicit CountingTypeface (juce::Typeface::Ptr typefaceToCount)
            : juce::Typeface (typefaceToCount->getName(), typefaceToCount->getStyle()),
              counted (std::move (typefaceToCount))
        {
        }

        float getAscent() const override                 { return counted->getAscent(); }
        float getDescent() const override                { return counted->getDescent(); }
        float getHeightToPointsFactor() const override   { return counted->getHeightToPointsFactor(); }

        float getStringWidth (const juce::String& text) override
        {
            note (text);
            return counted->getStringWidth (text);
        }

        void getGlyphPositions (const juce::String& text, juce::Array<int>& glyphs, juce::Array<float>& xOffsets) override
        {
            note (text);
            counted->getGlyphPositions (text, glyphs, xOffsets);
        }

        bool getOutlineForGlyph (int glyph, juce::Path& path) override
        {
            return counted->getOutlineForGlyph (glyph, path);
        }

        juce::EdgeTable* getEdgeTableForGlyph (int glyph, const juce::AffineTransform& transform, float height) override
        {
            return counted->getEdgeTableForGlyph (glyph, transform, height);
        }

        void restart()  { layouts = 0; longest = 0; }

        int layouts = 0;
        int longest = 0;

    private:
        void note (const juce::String& text)
        {
            ++layouts;
            longest = juce::jmax (longest, text.length());
        }

        juce::Typeface::Ptr counted;
    };

    // Long texts are compared by where they first differ, not printed.
    testing::AssertionResult sameText (const juce::String& actual, const juce::String& expected)
    {
        if (actual == expected)
            return testing::AssertionSuccess();

        int same = 0;
        while (same < actual.length() && same < expected.length() && actual[same] == expected[same])
            ++same;

        return testing::AssertionFailure() << actual.length() << " characters where " << expected.length()
                                           << " were expected, the first " << same << " as expected";
    }

    juce::Label* labelOf (juce::Component& parent, const juce::String& propertyName)
    {
        return labelOfTextProperty (parent, propertyName);
    }

    // Return in the label's editor (leaving the field does the same).
    void pressReturn (juce::Label& label)
    {
        auto* textEditor = label.getCurrentTextEditor();
        ASSERT_NE (textEditor, nullptr);
        textEditor->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        // The editor tells the label from the message loop.
        messageloop::runPending();
    }
}

// The browser drawn as the editor draws it: its look-and-feel and typeface
// are the process's defaults.
class LongTextTest : public BrowserTest
{
protected:
    void SetUp() override
    {
        BrowserTest::SetUp();
        counting = new CountingTypeface (editorTypeface());
        style.setDefaultSansSerifTypeface (counting);
        juce::LookAndFeel::setDefaultLookAndFeel (&style);
    }

    void TearDown() override
    {
        BrowserTest::TearDown();
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        // Fonts drawn later find their typeface afresh, not this one.
        juce::Typeface::clearTypefaceCache();
    }

    // A preset whose every text is long: 20,000 distinct CJK characters, or
    // characters no font has.
    kestrune::PresetInfo longInfo()
    {
        const auto start = freshStart();
        return { start + distinctCharacters (cjk, 20000),
                 start + distinctCharacters (unassigned, 20000),
                 start + distinctCharacters (cjk + 1000, 20000),
                 start + distinctCharacters (cjk + 2000, 10000) + distinctCharacters (unassigned + 30000, 10000) };
    }

    const kestrune::Preset& presetNamed (const juce::String& name)
    {
        for (const auto& preset : manager->presets)
            if (preset->name == name)
                return *preset;

        ADD_FAILURE() << "no preset named " << name.substring (0, 20);
        return *manager->presets.front();
    }

    kestrune::CorvexLookAndFeel_V1 style;
    juce::ReferenceCountedObjectPtr<CountingTypeface> counting;
};

TEST_F (LongTextTest, EveryViewLaysOutOnlyWhatItsRoomCanShow)
{
    const auto info = longInfo();
    writePreset (user, "long.xml", info);
    buildBrowser();
    manager->loadPreset (&presetNamed (info.name));
    openBrowser();

    const auto row = rowOf (info.name);
    ASSERT_GE (row, 0);
    const auto cell = [this, row] (int column)
    {
        return [this, row, column]
        {
            const auto width = table().listBox.getHeader().getColumnWidth (column);
            lnftest::render (width, 16, [&] (juce::Graphics& g) { table().paintCell (g, row, column, width, 16, false); });
        };
    };
    const auto entry = [this] (const juce::String& value)
    {
        return [this, value]
        {
            auto* item = treeItem (value);
            ASSERT_NE (item, nullptr);
            const auto width = browser().filterTree.getWidth();
            lnftest::render (width, 13, [&] (juce::Graphics& g) { item->paintItem (g, width, 13); });
        };
    };
    const auto cellEditor = [this, row] (int column)
    {
        return [this, row, column]
        {
            table().cellDoubleClicked (row, column, doubleClickOn (table()));
            auto* textEditor = table().editor.getCurrentTextEditor();
            ASSERT_NE (textEditor, nullptr);
            editortest::snapshot (*textEditor);
            table().editor.hideEditor (true);
        };
    };
    const auto fieldEditor = [this] (const juce::String& propertyName)
    {
        return [this, propertyName]
        {
            auto* label = labelOf (programPanel().propertyPanel, propertyName);
            ASSERT_NE (label, nullptr);
            label->showEditor();
            auto* textEditor = label->getCurrentTextEditor();
            ASSERT_NE (textEditor, nullptr);
            editortest::snapshot (*textEditor);
            label->hideEditor (true);
        };
    };
    const auto programPanelFields = [this]
    {
        if (! programPanel().isVisible())
            programPanel().toggleVisibility();
        finishFades();
        editortest::snapshot (programPanel());
    };

    struct View { const char* what; std::function<void()> draw; };
    const View views[] = {
        { "name cell", cell (1) },
        { "type cell", cell (2) },
        { "author cell", cell (3) },
        { "notes cell", cell (4) },
        { "type entry of the filter tree", entry (info.type) },
        { "author entry of the filter tree", entry (info.author) },
        { "toolbar's name button", [this] { editortest::snapshot (toolbar->nameButton); } },
        { "name cell being edited", cellEditor (1) },
        { "notes cell being edited", cellEditor (4) },
        { "program panel's fields", programPanelFields },
        { "program panel's name being edited", fieldEditor ("Name") },
        { "program panel's notes being edited", fieldEditor ("Notes") },
    };

    // The widest room here, at the narrowest character, holds under a
    // thousand characters, and an editor the first editableCharacters: far
    // fewer than the 20,000 of each text.
    const int bound = 2 * kestrune::TextCut::editableCharacters;

    for (const auto& view : views)
    {
        SCOPED_TRACE (view.what);
        counting->restart();
        view.draw();
        EXPECT_GT (counting->layouts, 0) << "nothing was laid out";
        EXPECT_LE (counting->longest, bound);
    }
}

// What is cut away is what the room could not show: the framework's own
// ellipsis ends the line at the same place as for the whole text. Only a
// text whose characters take (almost) no room shows more of itself than
// its cut, and the cut's own "..." says so.
TEST (TextCut, ACutTextDrawsAsTheWholeTextWouldAndEndsVisiblyCut)
{
    const juce::Font font (14.0f);
    const juce::String ordinary (juce::CharPointer_UTF8 ("Warm Bass \xce\xa9 "));
    juce::String longText;
    for (int i = 0; i < 2000; ++i)
        longText << ordinary;

    const auto line = [&font] (const juce::String& text, int width)
    {
        return lnftest::render (width, 16, [&] (juce::Graphics& g)
        {
            g.setFont (font);
            g.setColour (juce::Colours::white);
            g.drawText (text, 2, 0, width - 4, 16, juce::Justification::centredLeft, true);
        });
    };
    const auto fitted = [&font] (const juce::String& text, int width, int lines)
    {
        return lnftest::render (width, 16 * lines, [&] (juce::Graphics& g)
        {
            g.setFont (font);
            g.setColour (juce::Colours::white);
            g.drawFittedText (text, 1, 0, width - 2, 16 * lines, juce::Justification::centred, lines, 0.0f);
        });
    };

    for (const auto width : { 20, 150, 400, 1500 })
    {
        SCOPED_TRACE (width);
        const auto cutLine = kestrune::TextCut::forLine (longText, font, (float) (width - 4));
        EXPECT_LT (cutLine.length(), longText.length());
        EXPECT_TRUE (lnftest::imagesEqual (line (cutLine, width), line (longText, width)));

        for (const auto lines : { 1, 3 })
        {
            const auto cutFitted = kestrune::TextCut::forFittedText ("   " + longText, font, (float) (width - 2), lines, 0.0f);
            EXPECT_LT (cutFitted.length(), longText.length());
            EXPECT_TRUE (lnftest::imagesEqual (fitted (cutFitted, width, lines), fitted ("   " + longText, width, lines)));
        }
    }

    // Short texts are never touched.
    EXPECT_EQ (kestrune::TextCut::forLine ("Bass", font, 1.0f), "Bass");
    EXPECT_EQ (kestrune::TextCut::forFittedText (ordinary, font, 0.0f, 1, 0.0f), ordinary);
    const auto editableWhole = longText.substring (0, kestrune::TextCut::editableCharacters);
    EXPECT_EQ (kestrune::TextCut::forEditing (editableWhole).start, editableWhole);
    EXPECT_TRUE (kestrune::TextCut::forEditing (editableWhole).rest.isEmpty());

    // Characters that take no room: the cut ends with its own "...".
    const auto zeroWidth = juce::String::repeatedString (juce::String::charToString (0x200b), 20000);
    const auto cut = kestrune::TextCut::forLine (zeroWidth, font, 100.0f);
    EXPECT_LT (cut.length(), 1000);
    EXPECT_TRUE (cut.endsWith ("..."));

    // An editor's part of a long text has nothing added.
    EXPECT_EQ (kestrune::TextCut::forEditing (zeroWidth).start, zeroWidth.substring (0, kestrune::TextCut::editableCharacters));
}

// An editor's part of a text ends between characters as a reader sees them:
// a letter keeps its marks, a joined emoji its parts, a flag both its
// letters, a Hangul syllable its jamo. Nothing is lost: the rest is what
// follows the part.
TEST (TextCut, AnEditorsPartEndsBetweenWholeCharacters)
{
    const auto limit = kestrune::TextCut::editableCharacters;
    const auto utf8 = [] (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); };

    struct Case { const char* what; juce::String character; int lettersBefore; int heldOfCharacter; };
    const Case cases[] = {
        // A character of several code points across the limit goes whole
        // to the rest.
        { "combining accent", utf8 ("e\xcc\x81"), limit - 1, 0 },
        { "two stacked marks", utf8 ("a\xcc\x88\xcc\xb1"), limit - 2, 0 },
        { "enclosing mark", utf8 ("1\xe2\x83\xa3"), limit - 1, 0 },
        { "spacing mark (Devanagari)", utf8 ("\xe0\xa4\x95\xe0\xa4\xbe"), limit - 1, 0 },
        { "variation selector", utf8 ("\xe2\x9d\xa4\xef\xb8\x8f"), limit - 1, 0 },
        { "ideographic variation selector", utf8 ("\xe8\x91\x9b\xf3\xa0\x84\x80"), limit - 1, 0 },
        { "skin tone", utf8 ("\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd"), limit - 1, 0 },
        { "joined emoji", utf8 ("\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x92\xbb"), limit - 2, 0 },
        { "flag", utf8 ("\xf0\x9f\x87\xab\xf0\x9f\x87\xb7"), limit - 1, 0 },
        { "Hangul jamo", utf8 ("\xe1\x84\x92\xe1\x85\xa1\xe1\x86\xab"), limit - 1, 0 },
        { "Thai vowel after its consonant", utf8 ("\xe0\xb8\x81\xe0\xb8\xb3"), limit - 1, 0 },
        { "mark new in Unicode 15 (Kannada)", utf8 ("\xe0\xb2\x95\xe0\xb3\xb3"), limit - 1, 0 },
        { "CR LF", "\r\n", limit - 1, 0 },
        // A boundary right at the limit is kept: the next flag starts there.
        { "two flags", utf8 ("\xf0\x9f\x87\xab\xf0\x9f\x87\xb7\xf0\x9f\x87\xa9\xf0\x9f\x87\xaa"), limit - 2, 2 },
        { "plain letters", "xy", limit - 1, 1 },
        // No reader's character is a thousand marks long: cut at the limit.
        { "a letter with 2000 marks", "o" + juce::String::repeatedString (utf8 ("\xcc\x81"), 2000), 0, limit },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto before = juce::String::repeatedString ("a", c.lettersBefore);
        const auto text = before + c.character + juce::String::repeatedString ("z", 50);
        const auto editable = kestrune::TextCut::forEditing (text);

        EXPECT_EQ (editable.start, before + c.character.substring (0, c.heldOfCharacter));
        EXPECT_EQ (editable.start + editable.rest, text);
    }

    // The cut of a drawn text ends between whole characters too.
    const auto accented = juce::String::repeatedString (utf8 ("e\xcc\x81"), 3000);
    for (const auto width : { 199.0f, 200.0f })
        EXPECT_TRUE (kestrune::TextCut::forLine (accented, juce::Font (14.0f), width).endsWith (utf8 ("e\xcc\x81...")));
}

TEST_F (LongTextTest, EditorsGivenTheStartOfATextStoreNothingUnlessItWasChanged)
{
    // A blank where the editor's part ends: trimming it would change the
    // part, which must still not count as an edit.
    const auto start = freshStart();
    const auto notes = start + distinctCharacters (cjk, kestrune::TextCut::editableCharacters - 1 - start.length())
                       + " " + distinctCharacters (cjk + 5000, 5000);
    ASSERT_EQ (notes[kestrune::TextCut::editableCharacters - 1], ' ');

    const kestrune::PresetInfo info { start + distinctCharacters (cjk + 20000, 3000), "Ann", "Keys", notes };
    const auto file = writePreset (user, "long.xml", info);
    buildBrowser();
    manager->loadPreset (&presetNamed (info.name));
    openBrowser();
    const auto row = rowOf (info.name);

    // The table: opening a long cell and leaving it (Return, or a click
    // elsewhere, which the label takes as Return) stores nothing; Escape
    // neither.
    for (const auto column : { 1, 4 })
    {
        SCOPED_TRACE (column);
        table().cellDoubleClicked (row, column, doubleClickOn (table()));
        EXPECT_EQ (table().editor.getCurrentTextEditor()->getText().length(), kestrune::TextCut::editableCharacters);
        pressReturn (table().editor);
        EXPECT_FALSE (table().editor.isBeingEdited());
        EXPECT_TRUE (table().pendingEdits.empty());
        EXPECT_FALSE (browser().saveChangesButton.isEnabled());
    }

    // An edit stores what the user made of the field, and the rest after it.
    editCell (row, 4, "short notes");
    const auto rest = notes.substring (kestrune::TextCut::editableCharacters);
    EXPECT_EQ (table().pendingEdits[file].notes, "short notes" + rest);
    table().pendingEdits.clear();

    // The program panel: its fields hold the start of the texts, its values
    // the whole; opening and leaving the fields changes neither, and
    // "update" writes the whole texts.
    browser().toggleVisibility();
    change ("timbre", 0.7f);
    programPanel().toggleVisibility();
    finishFades();

    for (const auto* field : { "Name", "Notes" })
    {
        SCOPED_TRACE (field);
        auto* label = labelOf (programPanel().propertyPanel, field);
        ASSERT_NE (label, nullptr);
        EXPECT_EQ (label->getText().length(), kestrune::TextCut::editableCharacters);
        label->showEditor();
        pressReturn (*label);
        EXPECT_FALSE (label->isBeingEdited());
    }

    EXPECT_EQ (programPanel().nameValue.toString(), info.name);
    EXPECT_EQ (programPanel().notesValue.toString(), info.notes);
    ASSERT_TRUE (programPanel().updateButton.isEnabled());
    programPanel().updateButton.triggerClick();
    messageloop::runPending();

    const auto saved = kestrune::PresetManager::readPresetInfo (*juce::XmlDocument::parse (file));
    EXPECT_EQ (saved.name, info.name);
    EXPECT_EQ (saved.notes, info.notes);

    // A changed field gives the value the field's text and the rest.
    auto* notesLabel = labelOf (programPanel().propertyPanel, "Notes");
    notesLabel->showEditor();
    notesLabel->getCurrentTextEditor()->setText ("new notes", false);
    pressReturn (*notesLabel);
    EXPECT_EQ (programPanel().notesValue.toString(), "new notes" + rest);
    EXPECT_EQ (programPanel().getEditedInfo().notes, "new notes" + rest);
}

// A long text edited in place keeps what its editor did not hold: the user
// edits the start, and the rest follows it unchanged. The editor's part
// ends between whole characters, never between a letter and its accent.
TEST_F (LongTextTest, AnEditOfALongTextKeepsWhatTheEditorDidNotHold)
{
    // 6000 characters, the letter at the editor's limit carrying an accent.
    const auto cut = kestrune::TextCut::editableCharacters;
    const juce::String accent (juce::CharPointer_UTF8 ("e\xcc\x81"));
    juce::String notes ("Frist notes ");
    notes << juce::String::repeatedString ("a", cut - 1 - notes.length()) << accent;
    while (notes.length() < 6000)
        notes << "warm pad with a slow attack, ";
    ASSERT_EQ (notes.substring (cut - 1, cut + 1), accent);

    const kestrune::PresetInfo info { "Long notes", "Ann", "Keys", notes };
    const auto file = writePreset (user, "long.xml", info);
    buildBrowser();
    manager->loadPreset (&presetNamed (info.name));
    openBrowser();

    const auto savedNotes = [&file]
    {
        return kestrune::PresetManager::readPresetInfo (*juce::XmlDocument::parse (file)).notes;
    };

    // The table: the first word fixed in the cell, then "save changes".
    table().cellDoubleClicked (rowOf (info.name), 4, doubleClickOn (table()));
    auto* cell = table().editor.getCurrentTextEditor();
    ASSERT_NE (cell, nullptr);
    EXPECT_TRUE (sameText (cell->getText(), notes.substring (0, cut - 1))) << "the accent was parted from its letter";
    cell->setHighlightedRegion ({ 0, 5 });
    cell->insertTextAtCaret ("First");
    pressReturn (table().editor);
    browser().saveChangesButton.triggerClick();
    messageloop::runPending();

    const auto fixed = "First" + notes.substring (5);
    EXPECT_TRUE (sameText (savedNotes(), fixed));

    // The program panel: the Notes field holds far more than the 200
    // characters typing may fill, yet a character deleted and one typed
    // near its start change only that, and "update" writes the rest too.
    browser().toggleVisibility();
    manager->loadPreset (&presetNamed (info.name));
    programPanel().toggleVisibility();
    finishFades();
    // The fields take the values from the message loop.
    messageloop::runPending();

    auto* notesLabel = labelOf (programPanel().propertyPanel, "Notes");
    ASSERT_NE (notesLabel, nullptr);
    notesLabel->showEditor();
    auto* field = notesLabel->getCurrentTextEditor();
    ASSERT_NE (field, nullptr);
    field->setCaretPosition (3);
    field->keyPressed (juce::KeyPress (juce::KeyPress::deleteKey));
    field->insertTextAtCaret ("S");
    pressReturn (*notesLabel);

    const auto retyped = fixed.replaceSection (3, 1, "S");
    EXPECT_TRUE (sameText (programPanel().notesValue.toString(), retyped));
    ASSERT_TRUE (programPanel().updateButton.isEnabled());
    programPanel().updateButton.triggerClick();
    messageloop::runPending();
    EXPECT_TRUE (sameText (savedNotes(), retyped));

    // A field holding a text within its limit still stops typing there.
    auto* authorLabel = labelOf (programPanel().propertyPanel, "Author");
    ASSERT_NE (authorLabel, nullptr);
    authorLabel->showEditor();
    authorLabel->getCurrentTextEditor()->insertTextAtCaret (juce::String::repeatedString ("b", 60));
    EXPECT_EQ (authorLabel->getCurrentTextEditor()->getText().length(), 40);
    authorLabel->hideEditor (true);
}

// Characters no font has are drawn as the embedded font's box, the same
// glyph for all: the framework keeps every glyph it was asked for and looks
// each up among all it keeps, so thousands of distinct ones would slow every
// text drawn after them.
TEST (TextInEveryScript, CharactersNoFontHasAreOneGlyph)
{
    auto typeface = editorTypeface();
    ASSERT_NE (dynamic_cast<kestrune::FallbackTypeface*> (typeface.get()), nullptr);
    const auto text = distinctCharacters (unassigned, 3) + "A" + distinctCharacters (unassigned + 7, 2);

    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    typeface->getGlyphPositions (text, glyphs, offsets);
    ASSERT_EQ (glyphs.size(), 6);

    EXPECT_EQ (glyphs[3], (int) 'A');
    for (const auto i : { 1, 2, 4, 5 })
        EXPECT_EQ (glyphs[i], glyphs[0]);

    // Drawn as the box, each as wide as before.
    juce::Path box, alone;
    typeface->getOutlineForGlyph (glyphs[0], box);
    auto embedded = juce::Typeface::createSystemTypefaceFor (VelmoraBinaryData::velmora_font_ttf,
                                                             (size_t) VelmoraBinaryData::velmora_font_ttfSize);
    embedded->getOutlineForGlyph ((int) unassigned, alone);
    EXPECT_FALSE (box.isEmpty());
    EXPECT_TRUE (box == alone);
    EXPECT_FLOAT_EQ (offsets[1] - offsets[0], embedded->getStringWidth (juce::String::charToString (unassigned)));
}

// The system's fonts are searched once for each character, also for one no
// font has.
TEST (TextInEveryScript, EachCharacterIsLookedForOnce)
{
    auto& fonts = *kestrune::SystemFonts::getInstance();
    const auto before = fonts.charactersSearched();

    const juce::juce_wchar characters[] = { 0x5f00, unassigned + 90000 };

    for (int round = 0; round < 3; ++round)
        for (const auto character : characters)
            fonts.fontFor (character);

    EXPECT_EQ (fonts.charactersSearched() - before, 2);
    EXPECT_LT (fonts.fontFor (characters[1]), 0);
}

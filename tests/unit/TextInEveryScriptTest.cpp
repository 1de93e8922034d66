// Names, types, authors and notes in scripts the embedded font lacks
// (Japanese, Hebrew ...) are drawn with a system font that has them; texts
// the embedded font covers are drawn by it alone, exactly as before.
//
// The system fonts come from Debian packages the test set-up installs:
// fonts-wqy-microhei (Japanese) and fonts-dejavu-core (Hebrew). Cases whose
// font is missing are skipped and say which package to install.

#include "BrowserFixture.h"
#include "EditorFixture.h"
#include "LookAndFeelTestSupport.h"
#include "lookandfeel/FallbackTypeface.h"
#include "lookandfeel/SystemFonts.h"

#include <VelmoraBinaryData.h>

#include <functional>

namespace
{
    juce::Typeface::Ptr embeddedFontAlone()
    {
        return juce::Typeface::createSystemTypefaceFor (VelmoraBinaryData::velmora_font_ttf,
                                                        (size_t) VelmoraBinaryData::velmora_font_ttfSize);
    }

    juce::Typeface::Ptr editorTypeface()
    {
        return kestrune::FallbackTypeface::create (VelmoraBinaryData::velmora_font_ttf,
                                                   (size_t) VelmoraBinaryData::velmora_font_ttfSize);
    }

    juce::Path outlineOf (juce::Typeface& typeface, int glyph)
    {
        juce::Path path;
        typeface.getOutlineForGlyph (glyph, path);
        return path;
    }

    struct Layout
    {
        juce::Array<int> glyphs;
        juce::Array<float> offsets;
    };

    Layout layoutOf (juce::Typeface& typeface, const juce::String& text)
    {
        Layout layout;
        typeface.getGlyphPositions (text, layout.glyphs, layout.offsets);
        return layout;
    }

    // Whether the embedded font has a glyph of its own for the character.
    bool embeddedFontHas (juce_wchar character)
    {
        static const auto covered = kestrune::charactersCoveredBy (VelmoraBinaryData::velmora_font_ttf,
                                                                   (size_t) VelmoraBinaryData::velmora_font_ttfSize);
        return (size_t) character < covered.size() && covered[(size_t) character];
    }

    // The reason to skip a case, or empty when the system has a font for
    // every character of the text.
    juce::String missingFontFor (const juce::String& text, const char* package)
    {
        for (auto t = text.getCharPointer(); ! t.isEmpty();)
            if (const auto c = t.getAndAdvance(); ! embeddedFontHas (c) && kestrune::SystemFonts::getInstance()->fontFor (c) < 0)
                return "no system font has U+" + juce::String::toHexString ((int) c).toUpperCase()
                       + "; install the Debian package " + package;
        return {};
    }
}

TEST (TextInEveryScript, TextsTheEmbeddedFontCoversKeepItsGlyphsAndPlaces)
{
    auto plain = embeddedFontAlone();
    auto editor = editorTypeface();
    ASSERT_NE (dynamic_cast<kestrune::FallbackTypeface*> (editor.get()), nullptr);

    const juce::String texts[] = {
        "Bass Pad",
        "mods 12",
        juce::CharPointer_UTF8 ("\xc2\xab None \xc2\xbb"),
        juce::CharPointer_UTF8 ("\xce\xa9\xce\xbc\xce\xad\xce\xb3\xce\xb1 \xd0\x9a\xd0\xb8\xd1\x80 \xc3\x9cml"),  // Greek, Cyrillic, umlaut
        "two\nlines",
    };

    for (const auto& text : texts)
    {
        SCOPED_TRACE (text);
        const auto expected = layoutOf (*plain, text);
        const auto actual = layoutOf (*editor, text);
        EXPECT_EQ (actual.glyphs, expected.glyphs);
        EXPECT_EQ (actual.offsets, expected.offsets);
        EXPECT_EQ (editor->getStringWidth (text), plain->getStringWidth (text));

        for (auto glyph : expected.glyphs)
            EXPECT_TRUE (outlineOf (*editor, glyph) == outlineOf (*plain, glyph)) << "glyph " << glyph;
    }

    EXPECT_EQ (editor->getAscent(), plain->getAscent());
    EXPECT_EQ (editor->getDescent(), plain->getDescent());
    EXPECT_EQ (editor->getName(), plain->getName());
}

TEST (TextInEveryScript, CharactersTheEmbeddedFontLacksComeFromASystemFontThatHasThem)
{
    struct Case { const char* utf8; const char* package; };
    const Case cases[] = {
        { "\xe3\x83\x99\xe3\x83\xbc\xe3\x82\xb9", "fonts-wqy-microhei" },             // Japanese
        { "\xd7\x91\xd7\xa1 \xd7\xa2\xd7\x9e\xd7\x95\xd7\xa7", "fonts-dejavu-core" },   // Hebrew
        { "Bass \xe3\x83\x99\xe3\x83\xbc\xe3\x82\xb9 2", "fonts-wqy-microhei" },       // mixed with Latin
    };

    auto plain = embeddedFontAlone();
    auto editor = editorTypeface();
    ASSERT_NE (dynamic_cast<kestrune::FallbackTypeface*> (editor.get()), nullptr);

    for (const auto& c : cases)
    {
        const juce::String text (juce::CharPointer_UTF8 (c.utf8));
        SCOPED_TRACE (text);

        if (const auto reason = missingFontFor (text, c.package); reason.isNotEmpty())
        {
            std::cout << "[  SKIPPED ] " << reason << std::endl;
            continue;
        }

        const auto layout = layoutOf (*editor, text);
        ASSERT_EQ (layout.glyphs.size(), text.length());
        EXPECT_GT (layout.offsets.getLast(), 0.0f);
        EXPECT_EQ (editor->getStringWidth (text), layout.offsets.getLast());

        int i = 0;
        for (auto t = text.getCharPointer(); ! t.isEmpty(); ++i)
        {
            const auto character = t.getAndAdvance();
            const auto glyph = layout.glyphs[i];
            EXPECT_GE (layout.offsets[i + 1], layout.offsets[i]);

            if (embeddedFontHas (character))
            {
                // Latin letters beside a foreign word stay the embedded font's.
                EXPECT_EQ (glyph, (int) character);
                EXPECT_TRUE (outlineOf (*editor, glyph) == outlineOf (*plain, (int) character));
                continue;
            }

            // The embedded font alone draws its missing-glyph box here; the
            // editor's typeface draws the system font's glyph for the character.
            const auto systemFont = kestrune::SystemFonts::getInstance()->font (
                kestrune::SystemFonts::getInstance()->fontFor (character));
            ASSERT_TRUE (systemFont != nullptr);
            const auto drawn = outlineOf (*editor, glyph);
            EXPECT_FALSE (drawn.isEmpty());
            EXPECT_FALSE (drawn == outlineOf (*plain, (int) character)) << "drawn as the missing-glyph box";
            EXPECT_TRUE (drawn == outlineOf (*systemFont, (int) character));
        }
    }
}

// The browser draws every text with the editor's typeface: the table's cells,
// the filter tree's entries and the toolbar's name button.
class TextInEveryScriptBrowserTest : public BrowserTest
{
protected:
    void TearDown() override
    {
        juce::LookAndFeel::getDefaultLookAndFeel().setDefaultSansSerifTypeface (nullptr);
        BrowserTest::TearDown();
    }

    // Fonts take their typeface when first drawn, so each typeface gets a
    // browser of its own, built after the typeface became the default, as
    // the editor does it.
    juce::Image drawnWith (const juce::Typeface::Ptr& typeface, const std::function<juce::Image()>& draw)
    {
        juce::LookAndFeel::getDefaultLookAndFeel().setDefaultSansSerifTypeface (typeface);
        toolbar.reset();
        window.reset();
        manager.reset();
        buildBrowser();
        openBrowser();
        return draw();
    }

    static juce::Image paintInto (int width, int height, const std::function<void (juce::Graphics&)>& paint)
    {
        juce::Image image (juce::Image::ARGB, width, height, true);
        juce::Graphics g (image);
        paint (g);
        return image;
    }
};

TEST_F (TextInEveryScriptBrowserTest, ForeignNamesAreReadableWhereverTheBrowserShowsThem)
{
    const juce::String japanese (juce::CharPointer_UTF8 ("\xe3\x83\x99\xe3\x83\xbc\xe3\x82\xb9"));
    const juce::String hebrew (juce::CharPointer_UTF8 ("\xd7\x93\xd7\x95\xd7\x93"));
    const juce::String japaneseType (juce::CharPointer_UTF8 ("\xe3\x83\x91\xe3\x83\x83\xe3\x83\x89"));

    for (const auto& [text, package] : { std::pair { japanese + japaneseType, "fonts-wqy-microhei" },
                                         std::pair { hebrew, "fonts-dejavu-core" } })
        if (const auto reason = missingFontFor (text, package); reason.isNotEmpty())
            GTEST_SKIP() << reason;

    writePreset (user, "a.xml", { japanese, hebrew, japaneseType, japanese + " notes" });
    writePreset (user, "b.xml", { "Bass", "Ann", "Keys", "warm" });

    const auto cell = [this] (const juce::String& name, int column)
    {
        return [this, name, column]
        {
            const auto row = rowOf (name);
            EXPECT_GE (row, 0) << name;
            return paintInto (120, 16, [&] (juce::Graphics& g) { table().paintCell (g, row, column, 120, 16, false); });
        };
    };
    const auto entry = [this] (const juce::String& value)
    {
        return [this, value]
        {
            auto* item = treeItem (value);
            EXPECT_NE (item, nullptr) << value;
            return paintInto (120, 13, [&] (juce::Graphics& g) { if (item != nullptr) item->paintItem (g, 120, 13); });
        };
    };
    const auto nameButton = [this] (const juce::String& name)
    {
        return [this, name]
        {
            toolbar->nameButton.setButtonText (name);
            return editortest::snapshot (toolbar->nameButton);
        };
    };

    struct Place { const char* what; std::function<juce::Image()> draw; bool foreign; };
    const Place places[] = {
        { "name cell", cell (japanese, 1), true },
        { "type cell", cell (japanese, 2), true },
        { "author cell", cell (japanese, 3), true },
        { "notes cell", cell (japanese, 4), true },
        { "type entry", entry (japaneseType), true },
        { "author entry", entry (hebrew), true },
        { "name button", nameButton (japanese), true },
        { "Latin name cell", cell ("Bass", 1), false },
        { "Latin author entry", entry ("Ann"), false },
        { "Latin name button", nameButton ("Bass"), false },
    };

    const auto plain = embeddedFontAlone();
    const auto editor = editorTypeface();

    for (const auto& place : places)
    {
        SCOPED_TRACE (place.what);
        // The editor's typeface first: the framework keeps laid-out texts in
        // a cache that knows a font by its name and size, not its typeface,
        // so a text drawn after the embedded font alone drew it would come
        // back from that cache with the boxes. The editor itself only ever
        // draws with its own typeface.
        const auto drawn = drawnWith (editor, place.draw);
        const auto boxes = drawnWith (plain, place.draw);

        // The missing-glyph boxes give way to the system font's glyphs;
        // texts the embedded font covers come out pixel for pixel as before.
        if (place.foreign)
            EXPECT_FALSE (lnftest::imagesEqual (drawn, boxes));
        else
            EXPECT_TRUE (lnftest::imagesEqual (drawn, boxes));
    }
}

TEST_F (EditorTest, TheEditorsTypefaceDrawsForeignCharactersFromASystemFont)
{
    const juce::String japanese (juce::CharPointer_UTF8 ("\xe3\x83\x99"));
    if (const auto reason = missingFontFor (japanese, "fonts-wqy-microhei"); reason.isNotEmpty())
        GTEST_SKIP() << reason;

    auto& typeface = *openWindow().typeface;
    const auto glyph = layoutOf (typeface, japanese).glyphs.getFirst();
    EXPECT_FALSE (outlineOf (typeface, glyph) == outlineOf (*embeddedFontAlone(), (int) japanese[0]));
    EXPECT_EQ (layoutOf (typeface, "Bass").glyphs, layoutOf (*embeddedFontAlone(), "Bass").glyphs);
}

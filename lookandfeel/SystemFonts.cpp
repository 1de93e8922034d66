#include "SystemFonts.h"

#if JUCE_LINUX || JUCE_BSD
 #include <fontconfig/fontconfig.h>
 #include <ft2build.h>
 #include FT_FREETYPE_H
#endif

namespace kestrune
{

JUCE_IMPLEMENT_SINGLETON (SystemFonts)

#if JUCE_LINUX || JUCE_BSD

// Every font the configuration knows, best first for a sans-serif text in
// the user's language. Sorting once and walking the list per character
// finds what fontconfig's own fallback would, without asking it again.
//
// Only fonts with outlines count, and of each file only its first face: the
// framework draws outlines and loads a font file's first face, and the other
// faces of a collection cover much the same characters. The walk per
// character then only asks each font's character set.
struct SystemFonts::Candidates
{
    Candidates()
    {
        if (auto* pattern = FcNameParse (reinterpret_cast<const FcChar8*> ("sans-serif")))
        {
            FcConfigSubstitute (nullptr, pattern, FcMatchPattern);
            FcDefaultSubstitute (pattern);
            FcResult result;
            sorted = FcFontSort (nullptr, pattern, FcFalse, nullptr, &result);
            FcPatternDestroy (pattern);
        }

        for (int i = 0; sorted != nullptr && i < sorted->nfont; ++i)
        {
            auto* font = sorted->fonts[i];
            FcCharSet* characters = nullptr;
            FcChar8* file = nullptr;
            FcBool outline = FcTrue, colour = FcFalse;
            int index = 0;

            FcPatternGetBool (font, FC_OUTLINE, 0, &outline);
            FcPatternGetBool (font, FC_COLOR, 0, &colour);
            FcPatternGetInteger (font, FC_INDEX, 0, &index);

            if (outline && ! colour && index == 0
                && FcPatternGetCharSet (font, FC_CHARSET, 0, &characters) == FcResultMatch
                && FcPatternGetString (font, FC_FILE, 0, &file) == FcResultMatch)
                fonts.push_back ({ characters, juce::String::fromUTF8 (reinterpret_cast<const char*> (file)) });
        }
    }

    ~Candidates()
    {
        if (anyFont != nullptr)
            FcCharSetDestroy (anyFont);

        if (sorted != nullptr)
            FcFontSetDestroy (sorted);
    }

    // Whether any of the fonts has the character: one question for the
    // characters no font has (unassigned ones among them).
    bool someFontHas (juce::juce_wchar character)
    {
        if (anyFont == nullptr)
        {
            anyFont = FcCharSetCreate();

            for (const auto& font : fonts)
                if (anyFont != nullptr)
                    FcCharSetMerge (anyFont, font.characters, nullptr);
        }

        return anyFont == nullptr || FcCharSetHasChar (anyFont, (FcChar32) character);
    }

    struct OutlineFont
    {
        FcCharSet* characters;   // owned by sorted
        juce::String file;
    };

    FcFontSet* sorted = nullptr;
    std::vector<OutlineFont> fonts;
    FcCharSet* anyFont = nullptr;   // made at the first question

    JUCE_DECLARE_NON_COPYABLE (Candidates)
};

int SystemFonts::findFontFor (juce::juce_wchar character)
{
    if (candidates == nullptr)
        candidates = std::make_unique<Candidates>();

    if (! candidates->someFontHas (character))
        return -1;

    // The first font that has it, of those whose file loads.
    for (const auto& font : candidates->fonts)
        if (FcCharSetHasChar (font.characters, (FcChar32) character))
            if (const auto number = loadFont (font.file); number >= 0)
                return number;

    return -1;
}

std::vector<bool> charactersCoveredBy (const void* fontData, size_t dataSize)
{
    std::vector<bool> covered;
    FT_Library library = nullptr;

    if (fontData == nullptr || FT_Init_FreeType (&library) != 0)
        return covered;

    FT_Face face = nullptr;

    if (FT_New_Memory_Face (library, static_cast<const FT_Byte*> (fontData), (FT_Long) dataSize, 0, &face) == 0)
    {
        covered.resize (0x110000);
        FT_UInt glyph = 0;

        for (auto c = FT_Get_First_Char (face, &glyph); glyph != 0; c = FT_Get_Next_Char (face, c, &glyph))
            if (c < covered.size())
                covered[c] = true;

        FT_Done_Face (face);
    }

    FT_Done_FreeType (library);
    return covered;
}

#else

struct SystemFonts::Candidates {};

// Elsewhere the system's own text drawing falls back by itself.
int SystemFonts::findFontFor (juce::juce_wchar) { return -1; }

std::vector<bool> charactersCoveredBy (const void*, size_t) { return {}; }

#endif

SystemFonts::SystemFonts() = default;

SystemFonts::~SystemFonts()
{
    clearSingletonInstance();
}

int SystemFonts::fontFor (juce::juce_wchar character)
{
    const juce::ScopedLock sl (lock);

    if (const auto known = fontOfCharacter.find (character); known != fontOfCharacter.end())
        return known->second;

    // Remembered whatever the answer, no font included: a text of
    // characters no font has asks for each only once.
    const auto number = findFontFor (character);
    fontOfCharacter.emplace (character, number);
    ++searches;
    return number;
}

int SystemFonts::charactersSearched() const
{
    const juce::ScopedLock sl (lock);
    return searches;
}

juce::Typeface::Ptr SystemFonts::font (int number) const
{
    const juce::ScopedLock sl (lock);
    return loadedFonts[number];
}

// A file is read once; a file that cannot be read or is no font is
// remembered as such too.
int SystemFonts::loadFont (const juce::String& file)
{
    if (const auto known = loadedFiles.indexOf (file); known >= 0)
        return loadedFonts[known] != nullptr ? known : -1;

    juce::MemoryBlock data;
    juce::Typeface::Ptr typeface;

    if (juce::File (file).loadFileAsData (data) && data.getSize() > 0)
        typeface = juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize());

    // The framework's font loader leaves the name empty when the data is no font.
    if (typeface != nullptr && typeface->getName().isEmpty())
        typeface = nullptr;

    loadedFiles.add (file);
    loadedFonts.add (typeface);
    return typeface != nullptr ? loadedFiles.size() - 1 : -1;
}

} // namespace kestrune

#include "FallbackTypeface.h"

#include "SystemFonts.h"

namespace kestrune
{

namespace
{
    // Glyph numbers: the code point in the low bits (the framework's
    // outline fonts number their glyphs by code point), the font above it;
    // font 0 is the embedded one, so its glyph numbers stay as they were.
    constexpr int codePointBits = 21;
    constexpr int codePointMask = (1 << codePointBits) - 1;
    constexpr int maxFontNumber = (1 << (31 - codePointBits)) - 1;

    constexpr int glyphNumber (int fontNumber, int glyphInFont)
    {
        return (fontNumber << codePointBits) | (glyphInFont & codePointMask);
    }
}

juce::Typeface::Ptr FallbackTypeface::create (const void* fontData, size_t dataSize)
{
    auto embedded = juce::Typeface::createSystemTypefaceFor (fontData, dataSize);

   #if JUCE_LINUX || JUCE_BSD
    if (embedded != nullptr)
        if (auto characters = charactersCoveredBy (fontData, dataSize); ! characters.empty())
            return new FallbackTypeface (embedded, std::move (characters));
   #endif

    return embedded;
}

FallbackTypeface::FallbackTypeface (juce::Typeface::Ptr embeddedFont, std::vector<bool> characters)
    : juce::Typeface (embeddedFont->getName(), embeddedFont->getStyle()),
      embedded (std::move (embeddedFont)),
      embeddedCharacters (std::move (characters))
{
    // The first noncharacter of Unicode, unless this font has it after all.
    while (embeddedHas (missingCharacter) && missingCharacter < 0x10ffff)
        ++missingCharacter;
}

FallbackTypeface::~FallbackTypeface() = default;

float FallbackTypeface::getAscent() const                { return embedded->getAscent(); }
float FallbackTypeface::getDescent() const               { return embedded->getDescent(); }
float FallbackTypeface::getHeightToPointsFactor() const  { return embedded->getHeightToPointsFactor(); }

// Control characters stay with the embedded font, as the text layout
// expects of them.
bool FallbackTypeface::embeddedHas (juce::juce_wchar character) const
{
    const auto c = static_cast<size_t> (character);
    return c < 0x20 || c == 0x7f || (c < embeddedCharacters.size() && embeddedCharacters[c]);
}

bool FallbackTypeface::coversAll (const juce::String& text) const
{
    for (auto t = text.getCharPointer(); ! t.isEmpty();)
        if (! embeddedHas (t.getAndAdvance()))
            return false;

    return true;
}

// 0 for the embedded font, which also draws what no font of the system has.
int FallbackTypeface::fontNumberFor (juce::juce_wchar character) const
{
    if (embeddedHas (character))
        return 0;

    const auto systemFont = SystemFonts::getInstance()->fontFor (character);
    return systemFont >= 0 && systemFont < maxFontNumber ? systemFont + 1 : 0;
}

// What the font of the character is asked for. The embedded font draws
// every character that no font has as the same box, its missing glyph, so
// they are all asked for as one: the framework keeps a glyph for each
// character it was asked for, and looks each up among all it keeps, so a
// text of thousands of such characters would make every later text slower.
juce::juce_wchar FallbackTypeface::characterInFont (juce::juce_wchar character, int fontNumber) const
{
    return fontNumber == 0 && ! embeddedHas (character) ? missingCharacter : character;
}

juce::Typeface::Ptr FallbackTypeface::fontOfGlyph (int number, int& glyphInFont) const
{
    const auto fontNumber = number >> codePointBits;

    if (number < 0 || fontNumber == 0)
    {
        glyphInFont = number;
        return embedded;
    }

    glyphInFont = number & codePointMask;
    return SystemFonts::getInstance()->font (fontNumber - 1);
}

void FallbackTypeface::getGlyphPositions (const juce::String& text, juce::Array<int>& glyphs, juce::Array<float>& xOffsets)
{
    if (coversAll (text))
    {
        embedded->getGlyphPositions (text, glyphs, xOffsets);
        return;
    }

    // Runs of characters that share a font, each measured by its font.
    xOffsets.add (0.0f);
    float x = 0.0f;
    std::vector<juce::juce_wchar> run;

    for (auto t = text.getCharPointer(); ! t.isEmpty();)
    {
        const auto runStart = t;
        auto fontNumber = fontNumberFor (t.getAndAdvance());

        for (auto next = t; ! next.isEmpty() && fontNumberFor (next.getAndAdvance()) == fontNumber;)
            t = next;

        int unused = 0;
        auto font = fontOfGlyph (glyphNumber (fontNumber, 0), unused);

        if (font == nullptr)
        {
            font = embedded;
            fontNumber = 0;
        }

        run.clear();
        for (auto c = runStart; c != t;)
            run.push_back (characterInFont (c.getAndAdvance(), fontNumber));
        run.push_back (0);

        juce::Array<int> runGlyphs;
        juce::Array<float> runOffsets;
        font->getGlyphPositions (juce::String (juce::CharPointer_UTF32 (run.data())), runGlyphs, runOffsets);

        for (int i = 0; i < runGlyphs.size(); ++i)
        {
            glyphs.add (glyphNumber (fontNumber, runGlyphs[i]));
            xOffsets.add (x + runOffsets[i + 1]);
        }

        x += runOffsets.getLast();
    }
}

float FallbackTypeface::getStringWidth (const juce::String& text)
{
    if (coversAll (text))
        return embedded->getStringWidth (text);

    juce::Array<int> glyphs;
    juce::Array<float> xOffsets;
    getGlyphPositions (text, glyphs, xOffsets);
    return xOffsets.getLast();
}

bool FallbackTypeface::getOutlineForGlyph (int number, juce::Path& path)
{
    int glyph = 0;
    auto font = fontOfGlyph (number, glyph);
    return font != nullptr && font->getOutlineForGlyph (glyph, path);
}

juce::EdgeTable* FallbackTypeface::getEdgeTableForGlyph (int number, const juce::AffineTransform& transform, float fontHeight)
{
    int glyph = 0;
    auto font = fontOfGlyph (number, glyph);
    return font != nullptr ? font->getEdgeTableForGlyph (glyph, transform, fontHeight) : nullptr;
}

} // namespace kestrune

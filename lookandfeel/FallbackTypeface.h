#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace kestrune
{

/** The editor's typeface: the embedded font for every character it has,
    and for each character it lacks (Japanese, Hebrew, symbols ...) a system
    font that has it, so names typed in any script stay readable instead of
    turning into empty boxes. The framework on Linux has no such fallback of
    its own.

    A text the embedded font covers completely is measured and drawn by the
    embedded font alone, exactly as without this class. In other texts each
    character keeps its own font; the glyph numbers tell the fonts apart
    (the font's place in SystemFonts above the code point). */
class FallbackTypeface : public juce::Typeface
{
public:
    /** The embedded font from its file data. On Linux it falls back to the
        system's fonts; elsewhere the system's text drawing does that
        already and this is the plain typeface. Null when the data is no
        font the platform can load. */
    static juce::Typeface::Ptr create (const void* fontData, size_t dataSize);

    ~FallbackTypeface() override;

    float getAscent() const override;
    float getDescent() const override;
    float getHeightToPointsFactor() const override;
    float getStringWidth (const juce::String& text) override;
    void getGlyphPositions (const juce::String& text, juce::Array<int>& glyphs, juce::Array<float>& xOffsets) override;
    bool getOutlineForGlyph (int glyphNumber, juce::Path& path) override;
    juce::EdgeTable* getEdgeTableForGlyph (int glyphNumber, const juce::AffineTransform& transform, float fontHeight) override;

    /** True when the embedded font has every character of the text. */
    bool coversAll (const juce::String& text) const;

private:
    FallbackTypeface (juce::Typeface::Ptr embeddedFont, std::vector<bool> embeddedCharacters);

    bool embeddedHas (juce::juce_wchar character) const;
    int fontNumberFor (juce::juce_wchar character) const;
    juce::Typeface::Ptr fontOfGlyph (int glyphNumber, int& glyphInFont) const;
    juce::juce_wchar characterInFont (juce::juce_wchar character, int fontNumber) const;

    juce::Typeface::Ptr embedded;
    std::vector<bool> embeddedCharacters;
    juce::juce_wchar missingCharacter = 0xfdd0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FallbackTypeface)
};

} // namespace kestrune

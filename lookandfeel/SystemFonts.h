#pragma once

#include <juce_graphics/juce_graphics.h>

#include <unordered_map>
#include <vector>

namespace kestrune
{

/** The system's fonts as a source of characters that the editor's embedded
    font lacks (on Linux, found through fontconfig).

    For a character it names the system font the user's font configuration
    prefers among those that have it, loads that font's file once as a
    typeface and remembers the answer for the character, so drawing asks
    fontconfig at most once per character and process. The fonts are kept
    in a list; a font's place in it stays the same for the life of the
    process, so callers may refer to a font by that number.

    Fonts whose glyphs are bitmaps only (colour emoji among them) are passed
    over: the framework draws glyph outlines. */
class SystemFonts : public juce::DeletedAtShutdown
{
public:
    SystemFonts();
    ~SystemFonts() override;

    /** The number of the font that draws the character, or -1 when no
        system font has it. */
    int fontFor (juce::juce_wchar character);

    /** How many characters the system's fonts were searched for so far. */
    int charactersSearched() const;

    /** The font of a number fontFor gave; null for any other number. */
    juce::Typeface::Ptr font (int number) const;

    JUCE_DECLARE_SINGLETON (SystemFonts, false)

private:
    struct Candidates;

    int findFontFor (juce::juce_wchar character);
    int loadFont (const juce::String& file);

    juce::CriticalSection lock;
    std::unique_ptr<Candidates> candidates;
    std::unordered_map<juce::juce_wchar, int> fontOfCharacter;
    int searches = 0;
    juce::StringArray loadedFiles;
    juce::ReferenceCountedArray<juce::Typeface> loadedFonts;

    JUCE_DECLARE_NON_COPYABLE (SystemFonts)
};

/** The characters a font file (TrueType or OpenType data) maps to glyphs,
    as a table indexed by code point. Empty when the data is no font. */
std::vector<bool> charactersCoveredBy (const void* fontData, size_t dataSize);

} // namespace kestrune

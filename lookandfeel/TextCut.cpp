#include "TextCut.h"

#include <cmath>
#include <limits>

namespace kestrune::TextCut
{
    namespace
    {
        const juce::String ellipsis ("...");

        // How many characters of the narrowest width fill this many lines.
        int charactersThatCouldFit (const juce::Font& font, float width, int lines, float horizontalScale)
        {
            const auto narrowest = narrowestCharacter * font.getHeight() * font.getHorizontalScale() * horizontalScale;

            if (! (narrowest > 0.0f) || ! (width > 0.0f))
                return neverCutUpTo;

            // One character more than fills the line: the framework still
            // sees the line overflow and ends it its own way.
            const auto perLine = std::ceil ((double) width / (double) narrowest) + 1.0;
            const auto all = perLine * (double) juce::jmax (1, lines);
            return (int) juce::jlimit ((double) neverCutUpTo, (double) (std::numeric_limits<int>::max() / 2), all);
        }

        juce::String cutFrom (const juce::String& text, juce::String::CharPointerType start,
                              int maximumCharacters, const juce::String& endOfCut)
        {
            auto end = start;

            for (int i = 0; i < maximumCharacters && ! end.isEmpty(); ++i)
                ++end;

            if (end.isEmpty())
                return text;

            return juce::String (start, end) + endOfCut;
        }
    }

    juce::String firstCharacters (const juce::String& text, int maximumCharacters, const juce::String& endOfCut)
    {
        return cutFrom (text, text.getCharPointer(), maximumCharacters, endOfCut);
    }

    juce::String forLine (const juce::String& text, const juce::Font& font, float width)
    {
        return firstCharacters (text, charactersThatCouldFit (font, width, 1, 1.0f), ellipsis);
    }

    juce::String forFittedText (const juce::String& text, const juce::Font& font, float width,
                                int maximumLines, float minimumHorizontalScale)
    {
        // The framework squeezes a line down to this scale before it cuts it.
        if (minimumHorizontalScale <= 0.0f)
            minimumHorizontalScale = juce::Font::getDefaultMinimumHorizontalScaleFactor();

        auto start = text.getCharPointer();
        while (start.isWhitespace())
            ++start;

        const auto scale = juce::jlimit (0.01f, 1.0f, minimumHorizontalScale);
        return cutFrom (text, start, charactersThatCouldFit (font, width, maximumLines, scale), ellipsis);
    }

    juce::String forEditing (const juce::String& text)
    {
        return firstCharacters (text, editableCharacters, {});
    }
}

#include "TextCut.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

namespace kestrune::TextCut
{
    namespace
    {
        const juce::String ellipsis ("...");

        struct CodePointRange { juce::juce_wchar first, last; };

        // The character classes of Unicode's rules for where a character as
        // a reader sees it (a grapheme cluster) starts.
        #include "GraphemeTables.inc"

        template <size_t size>
        bool isIn (const CodePointRange (&table)[size], juce::juce_wchar c)
        {
            if (c < table[0].first)
                return false;

            const auto after = std::upper_bound (std::begin (table), std::end (table), c,
                                                 [] (juce::juce_wchar value, const CodePointRange& range) { return value < range.first; });
            return after != std::begin (table) && c <= std::prev (after)->last;
        }

        bool joinsPrevious (juce::juce_wchar c)         { return isIn (joiningCharacters, c); }
        bool isRegionalIndicator (juce::juce_wchar c)   { return isIn (regionalIndicatorLetters, c); }
        bool isControl (juce::juce_wchar c)             { return isIn (controlCharacters, c); }

        // Hangul syllables written as their letters (jamo) are one character:
        // leading consonants, vowels and trailing consonants, and the
        // precomposed syllables with or without a trailing consonant (every
        // 28th of the block has none; the tables' script checks that).
        enum class Jamo { none, leading, vowel, trailing, syllable, syllableWithTrailing };

        Jamo jamoOf (juce::juce_wchar c)
        {
            if (isIn (leadingJamo, c))    return Jamo::leading;
            if (isIn (vowelJamo, c))      return Jamo::vowel;
            if (isIn (trailingJamo, c))   return Jamo::trailing;
            if (c >= 0xac00 && c <= 0xd7a3)
                return (c - 0xac00) % 28 == 0 ? Jamo::syllable : Jamo::syllableWithTrailing;
            return Jamo::none;
        }

        bool continuesHangul (juce::juce_wchar previous, juce::juce_wchar next)
        {
            const auto before = jamoOf (previous);
            const auto after = jamoOf (next);

            switch (before)
            {
                case Jamo::leading:
                    return after != Jamo::none && after != Jamo::trailing;
                case Jamo::vowel:
                case Jamo::syllable:
                    return after == Jamo::vowel || after == Jamo::trailing;
                case Jamo::trailing:
                case Jamo::syllableWithTrailing:
                    return after == Jamo::trailing;
                case Jamo::none:
                default:
                    return false;
            }
        }

        // Whether a reader sees a new character start at next. Flags are
        // pairs of regional indicators, counted from the start of their run.
        bool startsCharacter (juce::juce_wchar previous, juce::juce_wchar next, int regionalIndicatorsBefore)
        {
            if (previous == '\r' && next == '\n')
                return false;

            if (isControl (previous) || isControl (next))
                return true;

            if (previous >= 0xd800 && previous <= 0xdbff && next >= 0xdc00 && next <= 0xdfff)
                return false;   // a surrogate pair that came through as two code points

            if (joinsPrevious (next) || previous == 0x200d)
                return false;

            if (isRegionalIndicator (previous) && isRegionalIndicator (next))
                return regionalIndicatorsBefore % 2 == 0;

            return ! continuesHangul (previous, next);
        }

        // Where the start of at most maximumCharacters code points from
        // start ends between whole characters: the end of the text when it
        // has no more, else the last character boundary within them. A
        // single character longer than that (a base with a thousand marks)
        // is no character a reader sees: it is cut at the code point.
        juce::String::CharPointerType endOfWholeCharacters (juce::String::CharPointerType start, int maximumCharacters)
        {
            auto end = start;
            if (maximumCharacters <= 0 || end.isEmpty())
                return end;

            auto previous = end.getAndAdvance();
            auto regionalIndicators = isRegionalIndicator (previous) ? 1 : 0;
            auto lastBoundary = start;

            for (int count = 1; ! end.isEmpty(); ++count)
            {
                const auto next = *end;
                const auto boundary = startsCharacter (previous, next, regionalIndicators);

                if (count == maximumCharacters)
                    return boundary || lastBoundary == start ? end : lastBoundary;

                if (boundary)
                    lastBoundary = end;

                regionalIndicators = isRegionalIndicator (next) ? regionalIndicators + 1 : 0;
                previous = next;
                ++end;
            }

            return end;
        }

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
            const auto end = endOfWholeCharacters (start, maximumCharacters);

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

    EditableText forEditing (const juce::String& text)
    {
        const auto start = text.getCharPointer();
        const auto end = endOfWholeCharacters (start, editableCharacters);

        if (end.isEmpty())
            return { text, {} };

        return { juce::String (start, end), juce::String (end) };
    }

    juce::String afterEditing (const juce::String& editedStart, const juce::String& rest)
    {
        if (rest.isEmpty())
            return editedStart.trim();

        return editedStart.trimStart() + rest;
    }
}

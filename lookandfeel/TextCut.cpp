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

        // Code points that join the character before them: the combining,
        // enclosing and spacing marks (categories Mn, Me and Mc of Unicode
        // 14), the zero-width joiner and non-joiner, the half-width kana
        // sound marks, the skin-tone modifiers and the tag characters. The
        // variation selectors are marks already.
        constexpr CodePointRange joiningCharacters[] = {
            { 0x300, 0x36f }, { 0x483, 0x489 }, { 0x591, 0x5bd }, { 0x5bf, 0x5bf }, { 0x5c1, 0x5c2 },
            { 0x5c4, 0x5c5 }, { 0x5c7, 0x5c7 }, { 0x610, 0x61a }, { 0x64b, 0x65f }, { 0x670, 0x670 },
            { 0x6d6, 0x6dc }, { 0x6df, 0x6e4 }, { 0x6e7, 0x6e8 }, { 0x6ea, 0x6ed }, { 0x711, 0x711 },
            { 0x730, 0x74a }, { 0x7a6, 0x7b0 }, { 0x7eb, 0x7f3 }, { 0x7fd, 0x7fd }, { 0x816, 0x819 },
            { 0x81b, 0x823 }, { 0x825, 0x827 }, { 0x829, 0x82d }, { 0x859, 0x85b }, { 0x898, 0x89f },
            { 0x8ca, 0x8e1 }, { 0x8e3, 0x903 }, { 0x93a, 0x93c }, { 0x93e, 0x94f }, { 0x951, 0x957 },
            { 0x962, 0x963 }, { 0x981, 0x983 }, { 0x9bc, 0x9bc }, { 0x9be, 0x9c4 }, { 0x9c7, 0x9c8 },
            { 0x9cb, 0x9cd }, { 0x9d7, 0x9d7 }, { 0x9e2, 0x9e3 }, { 0x9fe, 0x9fe }, { 0xa01, 0xa03 },
            { 0xa3c, 0xa3c }, { 0xa3e, 0xa42 }, { 0xa47, 0xa48 }, { 0xa4b, 0xa4d }, { 0xa51, 0xa51 },
            { 0xa70, 0xa71 }, { 0xa75, 0xa75 }, { 0xa81, 0xa83 }, { 0xabc, 0xabc }, { 0xabe, 0xac5 },
            { 0xac7, 0xac9 }, { 0xacb, 0xacd }, { 0xae2, 0xae3 }, { 0xafa, 0xaff }, { 0xb01, 0xb03 },
            { 0xb3c, 0xb3c }, { 0xb3e, 0xb44 }, { 0xb47, 0xb48 }, { 0xb4b, 0xb4d }, { 0xb55, 0xb57 },
            { 0xb62, 0xb63 }, { 0xb82, 0xb82 }, { 0xbbe, 0xbc2 }, { 0xbc6, 0xbc8 }, { 0xbca, 0xbcd },
            { 0xbd7, 0xbd7 }, { 0xc00, 0xc04 }, { 0xc3c, 0xc3c }, { 0xc3e, 0xc44 }, { 0xc46, 0xc48 },
            { 0xc4a, 0xc4d }, { 0xc55, 0xc56 }, { 0xc62, 0xc63 }, { 0xc81, 0xc83 }, { 0xcbc, 0xcbc },
            { 0xcbe, 0xcc4 }, { 0xcc6, 0xcc8 }, { 0xcca, 0xccd }, { 0xcd5, 0xcd6 }, { 0xce2, 0xce3 },
            { 0xd00, 0xd03 }, { 0xd3b, 0xd3c }, { 0xd3e, 0xd44 }, { 0xd46, 0xd48 }, { 0xd4a, 0xd4d },
            { 0xd57, 0xd57 }, { 0xd62, 0xd63 }, { 0xd81, 0xd83 }, { 0xdca, 0xdca }, { 0xdcf, 0xdd4 },
            { 0xdd6, 0xdd6 }, { 0xdd8, 0xddf }, { 0xdf2, 0xdf3 }, { 0xe31, 0xe31 }, { 0xe34, 0xe3a },
            { 0xe47, 0xe4e }, { 0xeb1, 0xeb1 }, { 0xeb4, 0xebc }, { 0xec8, 0xecd }, { 0xf18, 0xf19 },
            { 0xf35, 0xf35 }, { 0xf37, 0xf37 }, { 0xf39, 0xf39 }, { 0xf3e, 0xf3f }, { 0xf71, 0xf84 },
            { 0xf86, 0xf87 }, { 0xf8d, 0xf97 }, { 0xf99, 0xfbc }, { 0xfc6, 0xfc6 }, { 0x102b, 0x103e },
            { 0x1056, 0x1059 }, { 0x105e, 0x1060 }, { 0x1062, 0x1064 }, { 0x1067, 0x106d }, { 0x1071, 0x1074 },
            { 0x1082, 0x108d }, { 0x108f, 0x108f }, { 0x109a, 0x109d }, { 0x135d, 0x135f }, { 0x1712, 0x1715 },
            { 0x1732, 0x1734 }, { 0x1752, 0x1753 }, { 0x1772, 0x1773 }, { 0x17b4, 0x17d3 }, { 0x17dd, 0x17dd },
            { 0x180b, 0x180d }, { 0x180f, 0x180f }, { 0x1885, 0x1886 }, { 0x18a9, 0x18a9 }, { 0x1920, 0x192b },
            { 0x1930, 0x193b }, { 0x1a17, 0x1a1b }, { 0x1a55, 0x1a5e }, { 0x1a60, 0x1a7c }, { 0x1a7f, 0x1a7f },
            { 0x1ab0, 0x1ace }, { 0x1b00, 0x1b04 }, { 0x1b34, 0x1b44 }, { 0x1b6b, 0x1b73 }, { 0x1b80, 0x1b82 },
            { 0x1ba1, 0x1bad }, { 0x1be6, 0x1bf3 }, { 0x1c24, 0x1c37 }, { 0x1cd0, 0x1cd2 }, { 0x1cd4, 0x1ce8 },
            { 0x1ced, 0x1ced }, { 0x1cf4, 0x1cf4 }, { 0x1cf7, 0x1cf9 }, { 0x1dc0, 0x1dff }, { 0x200c, 0x200d },
            { 0x20d0, 0x20f0 }, { 0x2cef, 0x2cf1 }, { 0x2d7f, 0x2d7f }, { 0x2de0, 0x2dff }, { 0x302a, 0x302f },
            { 0x3099, 0x309a }, { 0xa66f, 0xa672 }, { 0xa674, 0xa67d }, { 0xa69e, 0xa69f }, { 0xa6f0, 0xa6f1 },
            { 0xa802, 0xa802 }, { 0xa806, 0xa806 }, { 0xa80b, 0xa80b }, { 0xa823, 0xa827 }, { 0xa82c, 0xa82c },
            { 0xa880, 0xa881 }, { 0xa8b4, 0xa8c5 }, { 0xa8e0, 0xa8f1 }, { 0xa8ff, 0xa8ff }, { 0xa926, 0xa92d },
            { 0xa947, 0xa953 }, { 0xa980, 0xa983 }, { 0xa9b3, 0xa9c0 }, { 0xa9e5, 0xa9e5 }, { 0xaa29, 0xaa36 },
            { 0xaa43, 0xaa43 }, { 0xaa4c, 0xaa4d }, { 0xaa7b, 0xaa7d }, { 0xaab0, 0xaab0 }, { 0xaab2, 0xaab4 },
            { 0xaab7, 0xaab8 }, { 0xaabe, 0xaabf }, { 0xaac1, 0xaac1 }, { 0xaaeb, 0xaaef }, { 0xaaf5, 0xaaf6 },
            { 0xabe3, 0xabea }, { 0xabec, 0xabed }, { 0xfb1e, 0xfb1e }, { 0xfe00, 0xfe0f }, { 0xfe20, 0xfe2f },
            { 0xff9e, 0xff9f }, { 0x101fd, 0x101fd }, { 0x102e0, 0x102e0 }, { 0x10376, 0x1037a },
            { 0x10a01, 0x10a03 }, { 0x10a05, 0x10a06 }, { 0x10a0c, 0x10a0f }, { 0x10a38, 0x10a3a },
            { 0x10a3f, 0x10a3f }, { 0x10ae5, 0x10ae6 }, { 0x10d24, 0x10d27 }, { 0x10eab, 0x10eac },
            { 0x10f46, 0x10f50 }, { 0x10f82, 0x10f85 }, { 0x11000, 0x11002 }, { 0x11038, 0x11046 },
            { 0x11070, 0x11070 }, { 0x11073, 0x11074 }, { 0x1107f, 0x11082 }, { 0x110b0, 0x110ba },
            { 0x110c2, 0x110c2 }, { 0x11100, 0x11102 }, { 0x11127, 0x11134 }, { 0x11145, 0x11146 },
            { 0x11173, 0x11173 }, { 0x11180, 0x11182 }, { 0x111b3, 0x111c0 }, { 0x111c9, 0x111cc },
            { 0x111ce, 0x111cf }, { 0x1122c, 0x11237 }, { 0x1123e, 0x1123e }, { 0x112df, 0x112ea },
            { 0x11300, 0x11303 }, { 0x1133b, 0x1133c }, { 0x1133e, 0x11344 }, { 0x11347, 0x11348 },
            { 0x1134b, 0x1134d }, { 0x11357, 0x11357 }, { 0x11362, 0x11363 }, { 0x11366, 0x1136c },
            { 0x11370, 0x11374 }, { 0x11435, 0x11446 }, { 0x1145e, 0x1145e }, { 0x114b0, 0x114c3 },
            { 0x115af, 0x115b5 }, { 0x115b8, 0x115c0 }, { 0x115dc, 0x115dd }, { 0x11630, 0x11640 },
            { 0x116ab, 0x116b7 }, { 0x1171d, 0x1172b }, { 0x1182c, 0x1183a }, { 0x11930, 0x11935 },
            { 0x11937, 0x11938 }, { 0x1193b, 0x1193e }, { 0x11940, 0x11940 }, { 0x11942, 0x11943 },
            { 0x119d1, 0x119d7 }, { 0x119da, 0x119e0 }, { 0x119e4, 0x119e4 }, { 0x11a01, 0x11a0a },
            { 0x11a33, 0x11a39 }, { 0x11a3b, 0x11a3e }, { 0x11a47, 0x11a47 }, { 0x11a51, 0x11a5b },
            { 0x11a8a, 0x11a99 }, { 0x11c2f, 0x11c36 }, { 0x11c38, 0x11c3f }, { 0x11c92, 0x11ca7 },
            { 0x11ca9, 0x11cb6 }, { 0x11d31, 0x11d36 }, { 0x11d3a, 0x11d3a }, { 0x11d3c, 0x11d3d },
            { 0x11d3f, 0x11d45 }, { 0x11d47, 0x11d47 }, { 0x11d8a, 0x11d8e }, { 0x11d90, 0x11d91 },
            { 0x11d93, 0x11d97 }, { 0x11ef3, 0x11ef6 }, { 0x16af0, 0x16af4 }, { 0x16b30, 0x16b36 },
            { 0x16f4f, 0x16f4f }, { 0x16f51, 0x16f87 }, { 0x16f8f, 0x16f92 }, { 0x16fe4, 0x16fe4 },
            { 0x16ff0, 0x16ff1 }, { 0x1bc9d, 0x1bc9e }, { 0x1cf00, 0x1cf2d }, { 0x1cf30, 0x1cf46 },
            { 0x1d165, 0x1d169 }, { 0x1d16d, 0x1d172 }, { 0x1d17b, 0x1d182 }, { 0x1d185, 0x1d18b },
            { 0x1d1aa, 0x1d1ad }, { 0x1d242, 0x1d244 }, { 0x1da00, 0x1da36 }, { 0x1da3b, 0x1da6c },
            { 0x1da75, 0x1da75 }, { 0x1da84, 0x1da84 }, { 0x1da9b, 0x1da9f }, { 0x1daa1, 0x1daaf },
            { 0x1e000, 0x1e006 }, { 0x1e008, 0x1e018 }, { 0x1e01b, 0x1e021 }, { 0x1e023, 0x1e024 },
            { 0x1e026, 0x1e02a }, { 0x1e130, 0x1e136 }, { 0x1e2ae, 0x1e2ae }, { 0x1e2ec, 0x1e2ef },
            { 0x1e8d0, 0x1e8d6 }, { 0x1e944, 0x1e94a }, { 0x1f3fb, 0x1f3ff }, { 0xe0020, 0xe007f },
            { 0xe0100, 0xe01ef }
        };

        bool joinsPrevious (juce::juce_wchar c)
        {
            if (c < joiningCharacters[0].first)
                return false;

            const auto after = std::upper_bound (std::begin (joiningCharacters), std::end (joiningCharacters), c,
                                                 [] (juce::juce_wchar value, const CodePointRange& range) { return value < range.first; });
            return after != std::begin (joiningCharacters) && c <= std::prev (after)->last;
        }

        bool isRegionalIndicator (juce::juce_wchar c)   { return c >= 0x1f1e6 && c <= 0x1f1ff; }
        bool isControl (juce::juce_wchar c)             { return c < 0x20 || (c >= 0x7f && c <= 0x9f); }

        // Hangul syllables written as their letters (jamo) are one character:
        // leading consonants, vowels and trailing consonants, and the
        // precomposed syllables with or without a trailing consonant.
        enum class Jamo { none, leading, vowel, trailing, syllable, syllableWithTrailing };

        Jamo jamoOf (juce::juce_wchar c)
        {
            if ((c >= 0x1100 && c <= 0x115f) || (c >= 0xa960 && c <= 0xa97c))   return Jamo::leading;
            if ((c >= 0x1160 && c <= 0x11a7) || (c >= 0xd7b0 && c <= 0xd7c6))   return Jamo::vowel;
            if ((c >= 0x11a8 && c <= 0x11ff) || (c >= 0xd7cb && c <= 0xd7fb))   return Jamo::trailing;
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

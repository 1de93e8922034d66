#pragma once

#include <juce_graphics/juce_graphics.h>

namespace kestrune::TextCut
{
    /*  What a view lays out of a text: no more characters than its room could
        ever show. A preset's name, type, author or notes may hold hundreds of
        thousands of characters, and the framework lays out a whole text (each
        glyph looked up one by one among those loaded so far) before it cuts it
        to the room, so a long text would stall every draw for seconds.

        A text is cut only when its first characters would overflow the room
        even if each were as narrow as the narrowest character that takes any
        room at all; the framework then ends the line with its ellipsis exactly
        as it would for the whole text, so what is drawn does not change. Only
        a text of characters that take no room (or less than that) could end
        differently: a cut text ends with "..." of its own, so it still shows
        that something is left out. */

    // The narrowest a character that takes room is drawn, as a share of the
    // font's height (the narrowest, a hair space, takes 0.087 in Roboto and
    // 0.076 to 0.09 in the system fonts that draw what Roboto lacks).
    constexpr float narrowestCharacter = 1.0f / 16.0f;

    // Texts of at most this many characters are never cut.
    constexpr int neverCutUpTo = 100;

    // The characters that an in-place text editor is given of a longer text.
    constexpr int editableCharacters = 1000;

    /** The text itself when it has at most maximumCharacters characters,
        otherwise its first maximumCharacters followed by endOfCut. The cut
        falls between characters as a reader sees them (a letter and its
        accents, a flag, an emoji joined of several), so it may keep a few
        fewer. Costs only the characters it keeps. */
    juce::String firstCharacters (const juce::String& text, int maximumCharacters, const juce::String& endOfCut);

    /** What Graphics::drawText needs of the text for one line of this width. */
    juce::String forLine (const juce::String& text, const juce::Font& font, float width);

    /** What Graphics::drawFittedText needs of the text for this room (its
        leading white space, which the framework trims, does not count). */
    juce::String forFittedText (const juce::String& text, const juce::Font& font, float width,
                                int maximumLines, float minimumHorizontalScale);

    /** What an in-place editor holds of a text, and the rest it does not:
        the whole text up to editableCharacters, otherwise its start of at
        most that many, cut between characters as a reader sees them. An
        edit changes the start and keeps the rest after it. */
    struct EditableText
    {
        juce::String start;
        juce::String rest;
    };

    EditableText forEditing (const juce::String& text);

    /** The whole text once the user has edited its start: the edited start
        without white space where the text starts, nor where it ends when
        nothing follows, then the rest as it was. */
    juce::String afterEditing (const juce::String& editedStart, const juce::String& rest);
}

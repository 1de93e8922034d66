// Refusing XML from outside that the framework's parser cannot take safely.

#include "engine/SafeXml.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
    // Builds depth opening a tags followed by as many closing ones, e.g. depth 2 gives
    // "<a><a></a></a>", a well-formed document exactly depth elements deep.
    juce::String nested (int depth)
    {
        return juce::String::repeatedString ("<a>", depth) + juce::String::repeatedString ("</a>", depth);
    }

    // Counts the element itself plus its deepest non-text child. Text elements are skipped so that
    // text does not add a level: <r><c/>text</r> gives 2.
    int depthOf (const juce::XmlElement& element)
    {
        int deepest = 0;
        for (const auto* child : element.getChildIterator())
            if (! child->isTextElement())
                deepest = std::max (deepest, depthOf (*child));
        return 1 + deepest;
    }
}

TEST (SafeXml, AcceptsOurDocumentsAndRefusesWhatTheParserCannotTakeSafely)
{
    juce::XmlElement preset ("velmora_key");
    // The name holds an ampersand, quotes, an angle bracket, a newline and a non-ASCII letter, so
    // the written preset carries escapes that the scan must accept.
    preset.createNewChildElement ("PROGRAM")->setAttribute ("NAME", "Tom & \"Jerry\" <1>\n\u00e9");
    preset.createNewChildElement ("PARAM")->setAttribute ("value", 0.5);
    preset.createNewChildElement ("NOTES")->setAttribute ("TEXT", juce::String::repeatedString ("long notes ", 20));

    // Each case carries the label printed on failure, the text to scan, and the verdict
    // isSafeToParse must give.
    struct Case { const char* what; juce::String text; bool safe; };
    // The comment, CDATA and document-type case expects true even though unclosed a tags follow
    // the closed root. Markup inside comments, CDATA, instructions and quoted attributes must not
    // count as nesting.
    const Case cases[] = {
        { "a preset file as written", preset.toString(), true },
        { "a state block's one line", preset.toString (juce::XmlElement::TextFormat().singleLine()), true },
        { "comments, CDATA, instructions, a document type",
          "<?xml version=\"1.0\"?><!-- <a><a> --><?pi <a>?><!DOCTYPE r><r a='<b>' b = \"&#60;&#x3c;&LT;\">"
          "<![CDATA[<a><a><a>]]><!-- <a> -->text &amp; more<c/></r> trailing <a><a>", true },
        { "nested to the limit", nested (SafeXml::maxElementDepth), true },
        { "nested one deeper", nested (SafeXml::maxElementDepth + 1), false },
        { "nested 100000 deep, never closed", juce::String::repeatedString ("<a>", 100000), false },
        { "an entity declaration", "<!DOCTYPE r [<!ENTITY x \"y\">]><r/>", false },
        { "a reference to an entity of its own", "<r a=\"&x;\"/>", false },
        // The parser reads an unknown reference up to the next ';', wherever
        // it lies: here past the quote, so the elements after it nest.
        { "a reference that runs past its quote", "<r><r v=\"&x\"/></r></r>;\"><a><a><a></a></a></a></r></r>", false },
        { "an instruction inside an element, then text (the parser loops for ever)", "<r><?pi?>text</r>", false },
        { "an attribute without quotes", "<r a=b><a/></r>", false },
        { "a tag without a name", "<r>< a/></r>", false },
        { "text only", "no markup", false },
        { "an unterminated comment", "<r><!-- <a>", false },
        { "unmatched tags", "<r><a>", false },
    };

    // Every case is checked rather than stopping at the first mismatch, and its label is streamed
    // with any failure.
    for (const auto& c : cases)
        EXPECT_EQ (SafeXml::isSafeToParse (c.text), c.safe) << c.what;

    // parse returns a document for a preset as written, and nullptr for nesting one level past
    // maxElementDepth, so parse applies the same limit as the scan.
    EXPECT_NE (SafeXml::parse (preset.toString()), nullptr);
    EXPECT_EQ (SafeXml::parse (nested (SafeXml::maxElementDepth + 1)), nullptr);
}

// Random documents built from the pieces that change how the parser reads
// what follows: whatever the scan lets through with a limit of 3, the
// parser never reads deeper than 3.
TEST (SafeXml, TheParserNeverReadsDeeperThanTheScanAllows)
{
    // The pieces include partial tags, lone quotes, references with and without their semicolon,
    // and the openers and closers of comments, CDATA, instructions and document types. Random
    // joins of them reach states where the parser's reading of later text depends on what came
    // before.
    const char* pieces[] = { "<a>", "</a>", "<a/>", "<a", ">", "/>", " v=\"", " v='", "\"", "'", "&amp;", "&x;", "&",
                             ";", "&#60;", "&#x3c;", "<!--", "-->", "<![CDATA[", "]]>", "<?", "?>", "<", "</",
                             "x", " ", "=", "<!DOCTYPE r [", "]>", "\n" };
    // Seed 5 makes the same 20000 documents on every run, so any counterexample can be reproduced.
    juce::Random random (5);
    int accepted = 0;

    for (int round = 0; round < 20000; ++round)
    {
        juce::String text = "<r>";
        // Each document is the root tag "<r>" followed by 1 to 60 random pieces.
        const int count = 1 + random.nextInt (60);
        for (int i = 0; i < count; ++i)
            text << pieces[random.nextInt (juce::numElementsInArray (pieces))];

        // Documents the scan refuses at a limit of 3 are skipped, since nothing is claimed about
        // them.
        if (! SafeXml::isSafeToParse (text, 3))
            continue;

        ++accepted;
        // An accepted document may still fail to parse; only documents that parse are measured.
        if (const auto document = juce::XmlDocument::parse (text))
        {
            // ASSERT stops at the first document that parses deeper than 3, and prints its text.
            ASSERT_LE (depthOf (*document), 3) << text;
        }
    }

    // Requiring more than 100 accepted documents keeps a scan that refused nearly everything from
    // passing this test without checking anything.
    EXPECT_GT (accepted, 100);
}

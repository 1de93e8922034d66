#pragma once

#include <JuceHeader.h>

#include <memory>

// XML that comes from outside (host projects, shared preset files, settings
// files people edit) goes through here instead of straight to the framework's
// parser. That parser recurses once per element level, so a document of a
// few hundred kilobytes nested tens of thousands deep overflows the stack and
// takes the host down; and it expands entities declared in the document
// without limit. Our documents are two or three levels deep and never declare
// or use entities of their own, so such documents are refused before parsing.
namespace SafeXml
{
    // Far deeper than any document of ours, far shallower than any stack.
    constexpr int maxElementDepth = 16;

    // Whether the framework's parser can be given the text safely: a linear
    // scan that follows the parser's own reading of tags, attribute values,
    // comments and CDATA sections. It refuses elements nested deeper than
    // maxDepth, entity declarations, references other than the five named
    // ones and character references, processing instructions inside
    // elements (the parser can loop on them for ever) and markup it cannot
    // read the way the parser does.
    bool isSafeToParse (const juce::String& text, int maxDepth = maxElementDepth);

    // The document element, or nothing when the text is not safe to parse
    // or is not XML.
    std::unique_ptr<juce::XmlElement> parse (const juce::String& text);

    // The framework's state block ("VC2!", length, text), read as
    // juce::AudioProcessor::getXmlFromBinary reads it, then parsed as above.
    std::unique_ptr<juce::XmlElement> parseStateBlock (const void* data, int sizeInBytes);
}

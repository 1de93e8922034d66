#include "SafeXml.h"

#include <cstring>

namespace SafeXml
{
    namespace
    {
        bool isSpace (char c) noexcept { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

        // The parser's name characters, with every byte of a multi-byte
        // character counted in: where the two readings differ, the parser
        // fails on what follows or the scan refuses it.
        bool isNameChar (char c) noexcept
        {
            const auto u = static_cast<unsigned char> (c);
            return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9')
                || u == '_' || u == '-' || u == ':' || u == '.' || u >= 0x80;
        }

        bool startsWith (const char* p, const char* prefix) noexcept
        {
            return std::strncmp (p, prefix, std::strlen (prefix)) == 0;
        }

        // For ASCII prefixes: bytes of other characters never match them.
        bool startsWithIgnoringCase (const char* p, const char* prefix) noexcept
        {
            for (; *prefix != 0; ++p, ++prefix)
                if (juce::CharacterFunctions::toLowerCase (static_cast<juce::juce_wchar> (static_cast<unsigned char> (*p))) != *prefix)
                    return false;
            return true;
        }

        bool declaresEntities (const juce::String& text)
        {
            // Markup declarations are rare, so look for their opening first
            // rather than search the whole text with case ignored.
            for (auto at = text.indexOf ("<!"); at >= 0; at = text.indexOf (at + 2, "<!"))
                if (text.substring (at + 2, at + 8).equalsIgnoreCase ("ENTITY"))
                    return true;

            return false;
        }

        class DepthScan
        {
        public:
            DepthScan (const char* text, int maxDepthToAllow) noexcept : p (text), maxDepth (maxDepthToAllow) {}

            bool run() noexcept
            {
                if (! skipMisc())
                    return false;

                if (startsWith (p, "<!DOCTYPE") && ! (skipDoctype() && skipMisc()))
                    return false;

                if (*p != '<' || ! isNameChar (p[1]))
                    return false;

                // Each turn reads one piece of markup or text inside the
                // open elements; the parser stops after the root's end.
                for (;;)
                {
                    if (*p == '<' && isNameChar (p[1]))
                    {
                        if (! readStartTag())
                            return false;
                    }
                    else if (*p == '<' && p[1] == '/')
                    {
                        // The parser takes everything up to the next '>' as
                        // the end tag, whatever it names.
                        const char* end = std::strchr (p, '>');
                        if (end == nullptr)
                            return true;   // the parser stops here too
                        p = end + 1;
                        --depth;
                    }
                    else if (*p == '<')
                    {
                        if (! skipSpecialMarkup())
                            return false;
                    }
                    else if (*p == '&')
                    {
                        if (! skipReference())
                            return false;
                    }
                    else if (*p == 0)
                    {
                        return false;   // unmatched tags: the parser fails as well
                    }
                    else
                    {
                        ++p;
                    }

                    if (depth == 0)
                        return true;
                }
            }

        private:
            bool readStartTag() noexcept
            {
                ++p;
                while (isNameChar (*p))
                    ++p;

                if (++depth > maxDepth)
                    return false;

                for (;;)
                {
                    while (isSpace (*p))
                        ++p;

                    if (p[0] == '/' && p[1] == '>')
                    {
                        p += 2;
                        --depth;
                        return true;
                    }

                    if (*p == '>')
                    {
                        ++p;
                        return true;
                    }

                    if (! readAttribute())
                        return false;
                }
            }

            bool readAttribute() noexcept
            {
                if (! isNameChar (*p))
                    return false;
                while (isNameChar (*p))
                    ++p;
                while (isSpace (*p))
                    ++p;
                if (*p++ != '=')
                    return false;
                while (isSpace (*p))
                    ++p;

                const char quote = *p;
                if (quote != '"' && quote != '\'')
                    return false;

                for (++p; *p != quote; )
                {
                    if (*p == 0)
                        return false;
                    if (*p == '&')
                    {
                        if (! skipReference())
                            return false;
                    }
                    else
                    {
                        ++p;
                    }
                }

                ++p;
                return true;
            }

            // Comments and CDATA sections. Any other '<' that opens no tag
            // makes the parser fail, and a processing instruction inside an
            // element followed by text sends it round in a loop for ever: both
            // are refused.
            bool skipSpecialMarkup() noexcept
            {
                if (startsWith (p, "<!--"))
                    return skipPast (4, "-->");
                if (startsWith (p, "<![CDATA["))
                    return skipPast (9, "]]>");
                return false;
            }

            // The five named references with case ignored, as the parser reads
            // them, and character references. Anything else makes the parser
            // look for a declared entity up to the next ';', wherever it is.
            bool skipReference() noexcept
            {
                ++p;
                for (const char* name : { "amp;", "quot;", "apos;", "lt;", "gt;" })
                {
                    if (startsWithIgnoringCase (p, name))
                    {
                        p += std::strlen (name);
                        return true;
                    }
                }

                if (*p++ != '#')
                    return false;

                const bool hex = *p == 'x' || *p == 'X';
                if (hex)
                    ++p;

                int digits = 0;
                while (hex ? juce::CharacterFunctions::getHexDigitValue (static_cast<juce::juce_wchar> (*p)) >= 0
                           : (*p >= '0' && *p <= '9'))
                {
                    ++p;
                    ++digits;
                }

                if (digits == 0 || digits > (hex ? 8 : 12) || *p != ';')
                    return false;

                ++p;
                return true;
            }

            // White space, comments and processing instructions, as the parser
            // passes over them before the root element (there it does so
            // safely).
            bool skipMisc() noexcept
            {
                for (;;)
                {
                    while (isSpace (*p))
                        ++p;

                    if (startsWith (p, "<!--"))
                    {
                        if (! skipPast (4, "-->"))
                            return false;
                    }
                    else if (startsWith (p, "<?"))
                    {
                        if (! skipPast (2, "?>"))
                            return false;
                    }
                    else
                    {
                        return true;
                    }
                }
            }

            // The parser reads a document type declaration by balancing
            // angle brackets.
            bool skipDoctype() noexcept
            {
                p += 9;
                for (int open = 1; open > 0; ++p)
                {
                    if (*p == 0)
                        return false;
                    if (*p == '<')
                        ++open;
                    else if (*p == '>')
                        --open;
                }
                return true;
            }

            bool skipPast (size_t openingLength, const char* terminator) noexcept
            {
                const char* end = std::strstr (p + openingLength, terminator);
                if (end == nullptr)
                    return false;
                p = end + std::strlen (terminator);
                return true;
            }

            const char* p;
            const int maxDepth;
            int depth = 0;
        };
    }

    bool isSafeToParse (const juce::String& text, int maxDepth)
    {
        return ! declaresEntities (text) && DepthScan (text.toRawUTF8(), maxDepth).run();
    }

    std::unique_ptr<juce::XmlElement> parse (const juce::String& text)
    {
        if (! isSafeToParse (text))
            return nullptr;

        return juce::XmlDocument::parse (text);
    }

    std::unique_ptr<juce::XmlElement> parseStateBlock (const void* data, int sizeInBytes)
    {
        constexpr juce::uint32 magic = 0x21324356;   // "VC2!"

        if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != magic)
            return nullptr;

        const auto length = static_cast<int> (juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4)));
        if (length <= 0)
            return nullptr;

        return parse (juce::String::fromUTF8 (static_cast<const char*> (data) + 8, juce::jmin (sizeInBytes - 8, length)));
    }
}

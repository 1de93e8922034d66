/*
 * Builds the temporary names that DurableWrite uses, and reads them back. stemFor shortens a long
 * file name and marks it with a checksum, and randomPart makes the random digits.
 * stemOfTemporaryName accepts only names of exactly that form and returns their stem.
 */
#include "TemporaryNames.h"

#include <cstdio>
#include <string_view>

namespace kestrune::DurableWrite
{
    const std::string temporaryPrefix (".");
    const std::string temporarySuffix (".saving");

    namespace
    {
        constexpr size_t randomPartLength = 16;
        constexpr size_t longestExtension = 16;

        // The text cut to at most maxBytes, never inside a character (some
        // file systems take only valid UTF-8 names).
        std::string cutAtCharacter (const std::string& text, size_t maxBytes)
        {
            if (text.size() <= maxBytes)
                return text;

            auto end = maxBytes;
            // A byte of the form 10xxxxxx continues a UTF-8 character, so the cut moves back until
            // text[end], the first byte dropped, starts a character. text[maxBytes] exists because
            // the text is longer than maxBytes.
            while (end > 0 && (static_cast<unsigned char> (text[end]) & 0xc0) == 0x80)
                --end;
            return text.substr (0, end);
        }

        juce::uint32 checksumOf (const std::string& text)
        {
            // 32-bit FNV-1a: the offset basis, then for each byte an XOR followed by a multiply by
            // the FNV prime, wrapping modulo 2^32.
            juce::uint32 hash = 2166136261u;
            for (const auto c : text)
                hash = (hash ^ static_cast<unsigned char> (c)) * 16777619u;
            return hash;
        }
    }

    std::string stemFor (const std::string& fileName)
    {
        if (fileName.size() <= longestNamePart)
            return fileName;

        const auto dot = fileName.rfind ('.');
        // The extension is kept only when the last dot is not the first byte and the extension,
        // dot included, is at most 16 bytes. Otherwise the tail is the checksum alone.
        const auto extension = dot != std::string::npos && dot > 0 && fileName.size() - dot <= longestExtension
                                   ? fileName.substr (dot) : std::string();

        char checksum[16];
        std::snprintf (checksum, sizeof (checksum), "~%08x", static_cast<unsigned> (checksumOf (fileName)));
        const std::string tail = checksum + extension;
        // Example: a 250-byte name with a 5-byte extension gets a 14-byte tail, so its first 186
        // bytes are kept, for 200 bytes in all (fewer if the cut backs off a character).
        return cutAtCharacter (fileName, longestNamePart - tail.size()) + tail;
    }

    std::string randomPart (juce::Random& random)
    {
        char digits[randomPartLength + 1];
        // %016llx pads with zeros, so the part is always exactly 16 digits. The 17th byte holds
        // the terminator.
        std::snprintf (digits, sizeof (digits), "%016llx", static_cast<unsigned long long> (random.nextInt64()));
        return digits;
    }

    std::optional<std::string> stemOfTemporaryName (const std::string& name)
    {
        // Prefix, dot, random part and suffix take 1 + 1 + 16 + 7 = 25 bytes. A longer name leaves
        // a non-empty stem and makes randomStart - 1 a valid index.
        const auto fixedPart = temporaryPrefix.size() + 1 + randomPartLength + temporarySuffix.size();
        if (name.size() <= fixedPart
            || name.compare (0, temporaryPrefix.size(), temporaryPrefix) != 0
            || name.compare (name.size() - temporarySuffix.size(), temporarySuffix.size(), temporarySuffix) != 0)
            return std::nullopt;

        const auto randomStart = name.size() - temporarySuffix.size() - randomPartLength;
        if (name[randomStart - 1] != '.')
            return std::nullopt;

        for (size_t i = randomStart; i < randomStart + randomPartLength; ++i)
            if (std::string_view ("0123456789abcdef").find (name[i]) == std::string_view::npos)
                return std::nullopt;

        auto stem = name.substr (temporaryPrefix.size(), randomStart - 1 - temporaryPrefix.size());
        // stemFor never makes a stem longer than longestNamePart, so such a name is not taken for
        // a temporary one.
        if (stem.size() > longestNamePart)
            return std::nullopt;

        return stem;
    }
}

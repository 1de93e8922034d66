#pragma once

#include <JuceHeader.h>

#include <optional>
#include <string>

// How the durable writer names its temporary files: "." + the file's name
// (shortened when long) + "." + a random number of exactly 16 lower-case
// hexadecimal digits + ".saving". Hidden, and not ending in the preset
// suffix, so that one left by a crash is never listed as a preset. The
// sweep of leftovers matches exactly this form, so that no file of the
// user's that merely looks alike is ever taken for one.
namespace kestrune::DurableWrite
{
    extern const std::string temporaryPrefix;
    extern const std::string temporarySuffix;

    // A temporary name must fit in a folder entry (255 bytes) with the
    // prefix, random part and suffix added to the file's own name.
    constexpr size_t longestNamePart = 200;

    // What a temporary name holds of its file's name: the name itself, or
    // for one too long to fit its start, a checksum of the whole name and
    // its extension. The stem thus still ends as the file's name does, and
    // tells which file of a folder it was made for.
    std::string stemFor (const std::string& fileName);

    // A new random part for a temporary name.
    std::string randomPart (juce::Random& random);

    // The stem of a name in exactly the form above, or nothing for any
    // other name.
    std::optional<std::string> stemOfTemporaryName (const std::string& name);
}

/*
 * Lists the files the tool writes. Each entry pairs a path below the repository root with a
 * function that produces the file's bytes. Pictures also keep their drawing function so callers
 * can compare images instead of encoded bytes. The list is built on first use and kept in a
 * function-local static.
 */
#include "PictureStyle.h"
#include "ProductPictures.h"

namespace velmora::pictures
{
namespace
{
// make encodes draw's result to PNG on each call. draw is copied into the lambda and also stored
// as is.
GeneratedFile picture (const char* relativePath, std::function<juce::Image()> draw)
{
    return { relativePath, [draw] { return pngData (draw()); }, draw };
}

// Serialises the globe path in the framework's binary path format. This entry has no draw
// function.
juce::MemoryBlock globePathData()
{
    juce::MemoryOutputStream out;
    globePath().writePathToStream (out);
    return out.getMemoryBlock();
}
}

const std::vector<GeneratedFile>& generatedFiles()
{
    // The default background and the "picture" file are the same drawing:
    // switching the picture on shows what the editor opened with.
    static const std::vector<GeneratedFile> files {
        picture ("resources/embedded/background.png", [] { return drawBackground (BackgroundStyle::picture); }),
        picture ("resources/backgrounds/picture_key.png", [] { return drawBackground (BackgroundStyle::picture); }),
        picture ("resources/backgrounds/plain_key.png", [] { return drawBackground (BackgroundStyle::plain); }),
        picture ("resources/embedded/switch.png", drawModuleSwitch),
        picture ("resources/embedded/tap.png", drawTapButton),
        picture ("resources/embedded/up.png", drawOctaveSwitch),
        picture ("resources/embedded/rev.png", drawReverseSwitch),
        picture ("resources/embedded/pre.png", drawPreSwitch),
        picture ("resources/embedded/logo.png", drawTitleBarLogo),
        { "resources/embedded/globe.path", globePathData, {} },
    };
    // A reference to the static list, valid until the program exits.
    return files;
}
}

// Draws the product's pictures into the source tree:
//
//   velmora_pictures <repository root>
//
// writes every file of the catalogue (backgrounds, switch filmstrips, logo,
// web icon) below that folder. Commit what it writes; the unit tests compare
// the committed files with a fresh drawing.
//
//   velmora_pictures --mock <folder>
//
// renders a stand-in of the editor with both backgrounds, switches off and
// on, at 1x and 2x, for judging the pictures together.

#include "EditorMock.h"
#include "PictureStyle.h"

#include <iostream>

namespace
{
int writeMocks (const juce::File& folder)
{
    using velmora::pictures::BackgroundStyle;

    if (! folder.createDirectory())
        return 1;

    for (const auto style : { BackgroundStyle::picture, BackgroundStyle::plain })
    {
        for (const auto on : { false, true })
        {
            for (const auto width : { 880, 1760 })
            {
                const auto name = juce::String ("mock-") + (style == BackgroundStyle::picture ? "picture" : "plain")
                                  + (on ? "-on-" : "-off-") + juce::String (width) + ".png";
                const auto png = velmora::pictures::pngData (velmora::pictures::renderEditorMock (style, width, on));

                if (! folder.getChildFile (name).replaceWithData (png.getData(), png.getSize()))
                    return 1;

                std::cout << folder.getChildFile (name).getFullPathName() << "\n";
            }
        }
    }

    return 0;
}
}

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;

    if (argc == 3 && juce::String (argv[1]) == "--mock")
        return writeMocks (juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (argv[2])));

    if (argc != 2)
    {
        std::cerr << "usage: velmora_pictures <repository root> | --mock <folder>\n";
        return 2;
    }
    const auto root = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (argv[1]));

    if (! root.getChildFile ("resources").isDirectory())
    {
        std::cerr << root.getFullPathName() << " has no resources folder\n";
        return 2;
    }

    for (const auto& file : velmora::pictures::generatedFiles())
    {
        const auto target = root.getChildFile (file.relativePath);
        const auto data = file.make();

        if (! target.getParentDirectory().createDirectory() || ! target.replaceWithData (data.getData(), data.getSize()))
        {
            std::cerr << "could not write " << target.getFullPathName() << "\n";
            return 1;
        }

        std::cout << file.relativePath << ": " << data.getSize() << " bytes\n";
    }

    return 0;
}

#pragma once

#include <JuceHeader.h>

// Where the two background pictures and the file remembering the user's
// choice lie.
struct BackgroundLocations
{
    juce::String folder;   // holds "picture_key.png" and "plain_key.png"
    juce::File choiceFile; // "savedBkgrd.txt"

    // This platform's places; dataFolderPath is the processor's data folder.
    static BackgroundLocations forThisPlatform (const juce::String& dataFolderPath);
};

namespace BackgroundPictures
{
    constexpr auto pictureName = "picture_key.png";
    constexpr auto plainName = "plain_key.png";

    // Whether a stored choice can name a picture: a plain file name, never a
    // path, and not a hidden or home-relative name. Anything else in the
    // choice file is treated as no choice.
    bool isPlainFileName (const juce::String& name);

    // The picture in a file, decoded once and then shared through the image
    // cache; a null image when the file is not a regular file holding a PNG
    // or JPEG picture of a sensible size that decodes cleanly.
    juce::Image load (const juce::File& file);
}

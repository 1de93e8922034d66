#pragma once

#include "PictureDecoding.h"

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

    // The picture in a file, read and decoded on the calling thread (the
    // window has PictureWorker do it on one of its own): a null image when
    // the file is not a regular file holding a PNG or JPEG picture that
    // decodes cleanly within the bounds, or when the control stops it. A
    // file refused for what it holds is not read again while it stays as it
    // was. Any thread.
    juce::Image readAndDecode (const juce::File& file, const PictureDecoding::Control& control = {},
                               PictureDecoding::Work* work = nullptr);

    // The same, on the calling thread, decoded once and then shared through
    // the image cache (for the tests and the benchmark). Message thread.
    juce::Image load (const juce::File& file);
}

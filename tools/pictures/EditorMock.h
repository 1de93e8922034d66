// A stand-in of the editor for judging the pictures by eye: the background,
// the product's knobs, the switch filmstrips, labels, keyboard and title bar
// at the main window's positions, rendered without a window.

#pragma once

#include "ProductPictures.h"

namespace velmora::pictures
{
/** Renders the stand-in at the given width (880 is the design size). */
juce::Image renderEditorMock (BackgroundStyle style, int width, bool switchesOn);
}

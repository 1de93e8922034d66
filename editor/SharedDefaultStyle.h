#pragma once

#include <JuceHeader.h>

#include <memory>

#include "lookandfeel/CorvexLookAndFeel_V1.h"

// The product's style as the process-wide default look-and-feel, shared by
// every open main window of the process.
//
// The framework keeps only a plain pointer to its default, and every
// component without a style of its own (the preset panels, tooltips, pop-up
// menus, alert boxes, and the fonts that name no typeface) draws with it.
// Were it one window's own, that window going would strip the look from all
// the others. So the first window to ask makes the style and makes it the
// default; later windows share it, and it stays the default until the last
// window lets go of it.
namespace SharedDefaultStyle
{
    // The shared style, with typeface as its default sans-serif typeface when
    // it is made here; it is the process's default look-and-feel on return.
    // Message thread only.
    std::shared_ptr<kestrune::CorvexLookAndFeel_V1> acquire (const juce::Typeface::Ptr& typeface);
}

#pragma once

#include <JuceHeader.h>

// What the browser's overlays (program panel, presets panel, help sheet)
// share: how they fade and which key closes them.
namespace kestrune
{
    // Escape with no Shift, Ctrl, Alt or Command key down.
    bool isPlainEscape (const juce::KeyPress& key);

    // Fades a component out (only while it is on screen) and hides it.
    void fadeOutAndHide (juce::Component& component, int fadeTimeMs);

    // Fades a component in unless it is already fully shown.
    void fadeIn (juce::Component& component, int fadeTimeMs);
}

#include "OverlayHelpers.h"

namespace kestrune
{
    bool isPlainEscape (const juce::KeyPress& key)
    {
        const auto mods = key.getModifiers();
        return key.getKeyCode() == juce::KeyPress::escapeKey
            && ! (mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown() || mods.isCommandDown());
    }

    void fadeOutAndHide (juce::Component& component, int fadeTimeMs)
    {
        // Animates only while the component is on screen, and hides it at once.
        juce::Desktop::getInstance().getAnimator().fadeOut (&component, fadeTimeMs);
    }

    void fadeIn (juce::Component& component, int fadeTimeMs)
    {
        juce::Desktop::getInstance().getAnimator().fadeIn (&component, fadeTimeMs);
    }
}

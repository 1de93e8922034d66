/*
 * Gives the label its button behaviour: entering it saves the text colour it would inherit and
 * turns the text red, leaving it restores that colour, and a release inside its bounds calls
 * onClick.
 */
#include "ClickLabel.h"

namespace kestrune
{
    bool ClickLabel::isPlainPointerEvent (const juce::MouseEvent& e) const
    {
        // Disabled labels, drags and popup-menu clicks are ignored by all three handlers.
        return isEnabled() && ! e.mouseWasDraggedSinceMouseDown() && ! e.mods.isPopupMenu();
    }

    void ClickLabel::mouseEnter (const juce::MouseEvent& e)
    {
        if (isPlainPointerEvent (e) && getLocalBounds().contains (e.getPosition()))
        {
            // Saved at each entry, so a colour set while the pointer was away is the one restored.
            normalTextColour = findColour (juce::Label::textColourId, true);
            setColour (juce::Label::textColourId, juce::Colour (0xffff0000));
        }
    }

    void ClickLabel::mouseExit (const juce::MouseEvent& e)
    {
        if (isPlainPointerEvent (e))
            setColour (juce::Label::textColourId, normalTextColour);
    }

    void ClickLabel::mouseUp (const juce::MouseEvent& e)
    {
        if (isPlainPointerEvent (e) && getLocalBounds().contains (e.getPosition()) && onClick)
            onClick();
    }
}

/*
 * Returns no tip while showTips is false; otherwise the base TooltipWindow supplies it.
 */
#include "myToolTipWindow.h"

myToolTipWindow::~myToolTipWindow() = default;

juce::String myToolTipWindow::getTipFor (juce::Component& c)
{
    if (! showTips)
        return {};

    return juce::TooltipWindow::getTipFor (c);
}

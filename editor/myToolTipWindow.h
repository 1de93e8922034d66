#pragma once

#include <JuceHeader.h>

// The editor's tooltip window: the framework's, but silent while the user
// has switched tooltips off.
class myToolTipWindow : public juce::TooltipWindow
{
public:
    using juce::TooltipWindow::TooltipWindow;
    ~myToolTipWindow() override;

    juce::String getTipFor (juce::Component&) override;

    bool showTips = true;
};

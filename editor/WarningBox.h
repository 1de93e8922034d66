#pragma once

#include <JuceHeader.h>

// An asynchronous warning box with one button. Hosts can run the editor
// where no screen exists (validators, render farms); there the box is left
// out rather than built without a display.
inline void showWarningBox (const juce::String& title, const juce::String& message)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        return;

    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, title, message);
}

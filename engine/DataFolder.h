#pragma once

#include <JuceHeader.h>

// Where the maker keeps per-user data. On Windows this is the roaming
// application-data folder; elsewhere the framework's user application data
// location (~/Library on macOS, ~/.config on Linux).
namespace DataFolder
{
    // Full path of the base folder, or an empty text when the system cannot say.
    juce::String basePath();

    // basePath + "/Kestrune Data/velmora_key", with "/" on every platform.
    juce::String pathFor (const juce::String& base);

    // Tells the user, in a message box titled with the folder's path, why the
    // folder could not be made. Hosts may build the plug-in off the message
    // thread and some run without a display, so the box is shown from the
    // message thread and only where there is a screen to show it on.
    void reportCreationFailure (const juce::String& folderPath, const juce::String& errorText);
}

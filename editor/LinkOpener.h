#pragma once

#include <JuceHeader.h>

// Opens a web link in the user's browser and says whether that worked.
//
// On Linux the framework hands the link to a shell and reports success
// whatever happens, so a desktop without a program to open links fails
// silently. Here the opener is looked up on the search path and started
// directly, with the link as its one argument (never through a shell); it
// counts as failed when no opener is found or each one found exits with an
// error. One still running after a short wait (a browser started in the
// foreground) counts as opened. Elsewhere the framework's launch is used.
struct LinkOpener
{
    // Programs tried in turn, as the framework tries them on Linux.
    juce::StringArray programs { "xdg-open", "x-www-browser", "firefox", "google-chrome", "chromium-browser", "konqueror" };

    // Folders searched for them, separated by ':'; the PATH of the process
    // when empty.
    juce::String searchPath;

    // How long to wait for a program's answer before taking it as opened.
    int answerWaitMs = 2000;

    bool open (const juce::URL& link) const;

    // The first executable file called name in the search path's folders;
    // a name with a separator is taken as it stands.
    juce::File find (const juce::String& name) const;
};

#pragma once

#include <JuceHeader.h>

#include <functional>
#include <vector>

// Opens a web link in the user's browser and says whether that worked.
//
// On Linux the framework hands the link to a shell and reports success
// whatever happens, so a desktop without a program to open links fails
// silently. Here the opener is looked up on the search path and run with
// the link as its one argument, which no shell ever reads as a command; it
// counts as failed when no opener is found or each one tried exits with an
// error. The message thread waits for answers once per click, for all
// openers tried together. An opener still running when that wait ends (a
// browser started in the foreground) counts as opened, and is left to end
// on its own without staying behind as a zombie of the host's, whether or
// not the host takes in orphaned processes. Elsewhere the framework's
// launch is used.
struct LinkOpener
{
    // Programs tried in turn, as the framework tries them on Linux.
    juce::StringArray programs { "xdg-open", "x-www-browser", "firefox", "google-chrome", "chromium-browser", "konqueror" };

    // Folders searched for them, separated by ':'; the PATH of the process
    // when empty.
    juce::String searchPath;

    // How long one click waits for answers, over all programs tried.
    int waitBudgetMs = 2000;

    // An opener is started only while this much of the wait is left: one
    // still running at the end has then run long enough to be taken for a
    // browser, not for an opener about to fail.
    int minimumRunMs = 500;

    // A steady clock in milliseconds, the system's by default. The wait
    // reads it again at least every few tens of milliseconds.
    std::function<double()> clock = [] { return juce::Time::getMillisecondCounterHiRes(); };

    bool open (const juce::URL& link) const;

    // The first executable file called name in the search path's folders;
    // a name with a separator is taken as it stands.
    juce::File find (const juce::String& name) const;

    // The process ids of the waiting shells left running after a click
    // (each waits for its opener, so that the opener is never orphaned in a
    // host that takes orphans in); the message thread collects each once it
    // has ended.
    static std::vector<int> shellsLeftRunning();
    // Collects those of them that have ended.
    static void collectEndedShells();
};

#pragma once

#include <JuceHeader.h>

#include <functional>
#include <memory>
#include <vector>

// Opens a web link in the user's browser and says whether that worked,
// without ever holding up the message thread.
//
// On Linux the framework hands the link to a shell and reports success
// whatever happens, so a desktop without a program to open links fails
// silently. Here the opener is looked up on the search path and run with
// the link as its one argument, which no shell ever reads as a command; it
// counts as failed when no opener is found or each one tried exits with an
// error. open() starts the first opener and returns; a timer on the message
// thread then reads its answer, starts the next opener after a failure and
// gives the answer once it is known, all within one wait per click. An
// opener still running when that wait ends (a browser started in the
// foreground) counts as opened, and is left to end on its own without
// staying behind as a zombie of the host's, whether or not the host takes
// in orphaned processes. Elsewhere the framework's launch is used.
class LinkOpener : private juce::Timer
{
public:
    LinkOpener();

    // A wait still going on is given up: its answer never comes, and an
    // opener still running is left to end on its own, as at the wait's end.
    ~LinkOpener() override;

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
    // reads it again every few tens of milliseconds.
    std::function<double()> clock = [] { return juce::Time::getMillisecondCounterHiRes(); };

    // Starts opening the link and returns at once. whenAnswered gets true
    // once an opener took the link, false when none did; on the message
    // thread, and before open() returns when no opener could be started at
    // all. While an earlier link still waits for its answer, another is
    // refused (false is returned and whenAnswered never called): that
    // answer is on its way.
    bool open (const juce::URL& link, std::function<void (bool opened)> whenAnswered);

    bool isWaiting() const;

    // The first executable file called name in the search path's folders;
    // a name with a separator is taken as it stands.
    juce::File find (const juce::String& name) const;

    // The process ids of the waiting shells left to end on their own (each
    // waits for its opener, so that the opener is never orphaned in a host
    // that takes orphans in, or was stopped and is about to end); the
    // message thread collects each once it has ended.
    static std::vector<int> shellsLeftRunning();
    // Collects those of them that have ended.
    static void collectEndedShells();

private:
    struct Wait;
    std::unique_ptr<Wait> wait;

    bool startNextOpener();
    void timerCallback() override;
    void answer (bool opened);

    JUCE_DECLARE_NON_COPYABLE (LinkOpener)
};

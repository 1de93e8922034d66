/*
 * Runs link openers on Linux and the BSDs one after another under a single deadline per click, and
 * elsewhere hands the link straight to the framework's launch. open() checks the address, creates
 * a Wait holding the callback and deadline, and starts the first opener found. timerCallback then
 * reads that opener's shell every 20 ms and starts the next program after a failure. answer() ends
 * every wait that gets a result: it stops the timer and calls the callback once. find() serves
 * both builds; executability is judged by access() on Linux and by existence elsewhere.
 */
#include "LinkOpener.h"

#if JUCE_LINUX || JUCE_BSD
 #include <unistd.h>

 #include "ChildProcessHandle.h"
 #include "WaitingShell.h"

namespace
{
    // How often the message thread looks for an answer and reads the clock.
    constexpr int clockReadingMs = 20;

    bool isExecutableFile (const juce::File& file)
    {
        // existsAsFile rules out folders, which access() with X_OK would also accept since they
        // can be entered.
        return file.existsAsFile() && ::access (file.getFullPathName().toRawUTF8(), X_OK) == 0;
    }
}

// One click's wait: its openers tried in turn, one at a time.
struct LinkOpener::Wait
{
    juce::String address;
    double deadline = 0.0;
    // Index into programs of the next name to try; it only grows, so a program that failed is not
    // tried again in the same click.
    int nextProgram = 0;
    std::function<void (bool)> whenAnswered;
    std::unique_ptr<WaitingShell> shell;
};

LinkOpener::LinkOpener() = default;

LinkOpener::~LinkOpener()
{
    stopTimer();
}

bool LinkOpener::open (const juce::URL& link, std::function<void (bool)> whenAnswered)
{
    // The earlier wait keeps its callback; this link is refused without an answer.
    if (isWaiting())
        return false;

    // The full address, parameters included, becomes the opener's single argument.
    const auto address = link.toString (true);

    // An address that an opener could read as one of its options is no link.
    if (address.isEmpty() || address.startsWithChar ('-'))
    {
        // Answered before open() returns, and true is returned because an answer was given.
        whenAnswered (false);
        return true;
    }

    wait = std::make_unique<Wait>();
    wait->address = address;
    wait->whenAnswered = std::move (whenAnswered);

    // One wait for the whole click, however many openers fail in it.
    wait->deadline = clock() + juce::jmax (0, waitBudgetMs);

    // The timer runs only while a shell exists, so timerCallback can always read wait->shell.
    if (startNextOpener())
        startTimer (clockReadingMs);
    else
        answer (false);

    return true;
}

bool LinkOpener::startNextOpener()
{
    while (wait->nextProgram < programs.size())
    {
        // Names that resolve to no executable file are skipped without using up any of the wait.
        const auto program = find (programs[wait->nextProgram++]);
        if (program == juce::File())
            continue;

        // With the defaults (2000 ms budget, 500 ms minimum), if openers have failed for 1600 ms
        // only 400 ms remain, so no further opener starts and the click fails. At least 1 ms must
        // remain even when minimumRunMs is zero or negative.
        if (wait->deadline - clock() < juce::jmax (1, minimumRunMs))
            return false;

        // A shell that cannot be started counts like a missing program, and the loop moves on.
        wait->shell = WaitingShell::start (program, wait->address);
        if (wait->shell != nullptr)
            return true;
    }

    return false;
}

void LinkOpener::timerCallback()
{
    switch (wait->shell->readAnswer())
    {
        case WaitingShell::Answer::none:
            // Still running at the end of the wait: taken for a browser.
            if (clock() >= wait->deadline)
                answer (true);
            // Otherwise the timer keeps running and the shell is read again on the next tick.
            return;

        case WaitingShell::Answer::opened:
            wait->shell.reset();
            answer (true);
            return;

        case WaitingShell::Answer::failed:
            wait->shell.reset();
            // The next opener starts only if enough of the same deadline is left; otherwise the
            // click fails.
            if (! startNextOpener())
                answer (false);
            return;
    }
}

std::vector<int> LinkOpener::shellsLeftRunning()
{
    return ChildReaper::waitingIds();
}

void LinkOpener::collectEndedShells()
{
    ChildReaper::collectEnded();
}
#else
namespace
{
    // Without access() only existence is checked; there is no executable bit to test.
    bool isExecutableFile (const juce::File& file) { return file.existsAsFile(); }
}

struct LinkOpener::Wait
{
    std::function<void (bool)> whenAnswered;
};

LinkOpener::LinkOpener() = default;
LinkOpener::~LinkOpener() = default;

bool LinkOpener::open (const juce::URL& link, std::function<void (bool)> whenAnswered)
{
    // The framework's own launch result is passed on synchronously, so no wait is ever created
    // here.
    whenAnswered (link.launchInDefaultBrowser());
    return true;
}

bool LinkOpener::startNextOpener() { return false; }

void LinkOpener::timerCallback() {}

std::vector<int> LinkOpener::shellsLeftRunning() { return {}; }

void LinkOpener::collectEndedShells() {}
#endif

juce::File LinkOpener::find (const juce::String& name) const
{
    if (name.isEmpty())
        return {};

    // Only an absolute path is accepted; a relative one with a separator would depend on the
    // host's working directory.
    if (name.containsChar (juce::File::getSeparatorChar()))
        return juce::File::isAbsolutePath (name) && isExecutableFile (juce::File (name)) ? juce::File (name) : juce::File();

    const auto folders = searchPath.isNotEmpty() ? searchPath
                                                 : juce::SystemStats::getEnvironmentVariable ("PATH", {});

    for (const auto& folder : juce::StringArray::fromTokens (folders, ":", {}))
    {
        // Relative entries in the search path, such as ".", are skipped for the same reason.
        if (! juce::File::isAbsolutePath (folder))
            continue;

        const auto candidate = juce::File (folder).getChildFile (name);
        if (isExecutableFile (candidate))
            return candidate;
    }

    return {};
}

bool LinkOpener::isWaiting() const
{
    return wait != nullptr;
}

void LinkOpener::answer (bool opened)
{
    stopTimer();
    // The callback is moved out and the wait dropped before it is called, so the callback may call
    // open() again without that new wait being destroyed.
    const auto whenAnswered = std::move (wait->whenAnswered);
    wait.reset();
    whenAnswered (opened);
}

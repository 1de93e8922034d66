#pragma once

#include <JuceHeader.h>

#if JUCE_LINUX || JUCE_BSD
 #include <memory>
 #include <string>

 #include "ChildProcessHandle.h"
 #include "StatusPipe.h"

// One opener run with the link as its one argument, and its exit status.
//
// An opener may stay in the foreground for as long as the browser runs,
// and a child of ours that ends becomes a zombie until we collect it.
// Waiting for it on a thread of ours is no option: the host may unload
// the plug-in while that thread still runs its code. So each opener is
// run by a small waiting shell of ours, which passes its exit status
// back through a pipe. The link is one of the shell's arguments, handed
// on by "$@" as it stands: the shell never reads it as a command.
class WaitingShell
{
public:
    enum class Answer { none, opened, failed };

    // The shell running program with argument; null when it could not be
    // started.
    static std::unique_ptr<WaitingShell> start (const juce::File& program, const juce::String& argument);

    // A shell that has answered is about to end and is collected now or
    // later. One whose opener has not answered is left to end on its own:
    // killing the shell would orphan the opener, and a host that takes
    // orphans in would keep it as a zombie once it ends, so there the
    // shell stays to collect it and is itself collected later. Elsewhere
    // the shell is stopped and the system collects the orphaned opener.
    ~WaitingShell();

    // The opener's exit status as the shell reports it, once the whole
    // line is there; none while it is not.
    Answer readAnswer();

private:
    WaitingShell() = default;

    Answer answer (Answer given);

    std::unique_ptr<StatusPipe> pipe;
    std::unique_ptr<ChildProcessHandle> shell;
    std::string line;
    bool answered = false;

    JUCE_DECLARE_NON_COPYABLE (WaitingShell)
};
#endif

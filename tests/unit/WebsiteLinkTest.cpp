#include "EditorFixture.h"
#include "../HelperProcess.h"
#include "../MessageLoop.h"

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#if JUCE_LINUX
 #include <csignal>
 #include <fcntl.h>
 #include <sys/prctl.h>
 #include <sys/stat.h>
 #include <sys/wait.h>
 #include <unistd.h>
#endif

#if JUCE_LINUX
namespace
{
    juce::File script (const juce::File& folder, const juce::String& name, const juce::String& body)
    {
        const auto file = folder.getChildFile (name);
        file.replaceWithText ("#!/bin/sh\n" + body + "\n", false, false, "\n");
        file.setExecutePermission (true);
        return file;
    }

    struct ProcessState
    {
        char state;
        int parent;
        int session;
    };

    // From /proc ("pid (name) state ppid pgrp session ...", where the name
    // may hold blanks and brackets); none once the process is gone.
    std::optional<ProcessState> processState (const std::string& pid)
    {
        std::ifstream in ("/proc/" + pid + "/stat");
        std::string stat;
        if (! std::getline (in, stat))
            return std::nullopt;

        std::istringstream rest (stat.substr (stat.rfind (')') + 1));
        ProcessState process {};
        int group = 0;
        if (! (rest >> process.state >> process.parent >> group >> process.session))
            return std::nullopt;
        return process;
    }

    // Children of this process that have ended and wait to be collected,
    // among those in a session of their own, as the link's openers run.
    // (The framework runs short-lived tools of its own in ours.)
    int zombieChildren()
    {
        int count = 0;
        for (const auto& entry : std::filesystem::directory_iterator ("/proc"))
        {
            const auto name = entry.path().filename().string();
            if (name.find_first_not_of ("0123456789") != std::string::npos)
                continue;
            if (const auto process = processState (name);
                process && process->state == 'Z' && process->parent == (int) ::getpid() && process->session != (int) ::getsid (0))
                ++count;
        }
        return count;
    }

    // The answer to one click, once the message loop has brought it; none
    // when the opener refused the click.
    std::optional<bool> openAndWait (LinkOpener& opener, const juce::URL& link)
    {
        auto answer = std::make_shared<std::optional<bool>>();
        if (! opener.open (link, [answer] (bool opened) { *answer = opened; }))
            return std::nullopt;
        messageloop::runUntil ([answer] { return answer->has_value(); });
        return *answer;
    }

    // Until a child of ours has ended, without collecting it; at once for a
    // process that is no child of ours.
    void awaitEnd (int pid)
    {
        siginfo_t info {};
        while (::waitid (P_PID, (id_t) pid, &info, WEXITED | WNOWAIT) < 0 && errno == EINTR)
        {
        }
    }

    // Openers as scripts in a scratch folder, and a link opener whose clock
    // moves only when they say: each writes into "now" the time at which it
    // answers, so a test sets how long each takes without waiting for it.
    // One that stays open (a browser in the foreground) writes its process
    // id into "pid" and blocks on the "stay" pipe until release().
    struct FakeOpeners
    {
        FakeOpeners()
        {
            ::mkfifo (path ("stay").toRawUTF8(), 0600);
            // Held open for reading and writing, so that an opener opens it
            // without waiting and reads nothing until this end is closed.
            stay = ::open (path ("stay").toRawUTF8(), O_RDWR | O_CLOEXEC);
            useThem (opener, folder);
        }

        // Points a link opener at the openers in the folder, on their clock.
        static void useThem (LinkOpener& linkOpener, const juce::File& openers)
        {
            linkOpener.searchPath = openers.getFullPathName();
            linkOpener.clock = [openers] { return openers.getChildFile ("now").loadFileAsString().getDoubleValue(); };
        }

        ~FakeOpeners()
        {
            // The pipe goes before this end of it closes: an opener that
            // has yet to open it then finds nothing, rather than waiting
            // for ever for a writer that will not come.
            ::unlink (path ("stay").toRawUTF8());
            release();
            folder.deleteRecursively();
        }

        juce::String path (const char* name) const { return folder.getChildFile (name).getFullPathName(); }

        void add (const juce::String& name, const juce::String& before, int answersAtMs, const juce::String& after)
        {
            script (folder, name, "echo \"$1\" >> '" + path ("started") + "'\n" + before + "\necho "
                                      + juce::String (answersAtMs) + " > '" + path ("now") + "'\n" + after);
        }

        void fails (const juce::String& name, int atMs) { add (name, ":", atMs, "exit 1"); }
        void takesTheLink (const juce::String& name, int atMs) { add (name, ":", atMs, "exit 0"); }
        void staysOpen (const juce::String& name, int fromMs)
        {
            add (name, "exec 4< '" + path ("stay") + "'\necho $$ > '" + path ("pid") + "'", fromMs, "read line <&4");
        }

        int started() const { return juce::StringArray::fromLines (folder.getChildFile ("started").loadFileAsString().trim()).size(); }
        std::string openerPid() const { return openerPid (folder); }
        static std::string openerPid (const juce::File& openers) { return openers.getChildFile ("pid").loadFileAsString().trim().toStdString(); }

        // Lets an opener that stays open end.
        void release()
        {
            if (stay >= 0)
                ::close (stay);
            stay = -1;
        }

        // Lets one opener that waits for a line go on, whether it waits
        // already or not yet; from any thread.
        void letOneGo() const
        {
            [[maybe_unused]] const auto written = ::write (stay, "go\n", 3);
        }

        const juce::File folder = makeScratchFolder ("velmora-opener");
        int stay = -1;
        LinkOpener opener;
    };

    const juce::URL websiteLink { MainWindow::websiteAddress };
}

TEST (WebsiteLink, OpensOnlyWhenAnOpenerTakesTheLink)
{
    const auto folder = makeScratchFolder ("velmora-opener");
    const auto received = folder.getChildFile ("received");
    const juce::URL link (juce::String (MainWindow::websiteAddress) + "?a=1&b=$(touch%20" + folder.getChildFile ("shell").getFullPathName() + ")");

    LinkOpener opener;
    opener.searchPath = folder.getFullPathName();

    // No program to open links: the framework would report success here.
    EXPECT_EQ (openAndWait (opener, link), false);

    script (folder, "xdg-open", "exit 4");
    EXPECT_EQ (openAndWait (opener, link), false);

    // The next program in turn; the link reaches it as its one argument,
    // untouched by any shell.
    script (folder, "x-www-browser", "printf '%s\\n' \"$#\" \"$1\" > '" + received.getFullPathName() + "'");
    EXPECT_EQ (openAndWait (opener, link), true);
    EXPECT_EQ (received.loadFileAsString(), "1\n" + link.toString (true) + "\n");
    EXPECT_FALSE (folder.getChildFile ("shell").exists());

    folder.deleteRecursively();
}

// One wait of 2 s per click, over all openers; one is started only while
// 0.5 s of it are left, and counts as opened when it says so or is still
// running at the end.
TEST (WebsiteLink, AnOpenerCountsOnlyWhenItTakesTheLinkOrStaysOpenLongEnough)
{
    enum Kind { fails, takesTheLink, staysOpen };
    struct Opener { Kind kind; int answersAtMs; };
    struct Case { const char* what; std::vector<Opener> openers; bool opened; int started; };
    const Case cases[] = {
        { "each fails after 1.9 s: no time is left for the next",
          { { fails, 1900 }, { fails, 3800 }, { staysOpen, 5700 } }, false, 1 },
        { "each fails after 0.6 s", { { fails, 600 }, { fails, 1200 }, { fails, 1800 }, { staysOpen, 2400 } }, false, 3 },
        { "the first fails after 1.4 s, the next stays open", { { fails, 1400 }, { staysOpen, 2000 } }, true, 2 },
        { "the first fails after 1.6 s: the next is not started", { { fails, 1600 }, { staysOpen, 2000 } }, false, 1 },
        { "the second takes it late", { { fails, 100 }, { takesTheLink, 1990 } }, true, 2 },
        { "a browser in the foreground", { { staysOpen, 2000 } }, true, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        FakeOpeners f;
        for (size_t i = 0; i < c.openers.size(); ++i)
        {
            const auto& name = f.opener.programs[(int) i];
            switch (c.openers[i].kind)
            {
                case fails:        f.fails (name, c.openers[i].answersAtMs); break;
                case takesTheLink: f.takesTheLink (name, c.openers[i].answersAtMs); break;
                case staysOpen:    f.staysOpen (name, c.openers[i].answersAtMs); break;
            }
        }

        EXPECT_EQ (openAndWait (f.opener, websiteLink), c.opened);
        EXPECT_EQ (f.started(), c.started);
    }
}

// An opener still running when the wait ends is never left as a zombie of
// ours: not when the host takes in orphaned processes either.
TEST (WebsiteLink, NoZombieAfterAnOpenerLeftRunning)
{
    for (const bool takesInOrphans : { false, true })
    {
        SCOPED_TRACE (takesInOrphans ? "a host that takes in orphans" : "a host that does not");
        struct TakingInOrphans
        {
            explicit TakingInOrphans (bool on) { ::prctl (PR_SET_CHILD_SUBREAPER, on ? 1 : 0); }
            ~TakingInOrphans() { ::prctl (PR_SET_CHILD_SUBREAPER, 0); }
        } host (takesInOrphans);

        FakeOpeners f;
        f.staysOpen ("xdg-open", 2000);
        EXPECT_EQ (openAndWait (f.opener, websiteLink), true);

        const auto pid = f.openerPid();
        ASSERT_FALSE (pid.empty()) << "the opener never ran";
        const auto running = processState (pid);
        ASSERT_TRUE (running.has_value());
        EXPECT_NE (running->parent, (int) ::getpid()) << "the opener is a child of ours";

        f.release();
        awaitEnd (std::stoi (pid));
        for (const auto shell : LinkOpener::shellsLeftRunning())
            awaitEnd (shell);
        LinkOpener::collectEndedShells();

        EXPECT_TRUE (LinkOpener::shellsLeftRunning().empty());
        EXPECT_EQ (zombieChildren(), 0);
    }
}

// While an opener runs the message thread goes on with its other work: it
// handles another message before the answer comes. A second click in the
// meantime starts nothing more.
TEST (WebsiteLink, TheMessageThreadIsFreeWhileAnOpenerRuns)
{
    FakeOpeners f;
    // Takes the link once let go.
    f.add ("xdg-open", "read line < '" + f.path ("stay") + "'", 100, "exit 0");

    // A message thread held up in the wait would never get to the message
    // below that lets the opener go; a guard does it then, after a while,
    // so that the test fails instead of hanging.
    std::mutex lock;
    std::condition_variable finished;
    bool done = false;
    std::thread guard ([&]
    {
        std::unique_lock<std::mutex> held (lock);
        if (! finished.wait_for (held, std::chrono::seconds (30), [&] { return done; }))
            for (int click = 0; click < 2; ++click)
                f.letOneGo();
    });

    std::optional<bool> answer;
    bool handledBeforeTheAnswer = false;
    const auto started = f.opener.open (websiteLink, [&] (bool opened) { answer = opened; });
    const auto startedAgain = f.opener.open (websiteLink, [] (bool) {});
    juce::MessageManager::callAsync ([&]
    {
        handledBeforeTheAnswer = ! answer.has_value();
        f.letOneGo();
    });
    messageloop::runUntil ([&] { return answer.has_value(); });
    messageloop::runPending();

    {
        const std::lock_guard<std::mutex> held (lock);
        done = true;
    }
    finished.notify_one();
    guard.join();

    EXPECT_TRUE (started);
    EXPECT_TRUE (handledBeforeTheAnswer) << "the answer came first";
    EXPECT_EQ (answer, true);
    EXPECT_FALSE (startedAgain) << "a second click while the first waits was taken";
    EXPECT_EQ (f.started(), 1);
}

namespace
{
    // A host that runs with its standard input and output closed: the
    // link's openers in the folder given, the opener that takes the link
    // and the one that stays open tried in turn. Bit 1 of the exit code:
    // the first counted as failed; bit 2: the second did; bit 4: the
    // second was no longer running when its wait ended.
    int openWithTheStandardDescriptorsClosed (const juce::StringArray& arguments)
    {
        const juce::File openers (arguments[0]);
        LinkOpener opener;
        FakeOpeners::useThem (opener, openers);

        ::close (STDIN_FILENO);
        ::close (STDOUT_FILENO);

        opener.programs = { "takes-it" };
        const auto tookIt = openAndWait (opener, websiteLink);

        opener.programs = { "stays-open" };
        const auto stayedOpen = openAndWait (opener, websiteLink);
        const auto stillRunning = processState (FakeOpeners::openerPid (openers));

        return (tookIt == true ? 0 : 1) | (stayedOpen == true ? 0 : 2) | (stillRunning && stillRunning->state != 'Z' ? 0 : 4);
    }

    const helperprocess::Registration withoutStandardDescriptors ("link-without-standard-descriptors",
                                                                  openWithTheStandardDescriptorsClosed);
}

// A host may run with its standard input and output closed; the status of
// an opener still reaches it, and the wait still ends. Closing them is for
// a process of its own.
TEST (WebsiteLink, KeepsItsWaitWithTheStandardDescriptorsClosed)
{
    FakeOpeners f;
    f.takesTheLink ("takes-it", 0);
    f.staysOpen ("stays-open", 2000);

    const auto host = helperprocess::run ("link-without-standard-descriptors", { f.folder.getFullPathName() },
                                          f.folder.getChildFile ("host output"));
    ASSERT_TRUE (host.exited) << host.output;
    EXPECT_EQ (host.exitCode & ~7, 0) << host.output;
    EXPECT_EQ (host.exitCode & 1, 0) << "an opener that took the link counted as failed";
    EXPECT_EQ (host.exitCode & 2, 0) << "an opener still running counted as failed";
    EXPECT_EQ (host.exitCode & 4, 0) << "the wait outlasted the opener";
}

TEST (WebsiteLink, TheTitleBarUsesTheCheckingOpener)
{
    const auto folder = makeScratchFolder ("velmora-opener");
    const auto path = juce::SystemStats::getEnvironmentVariable ("PATH", {});
    ::setenv ("PATH", folder.getFullPathName().toRawUTF8(), 1);

    DrawableBar bar;
    std::optional<bool> answer;
    bar.openLink (juce::URL (MainWindow::websiteAddress), [&] (bool opened) { answer = opened; });
    messageloop::runUntil ([&] { return answer.has_value(); });
    EXPECT_EQ (answer, false);

    ::setenv ("PATH", path.toRawUTF8(), 1);
    folder.deleteRecursively();
}
#endif

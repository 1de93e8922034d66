#pragma once

#include "PictureDecoding.h"

#include <JuceHeader.h>

#include <memory>
#include <thread>
#include <vector>

// Reads and decodes background pictures away from the message thread, so
// that no file and no decoder can hold the host's editor: a window asks for
// a picture and is handed it, on the message thread, once it is ready.
//
// Each picture is decoded on a thread of its own, so a window never waits on
// another window's picture; windows that ask for the same file while it is
// being decoded share the one decoding, and a decoded picture is shared
// through the framework's image cache. A decoding nobody wants any more is
// cancelled from inside its decoder (see PictureDecoding) and ends within
// one of its steps.
//
// Everything here is called on the message thread. Its threads never touch
// the worker itself, only their own job, so letting go of a request never
// waits on anything; only the worker's destructor joins its threads, after
// cancelling them.
class PictureWorker
{
public:
    // seams: a clock and a hook for every decoding (the tests make
    // decodings slow with them); its cancel flag is ignored.
    explicit PictureWorker (PictureDecoding::Control seams = {});

    // Cancels every decoding and waits for their threads, each of which
    // leaves at its decoder's next check.
    ~PictureWorker();

    // What the window is given: the picture, or a null image when the file
    // is missing or holds no picture within the bounds.
    using Delivery = std::function<void (juce::Image)>;

    // One wish for one picture. Letting go of it (or cancelling it) means
    // the picture is not wanted any more: it is never delivered, and its
    // decoding is cancelled when nobody else waits for it.
    class Request
    {
    public:
        ~Request();
        void cancel();

        // What a decoding shares between the requests for one file.
        struct Job;

        // Hands the delivery over, once: the request is not called again.
        Delivery takeDelivery();

    private:
        friend class PictureWorker;
        Request (std::shared_ptr<Job>, Delivery);

        std::shared_ptr<Job> job;
        Delivery deliver;
    };

    // The picture in the image cache, if it was decoded already and is still
    // held there; a null image otherwise. Looks at nothing on disk.
    static juce::Image cached (const juce::File&);

    // Has the file read and decoded (or joins its decoding under way): on
    // a thread started from the message loop, once the message thread has
    // finished what it is doing. deliver is called on the message thread
    // when it is done, unless the request has been let go of by then.
    std::unique_ptr<Request> request (const juce::File&, Delivery deliver);

    // Cancels every decoding and waits for their threads, each of which
    // leaves at its decoder's next check; nothing asked for afterwards is
    // started. Message thread, or the unloading of the plug-in's code.
    void endEveryDecoding();

    // Threads still decoding, for the tests.
    size_t busyThreads() const;

    // What the worker's threads are called, as the system lists them.
    static constexpr auto threadName = "picture decoder";

    // The process's own, deleted when the framework shuts down (when the
    // host lets go of the plug-in's last instance).
    static PictureWorker& shared();

private:
    struct Thread
    {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> finished;
    };

    void start (std::shared_ptr<Request::Job>);
    void joinFinishedThreads();

    const PictureDecoding::Control seams;
    std::vector<std::weak_ptr<Request::Job>> jobs;
    std::vector<Thread> threads;

    // Let go of once every decoding is ended, so that a start posted to the
    // message thread before then does nothing.
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);

    JUCE_DECLARE_NON_COPYABLE (PictureWorker)
};

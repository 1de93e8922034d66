#include "PictureWorker.h"

#include "BackgroundLocations.h"

#include <algorithm>
#include <system_error>
#include <utility>

struct PictureWorker::Request::Job
{
    explicit Job (const juce::File& f) : file (f) {}

    const juce::File file;

    // Set on the message thread when nobody waits for the picture any more
    // (or the worker goes); looked at from inside the decoders.
    std::atomic<bool> cancelled { false };

    // Message thread only.
    std::vector<Request*> waiting;
    bool delivered = false;
};

namespace
{
    using Job = PictureWorker::Request::Job;

    juce::int64 cacheKeyOf (const juce::File& file)
    {
        // As the framework's image cache keys files.
        return file.hashCode64();
    }

    // On the message thread, once the decoding is done.
    void deliver (Job& job, const juce::Image& picture)
    {
        if (job.delivered)
            return;
        job.delivered = true;

        if (picture.isValid())
            juce::ImageCache::addImageToCache (picture, cacheKeyOf (job.file));

        // A delivery may let go of other requests, which then leave the list.
        while (! job.waiting.empty())
        {
            auto* request = job.waiting.front();
            job.waiting.erase (job.waiting.begin());
            request->cancel();
            if (auto delivery = request->takeDelivery())
                delivery (picture);
        }
    }

    void decodeOnThisThread (std::shared_ptr<Job> job, PictureDecoding::Control control,
                             std::shared_ptr<std::atomic<bool>> finished)
    {
        juce::Thread::setCurrentThreadName (PictureWorker::threadName);
        control.cancelled = &job->cancelled;

        // An exception leaving a thread would end the host: without memory
        // to post the picture, the window keeps the plain background.
        try
        {
            auto picture = BackgroundPictures::readAndDecode (job->file, control);

            if (! job->cancelled.load())
                juce::MessageManager::callAsync ([job, picture] { deliver (*job, picture); });
        }
        catch (...)
        {
        }

        finished->store (true);
    }
}

PictureWorker::Request::Request (std::shared_ptr<Job> j, Delivery d)
    : job (std::move (j)), deliver (std::move (d))
{
}

PictureWorker::Request::~Request()
{
    cancel();
}

void PictureWorker::Request::cancel()
{
    if (job == nullptr)
        return;

    auto& waiting = job->waiting;
    waiting.erase (std::remove (waiting.begin(), waiting.end(), this), waiting.end());
    if (waiting.empty() && ! job->delivered)
        job->cancelled = true;

    job.reset();
}

PictureWorker::Delivery PictureWorker::Request::takeDelivery()
{
    return std::exchange (deliver, nullptr);
}

PictureWorker::PictureWorker (PictureDecoding::Control s)
    : seams (std::move (s))
{
}

PictureWorker::~PictureWorker()
{
    endEveryDecoding();
}

void PictureWorker::endEveryDecoding()
{
    alive.reset();

    for (auto& weak : jobs)
        if (auto job = weak.lock())
            job->cancelled = true;

    for (auto& t : threads)
        t.thread.join();
    threads.clear();
}

juce::Image PictureWorker::cached (const juce::File& file)
{
    return juce::ImageCache::getFromHashCode (cacheKeyOf (file));
}

std::unique_ptr<PictureWorker::Request> PictureWorker::request (const juce::File& file, Delivery delivery)
{
    joinFinishedThreads();

    jobs.erase (std::remove_if (jobs.begin(), jobs.end(),
                                [] (const auto& weak) {
                                    const auto job = weak.lock();
                                    return job == nullptr || job->delivered || job->cancelled.load();
                                }),
                jobs.end());

    std::shared_ptr<Job> job;
    for (const auto& weak : jobs)
        if (auto candidate = weak.lock(); candidate != nullptr && candidate->file == file)
            job = candidate;

    if (job == nullptr)
    {
        job = std::make_shared<Job> (file);
        jobs.push_back (job);

        // Started once the message thread has done what it is doing (a host
        // opening the editor builds and shows it first), unless nobody
        // wants the picture by then.
        juce::MessageManager::callAsync ([this, alive = std::weak_ptr<bool> (alive), job] {
            if (! alive.expired() && ! job->cancelled.load())
                start (job);
        });
    }

    std::unique_ptr<Request> request (new Request (job, std::move (delivery)));
    job->waiting.push_back (request.get());
    return request;
}

size_t PictureWorker::busyThreads() const
{
    return (size_t) std::count_if (threads.begin(), threads.end(), [] (const Thread& t) { return ! t.finished->load(); });
}

void PictureWorker::start (std::shared_ptr<Job> job)
{
    auto finished = std::make_shared<std::atomic<bool>> (false);
    try
    {
        // Room first: a thread made and then dropped by a failing push
        // would end the host.
        threads.reserve (threads.size() + 1);
        threads.push_back ({ std::thread (decodeOnThisThread, job, seams, finished), finished });
    }
    catch (const std::exception&)
    {
        // No thread to spare: no picture, as for a file that cannot be read.
        deliver (*job, {});
    }
}

void PictureWorker::joinFinishedThreads()
{
    for (auto t = threads.begin(); t != threads.end();)
    {
        if (t->finished->load())
        {
            t->thread.join();
            t = threads.erase (t);
        }
        else
        {
            ++t;
        }
    }
}

namespace
{
    struct SharedPictureWorker : private juce::DeletedAtShutdown
    {
        ~SharedPictureWorker() override { clearSingletonInstance(); }

        PictureWorker worker;

        JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (SharedPictureWorker)
    };

    JUCE_IMPLEMENT_SINGLETON (SharedPictureWorker)

    // Should the plug-in's code be unloaded (or the process end) without
    // the framework shutting down first, its decodings still end before the
    // code goes: no thread is left running in it.
    struct EndDecodingsAtUnload
    {
        ~EndDecodingsAtUnload()
        {
            if (auto* shared = SharedPictureWorker::getInstanceWithoutCreating())
                shared->worker.endEveryDecoding();
        }
    } endDecodingsAtUnload;
}

PictureWorker& PictureWorker::shared()
{
    return SharedPictureWorker::getInstance()->worker;
}

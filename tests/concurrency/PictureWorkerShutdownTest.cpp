#include "editor/PictureWorker.h"
#include "tests/HostilePictures.h"
#include "tests/MessageLoop.h"
#include "tests/RefinementScanPictures.h"
#include "tests/ScratchFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace
{
    // The threads of this process that the system lists under the name.
    int threadsNamed (const juce::String& name)
    {
        int count = 0;
        for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
            if (task.getChildFile ("comm").loadFileAsString().trimEnd() == name)
                ++count;
        return count;
    }
}

// What unloading the plug-in does to its pictures: the last instance going
// deletes the process's worker while its decodings are deep in libjpeg. It
// waits for each only up to the decoder's next check, and no thread of its
// own is left after it.
TEST (PictureWorkerShutdown, GoingWhileDecodingWaitsOnlyForEachDecodersNextCheckAndLeavesNoThread)
{
    const auto folder = makeScratchFolder ("velmora-worker");
    const auto slowest = folder.getChildFile ("refinements.jpg");
    const auto slow = folder.getChildFile ("progression.jpg");
    const auto small = folder.getChildFile ("small.png");
    for (const auto& [file, data] : { std::pair { slowest, refinementscans::repeatedRefinements() },
                                      std::pair { slow, refinementscans::consistentProgression() },
                                      std::pair { small, hostilepictures::encodedPng (hostilepictures::filledPicture (8, 8, juce::Colours::red)) } })
        file.replaceWithData (data.getData(), data.getSize());

    std::atomic<bool> going { false };
    std::atomic<int> checks { 0 }, checksAfterGoing { 0 };
    PictureDecoding::Control seams;
    seams.onCheck = [&] {
        ++checks;
        if (going)
            ++checksAfterGoing;
    };

    auto worker = std::make_unique<PictureWorker> (seams);
    int delivered = 0;
    const auto count = [&delivered] (juce::Image picture) { delivered += picture.isValid() ? 1 : 0; };

    auto slowestRequest = worker->request (slowest, count);
    auto slowRequest = worker->request (slow, count);
    auto smallRequest = worker->request (small, count);
    messageloop::runUntil ([&] { return delivered == 1 && checks > 100; });
    EXPECT_GE (threadsNamed (PictureWorker::threadName), 2);

    going = true;
    worker.reset();

    // For each decoding: one check that may pass while the worker is setting
    // the flags, and the one that sees its flag.
    EXPECT_LE (checksAfterGoing.load(), 4);
    EXPECT_EQ (threadsNamed (PictureWorker::threadName), 0);

    // Their requests outlive it harmlessly, and nothing more is delivered.
    slowestRequest.reset();
    slowRequest.reset();
    messageloop::runPending();
    EXPECT_EQ (delivered, 1);

    juce::ImageCache::releaseUnusedImages();
    folder.deleteRecursively();
}

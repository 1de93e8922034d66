#include "tests/unit/EditorFixture.h"

#include "tests/HostilePictures.h"
#include "tests/RefinementScanPictures.h"
#include "editor/PictureWorker.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace
{
    // Holds the first decoding that checks its bounds inside its decoder, on
    // the worker's thread, until the test lets it go. A decoding held there
    // is as slow as the test wants it. The minute it waits at most only
    // turns a test that would hang into a failure.
    class Gate
    {
    public:
        void holdFirstDecoding()
        {
            std::unique_lock<std::mutex> lock (mutex);
            if (held == std::thread::id())
                held = std::this_thread::get_id();
            if (held != std::this_thread::get_id())
                return;

            entered = true;
            changed.notify_all();
            if (! changed.wait_for (lock, std::chrono::minutes (1), [this] { return opened; }))
                gaveUp = true;
        }

        void open()
        {
            const std::lock_guard<std::mutex> lock (mutex);
            opened = true;
            changed.notify_all();
        }

        bool hasEntered()
        {
            const std::lock_guard<std::mutex> lock (mutex);
            return entered;
        }

        bool gaveUpWaiting()
        {
            const std::lock_guard<std::mutex> lock (mutex);
            return gaveUp;
        }

    private:
        std::mutex mutex;
        std::condition_variable changed;
        std::thread::id held;
        bool entered = false, opened = false, gaveUp = false;
    };

    const juce::Colour pictureColour (0xff336699);
    const juce::Colour plainColour (0xff996633);
    const juce::Colour fillColour (0xff111144);

    void writeFile (const juce::File& file, const juce::MemoryBlock& data)
    {
        file.getParentDirectory().createDirectory();
        file.replaceWithData (data.getData(), data.getSize());
    }
}

class BackgroundWorkerTest : public EditorTest
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        juce::ImageCache::releaseUnusedImages();
        seams.onCheck = [this] {
            if (closed)
                ++checksAfterClosing;
            gate.holdFirstDecoding();
        };
    }

    void TearDown() override
    {
        gate.open();
        EditorTest::TearDown();
    }

    juce::File picture (const char* name) const { return juce::File (locations.folder).getChildFile (name); }

    void choose (const juce::String& name)
    {
        locations.choiceFile.getParentDirectory().createDirectory();
        locations.choiceFile.replaceWithText (name);
    }

    std::unique_ptr<MainWindow> open (PictureWorker& worker)
    {
        auto w = std::make_unique<MainWindow> (*processor, locations, worker);
        w->setBounds (0, 0, 880, 486);
        w->setVisible (true);
        return w;
    }

    static void waitForPicture (MainWindow& w)
    {
        messageloop::runUntil ([&w] { return ! w.isBackgroundPending(); });
    }

    Gate gate;
    std::atomic<bool> closed { false };
    std::atomic<int> checksAfterClosing { 0 };
    PictureDecoding::Control seams;
};

TEST_F (BackgroundWorkerTest, OpensAtOnceWhileItsPictureIsInsideLibjpegAndClosesWithoutWaitingForIt)
{
    // The file that holds libjpeg longest of those known: 998 refinement
    // scans over 6600 x 6600, each a pass over every block.
    writeFile (picture ("picture_key.png"), refinementscans::repeatedRefinements());
    choose ("picture_key.png");
    PictureWorker worker (seams);

    auto w = open (worker);
    EXPECT_TRUE (w->isBackgroundPending());
    EXPECT_FALSE (w->background.isValid());
    EXPECT_TRUE (w->pictureButton.getToggleState());

    // Held inside libjpeg's progress monitor: the window paints meanwhile,
    // with its fill colour.
    messageloop::runUntil ([this] { return gate.hasEntered(); });
    EXPECT_EQ (editortest::snapshot (*w).getPixelAt (440, 10), fillColour);

    // Closing only tells the decoding it is not wanted: were it to wait for
    // it, this would wait for the gate, which opens only after.
    closed = true;
    w.reset();
    gate.open();
    EXPECT_FALSE (gate.gaveUpWaiting());

    // The decoding leaves at the check it was held in, before any other.
    messageloop::runUntil ([&worker] { return worker.busyThreads() == 0; });
    EXPECT_EQ (checksAfterClosing.load(), 0);
}

TEST_F (BackgroundWorkerTest, WindowsShareADecodingAndNoneWaitsOnAnothersPicture)
{
    writeFile (picture ("picture_key.png"), hostilepictures::encodedPng (hostilepictures::filledPicture (16, 9, pictureColour)));
    writeFile (picture ("plain_key.png"), hostilepictures::encodedPng (hostilepictures::filledPicture (16, 9, plainColour)));
    PictureWorker worker (seams);

    // Two windows of the picture the gate holds: one decoding.
    choose ("picture_key.png");
    auto first = open (worker);
    auto second = open (worker);
    messageloop::runUntil ([this] { return gate.hasEntered(); });
    EXPECT_EQ (worker.busyThreads(), 1u);

    // A third window, of another picture, gets it meanwhile.
    choose ("plain_key.png");
    auto third = open (worker);
    waitForPicture (*third);
    EXPECT_EQ (third->background.getPixelAt (1, 1), plainColour);
    EXPECT_TRUE (first->isBackgroundPending());

    // Once let go, both get the one decoded picture.
    gate.open();
    waitForPicture (*first);
    waitForPicture (*second);
    EXPECT_EQ (first->background.getPixelAt (1, 1), pictureColour);
    EXPECT_EQ (first->background.getPixelData(), second->background.getPixelData());

    // A window opened while the picture is held elsewhere has it at once.
    choose ("picture_key.png");
    auto fourth = open (worker);
    EXPECT_FALSE (fourth->isBackgroundPending());
    EXPECT_EQ (fourth->background.getPixelData(), first->background.getPixelData());
}

TEST_F (BackgroundWorkerTest, ASwitchWhileAPictureDecodesShowsOnlyTheLastChoice)
{
    writeFile (picture ("picture_key.png"), hostilepictures::encodedPng (hostilepictures::filledPicture (16, 9, pictureColour)));
    writeFile (picture ("plain_key.png"), hostilepictures::encodedPng (hostilepictures::filledPicture (16, 9, plainColour)));
    choose ("picture_key.png");
    PictureWorker worker (seams);

    auto w = open (worker);
    messageloop::runUntil ([this] { return gate.hasEntered(); });

    // Switched off while "picture_key.png" is held: the plain picture
    // shows, and the held one never does.
    w->pictureButton.triggerClick();
    messageloop::runPending();
    waitForPicture (*w);
    EXPECT_EQ (w->background.getPixelAt (1, 1), plainColour);

    gate.open();
    messageloop::runUntil ([&worker] { return worker.busyThreads() == 0; });
    messageloop::runPending();
    EXPECT_EQ (w->background.getPixelAt (1, 1), plainColour);
    EXPECT_EQ (locations.choiceFile.loadFileAsString(), "plain_key.png");
}

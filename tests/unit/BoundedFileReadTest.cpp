#include "../../editor/BoundedFileRead.h"
#include "../ScratchFolder.h"

#include <gtest/gtest.h>

// A picture's reading is cancelled with its decoding: whoever waits for
// the reader then waits for one step of it, not for the whole file.
TEST (BoundedFileRead, ACancelledReadingGivesNothingAndAnUncancelledOneTheWholeFile)
{
    const auto folder = makeScratchFolder ("bounded-read");
    const auto file = folder.getChildFile ("large.bin");

    juce::MemoryBlock written (3 << 20);
    for (size_t i = 0; i < written.getSize(); ++i)
        static_cast<char*> (written.getData())[i] = static_cast<char> (i * 7);
    ASSERT_TRUE (file.replaceWithData (written.getData(), written.getSize()));

    std::atomic<bool> cancelled { false };
    juce::MemoryBlock read;
    EXPECT_TRUE (readRegularFile (file, 8 << 20, read, &cancelled));
    EXPECT_EQ (read, written);

    cancelled = true;
    EXPECT_FALSE (readRegularFile (file, 8 << 20, read, &cancelled));
    EXPECT_EQ (read.getSize(), 0u);

    folder.deleteRecursively();
}

#pragma once

#include <JuceHeader.h>

#include <functional>

// The sweep of what saves cut off by a crash or a power cut left behind:
// the durable writer's temporary files (see DurableWrite.h), and on FAT the
// claims new files made on their names (see NameClaim.h).
namespace kestrune::DurableWrite
{
    // How long after its last change a temporary file is left alone where
    // the file system keeps no locks (so that nothing tells whether a write
    // still holds it).
    constexpr juce::int64 leftoverAgeMs = 10 * 60 * 1000;

    struct Leftovers
    {
        int removed = 0;        // temporary files of writes that will never end
        int finished = 0;       // new files put in place at last
        int claimsRemoved = 0;  // names claimed for new files that never came
    };

    // What reading a file told of it: it holds all it should, it does not,
    // or the read failed or came back short, which tells nothing.
    enum class Reading { whole, notWhole, failed };

    // Clears up after writes a crash or a power cut cut off, beside files
    // whose names end in fileSuffix, in folder and (when asked) its
    // subfolders, and beside the files that links there lead to elsewhere
    // (there only what writes to those very files left). Only what this
    // writer made is touched: regular files named exactly as it names its
    // temporary files, which no write still holds. A write keeps its
    // temporary file locked while it exists and a crash lets go of the
    // lock, so such a file is dealt with at the very next sweep; only where
    // the file system keeps no locks must it also be unchanged for
    // leftoverAgeMs before now.
    //
    // Where a file system can neither rename without replacing nor link
    // (FAT), a new file first claims its name with a file that holds the
    // temporary file's name, once the temporary file holds all its bytes.
    // A temporary file found with its claim finishes the new file when
    // isWhole says it holds all it should; when isWhole says it does not,
    // claim and temporary file go; when the reading failed, both stay for
    // the next sweep. Anything else under the name (an empty file, a file
    // holding another name, or a claim whose temporary file is gone) is
    // the user's and stays; the temporary file beside it goes.
    Leftovers removeLeftovers (const juce::File& folder, const juce::String& fileSuffix, bool withSubfolders,
                               const std::function<Reading (const juce::File&)>& isWhole,
                               juce::Time now = juce::Time::getCurrentTime());
}

#pragma once

#include "DurableWrite.h"

#include <string>

#if JUCE_LINUX || JUCE_MAC || JUCE_BSD
 #include <sys/stat.h>

// How a written temporary file takes a new file's name only while nothing
// else holds it. It is renamed so, where the file system can rename without
// replacing. File systems that cannot (some network and FUSE mounts) can
// mostly make a second name for a file, which fails as well where one
// exists; the temporary name then goes. Where neither works (FAT), the
// name is claimed first: a file of the writer's own takes the name, which
// only a free name allows, and the temporary file then takes the claim's
// place.
//
// The claim holds the temporary file's name, so that should the process
// end before the temporary file takes its place, the next sweep of
// leftovers knows the claim for this writer's and finishes or removes it.
// Those bytes reach the disk before the temporary file moves: a file under
// the name that holds anything else, an empty one too, is the user's to
// the sweep. (A power cut in the instant between the claim's creation and
// its sync may thus leave an empty file under the name, which no scan
// lists; a crash there too.)
namespace kestrune::DurableWrite
{
    // Moves temporary, whose contents are all on the disk, to target if
    // nothing holds that name: created, nameTaken (temporary stays), or
    // failed (temporary stays, and no claim of this call is left).
    Creation moveToFreeName (const std::string& temporary, const std::string& target);

    // Whether the file fileName in the open folder is the claim a write
    // made for the temporary file temporaryName: a regular file holding
    // exactly that name. claim then tells what the file is. A file that
    // could not be looked at or read whole is neither: it is known only at
    // a later look.
    enum class ClaimCheck { claim, notClaim, unknown };
    ClaimCheck checkClaim (int folder, const std::string& fileName, const std::string& temporaryName, struct stat& claim);
}
#endif

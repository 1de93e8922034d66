/*
 * Gives a written temporary file a new file's name only while that name is free, trying ways in
 * turn. moveToFreeName first renames without replacing, then makes a second name for the file, and
 * last claims the name with a file of its own before renaming over the claim; each way is tried
 * only when the one before ends with an errno that isRefusal accepts. checkClaim lets the sweep of
 * leftovers tell such a claim from a user's file by its size and bytes.
 */
#include "NameClaim.h"

#if JUCE_LINUX || JUCE_MAC || JUCE_BSD
 #include "DurableFileCalls.h"

 #include <cerrno>
 #include <cstdio>
 #include <fcntl.h>
 #include <optional>
 #include <unistd.h>

namespace kestrune::DurableWrite
{
    namespace
    {
        // The claim: created only under a free name, and holding the
        // temporary file's name on the disk before it counts.
        bool claimName (const std::string& temporary, const std::string& target)
        {
            // O_EXCL makes the open fail with EEXIST when anything holds the name, so a claim
            // never replaces a file; that errno reaches moveToFreeName as nameTaken.
            const auto claim = ::open (target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, newFilePermissions);
            if (claim < 0)
                return false;

            const auto marker = fileNameOf (temporary);
            const bool marked = writeAll (claim, marker.data(), marker.size()) && syncHandle (claim) == 0;
            const bool closed = ::close (claim) == 0;

            // A claim whose bytes may not be on the disk is removed, and errno is set to EIO so
            // that the caller reports failed, not nameTaken, whatever unlink left in errno.
            if (! marked || ! closed)
            {
                ::unlink (target.c_str());
                errno = EIO;
                return false;
            }

            tellAfterClaimingName (target);
            return true;
        }

        // The few bytes of a small regular file, or nothing.
        std::optional<std::string> smallFileContents (int folder, const std::string& name, size_t size)
        {
            OwnedHandle file (::openat (folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
            if (file.handle < 0)
                return std::nullopt;

            // One byte more than expected is asked for, so a file that has grown past size reads
            // long and is rejected along with one that reads short.
            std::string contents (size + 1, '\0');
            const auto read = ::read (file.handle, contents.data(), contents.size());
            if (read != static_cast<ssize_t> (size))
                return std::nullopt;

            contents.resize (size);
            return contents;
        }
    }

    Creation moveToFreeName (const std::string& temporary, const std::string& target)
    {
        if (renameWithoutReplacing (temporary.c_str(), target.c_str()) == 0)
            return Creation::created;

        // EEXIST means the name is held; the temporary file stays for the caller.
        if (errno == EEXIST)
            return Creation::nameTaken;

        if (! isRefusal (errno))
            return Creation::failed;

        if (linkFile (temporary.c_str(), target.c_str()) == 0)
        {
            // Should this fail, the second name is a leftover that
            // removeLeftovers clears later.
            ::unlink (temporary.c_str());
            return Creation::created;
        }

        if (errno == EEXIST)
            return Creation::nameTaken;

        if (! isRefusal (errno))
            return Creation::failed;

        if (! claimName (temporary, target))
            return errno == EEXIST ? Creation::nameTaken : Creation::failed;

        // The rename replaces the claim, which has done its work once the temporary file takes its
        // place.
        if (::rename (temporary.c_str(), target.c_str()) == 0)
            return Creation::created;

        ::unlink (target.c_str());
        return Creation::failed;
    }

    ClaimCheck checkClaim (int folder, const std::string& fileName, const std::string& temporaryName, struct stat& claim)
    {
        if (::fstatat (folder, fileName.c_str(), &claim, AT_SYMLINK_NOFOLLOW) != 0)
            return errno == ENOENT ? ClaimCheck::notClaim : ClaimCheck::unknown;

        // A claim holds exactly the temporary name's bytes, so a non-regular file or one of
        // another size is ruled out without reading.
        if (! S_ISREG (claim.st_mode) || static_cast<size_t> (claim.st_size) != temporaryName.size())
            return ClaimCheck::notClaim;

        const auto contents = smallFileContents (folder, fileName, temporaryName.size());
        if (! contents.has_value())
            return ClaimCheck::unknown;

        return *contents == temporaryName ? ClaimCheck::claim : ClaimCheck::notClaim;
    }
}
#endif

#include "DurableWrite.h"

#include <cerrno>
#include <filesystem>
#include <vector>

#if JUCE_LINUX || JUCE_MAC || JUCE_BSD
 #include "DurableFileCalls.h"
 #include "NameClaim.h"
 #include "TemporaryNames.h"

 #include <cstdlib>
 #include <fcntl.h>
 #include <set>
 #include <string>
 #include <sys/stat.h>
 #include <unistd.h>
 #include <utility>
#endif

namespace kestrune::DurableWrite
{
    namespace
    {
        // The one rule for read-only: no write permission for anyone (links
        // count as what they lead to); a path that cannot be looked at counts
        // as read-only too.
        bool lacksEveryWritePermissionAt (const std::filesystem::path& path)
        {
            std::error_code error;
            const auto status = std::filesystem::status (path, error);
            if (error)
                return true;

            using std::filesystem::perms;
            return (status.permissions() & (perms::owner_write | perms::group_write | perms::others_write)) == perms::none;
        }

       #if JUCE_LINUX || JUCE_MAC || JUCE_BSD
        // Files are kept open from their writing until their data is on the
        // disk; a host may have many files of its own open, so a large batch
        // goes in parts of this many.
        constexpr size_t filesOpenAtOnce = 128;

        // One file on its way: the temporary file beside its target, open
        // until its data has reached the disk. Whatever does not arrive at
        // commit is cleaned away.
        class PendingFile
        {
        public:
            PendingFile() = default;
            PendingFile (PendingFile&& other) noexcept { *this = std::move (other); }

            PendingFile& operator= (PendingFile&& other) noexcept
            {
                std::swap (index, other.index);
                std::swap (target, other.target);
                std::swap (folder, other.folder);
                std::swap (temporary, other.temporary);
                std::swap (handle, other.handle);
                std::swap (ranOutOfHandles, other.ranOutOfHandles);
                std::swap (nameTaken, other.nameTaken);
                return *this;
            }

            ~PendingFile() { discard(); }

            bool open (const juce::File& file, bool asNewFile);
            bool writeContents (const juce::MemoryBlock& contents);
            void startWriteback() const;
            bool sync();
            bool commit();
            Creation commitAsNew();
            bool removeNewFile();
            void close();
            void discard();

            size_t index = 0;
            std::string folder;

            // The process had no file handle left for the temporary file.
            bool ranOutOfHandles = false;

            // A new file was asked for, and something holds its name.
            bool nameTaken = false;

        private:
            bool findTarget (const std::string& path, struct stat& existing, bool& exists);
            bool createTemporary();
            bool setPermissions (mode_t permissions);

            std::string target;
            std::string temporary;
            int handle = -1;

            JUCE_DECLARE_NON_COPYABLE (PendingFile)
        };

        // Where the bytes go: the path itself, or for a link the file it
        // finally leads to, which must be a regular file. A path that does
        // not exist yet is a new file.
        bool PendingFile::findTarget (const std::string& path, struct stat& existing, bool& exists)
        {
            struct stat entry {};
            if (::lstat (path.c_str(), &entry) != 0)
            {
                exists = false;
                target = path;
                return errno == ENOENT;
            }

            target = path;

            if (S_ISLNK (entry.st_mode))
            {
                // Every level resolved; a link that leads nowhere or in a
                // loop fails here.
                auto* resolved = ::realpath (path.c_str(), nullptr);
                if (resolved == nullptr)
                    return false;

                target = resolved;
                std::free (resolved);
            }

            exists = true;
            return ::stat (target.c_str(), &existing) == 0 && S_ISREG (existing.st_mode);
        }

        bool PendingFile::setPermissions (mode_t permissions)
        {
            return ! faultInjected (&FaultsForTesting::settingPermissions) && ::fchmod (handle, permissions) == 0;
        }

        // The temporary file, created under a name nothing held, and locked
        // for as long as it exists (see takeLock). Between its creation and
        // the lock, a sweep may take it for a leftover: it is then given up,
        // and another name tried.
        bool PendingFile::createTemporary()
        {
            const auto prefix = folder + (folder == "/" ? "" : "/") + temporaryPrefix + stemFor (fileNameOf (target)) + ".";
            juce::Random random;

            for (int attempt = 0; attempt < 100; ++attempt)
            {
                const auto candidate = prefix + randomPart (random) + temporarySuffix;
                const auto opened = ::open (candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, newFilePermissions);

                if (opened >= 0)
                {
                    // A file system without locks leaves the age guard alone
                    // to protect the file.
                    const bool heldBySweep = ! takeLock (opened) && errno == EWOULDBLOCK;
                    struct stat created {};

                    if (! heldBySweep && ::fstat (opened, &created) == 0 && created.st_nlink > 0)
                    {
                        handle = opened;
                        temporary = candidate;
                        return true;
                    }

                    if (heldBySweep)
                        ::unlink (candidate.c_str());

                    ::close (opened);
                    continue;
                }

                if (errno != EEXIST && errno != EINTR)
                {
                    ranOutOfHandles = errno == EMFILE || errno == ENFILE;
                    return false;
                }
            }

            return false;
        }

        bool PendingFile::open (const juce::File& file, bool asNewFile)
        {
            if (file == juce::File())
                return false;

            const auto path = file.getFullPathName().toStdString();

            if (asNewFile)
            {
                struct stat entry {};
                nameTaken = ::lstat (path.c_str(), &entry) == 0;
                if (nameTaken || errno != ENOENT)
                    return false;
            }

            struct stat existing {};
            bool exists = false;

            if (! findTarget (path, existing, exists))
                return false;

            // Marked read-only by its owner: left alone.
            if (exists && lacksEveryWritePermissionAt (target))
                return false;

            folder = folderOf (target);
            if (lacksEveryWritePermissionAt (folder) || ! createTemporary())
                return false;

            if (exists)
            {
                // The file keeps its permissions, and its owner where this
                // process may give it (an administrator saving someone's
                // preset must not take it from them). A file system that
                // keeps no permissions of its own (FAT through FUSE, some
                // network mounts) refuses to set them, which costs nothing.
                if (! setPermissions (existing.st_mode & 07777) && ! isRefusal (errno))
                    return false;

                if (existing.st_uid != ::geteuid() || existing.st_gid != ::getegid())
                {
                    // Where it is not allowed, the file becomes this process's.
                    [[maybe_unused]] const bool ownerKept = ::fchown (handle, existing.st_uid, existing.st_gid) == 0;
                }
            }

            return true;
        }

        bool PendingFile::writeContents (const juce::MemoryBlock& contents)
        {
            return writeAll (handle, contents.getData(), contents.getSize());
        }

        // Starting every file's transfer before waiting for the first lets
        // the file system send them together: the waits that follow then
        // find most of the work done (on ext4, 200 files flush in half the
        // time). Waiting from several threads at once saved little more.
        void PendingFile::startWriteback() const
        {
           #if JUCE_LINUX
            ::sync_file_range (handle, 0, 0, SYNC_FILE_RANGE_WRITE);
           #endif
        }

        // The file stays open after this, so that it stays locked until it
        // has taken its name or gone.
        bool PendingFile::sync()
        {
           #if JUCE_MAC
            // Only this reaches past the disk's own cache there.
            const bool synced = ::fcntl (handle, F_FULLFSYNC) == 0 || syncHandle (handle) == 0;
           #else
            const bool synced = syncHandle (handle) == 0;
           #endif

            // A file system may report a failed write only at closing (every
            // close of a handle asks it); closing a second handle to the
            // file asks without letting go of the lock.
            const auto probe = ::dup (handle);
            const bool closed = probe < 0 || ::close (probe) == 0;
            return synced && closed;
        }

        void PendingFile::close()
        {
            if (handle >= 0)
                ::close (handle);

            handle = -1;
        }

        bool PendingFile::commit()
        {
            tellBeforeTakingName (target);

            if (::rename (temporary.c_str(), target.c_str()) != 0)
                return false;

            temporary.clear();
            return true;
        }

        // The temporary file takes the target's name only while nothing
        // else holds it (see NameClaim.h).
        Creation PendingFile::commitAsNew()
        {
            tellBeforeTakingName (target);

            const auto creation = moveToFreeName (temporary, target);
            if (creation == Creation::created)
                temporary.clear();

            return creation;
        }

        // Takes the new file away again, while its name still leads to it.
        bool PendingFile::removeNewFile()
        {
            struct stat mine {}, named {};
            return handle >= 0 && ::fstat (handle, &mine) == 0 && ::lstat (target.c_str(), &named) == 0
                && isSameFile (mine, named) && ! faultInjected (&FaultsForTesting::removingNewFile)
                && ::unlink (target.c_str()) == 0;
        }

        // The name goes before the lock, so that no sweep can find the file
        // unlocked while it still has it.
        void PendingFile::discard()
        {
            if (! temporary.empty())
                ::unlink (temporary.c_str());

            close();
            temporary.clear();
        }

        // Writes, syncs and puts in place the next part of a batch, from
        // begin on; adds the files that took their targets' places to
        // replaced and returns where the next part begins.
        size_t replacePart (const std::vector<Replacement>& replacements, size_t begin, std::vector<PendingFile>& replaced)
        {
            std::vector<PendingFile> files;
            auto next = begin;

            for (; next < replacements.size() && files.size() < filesOpenAtOnce; ++next)
            {
                PendingFile file;
                file.index = next;

                if (file.open (replacements[next].file, false) && file.writeContents (replacements[next].contents))
                    files.push_back (std::move (file));
                else if (file.ranOutOfHandles && ! files.empty())
                    break;   // tried again once the files of this part are closed
            }

            for (const auto& file : files)
                file.startWriteback();

            // Each file's data is on the disk before it replaces its target.
            for (auto& file : files)
            {
                if (file.sync() && file.commit())
                {
                    file.close();
                    replaced.push_back (std::move (file));
                }
            }

            return next;
        }
       #endif
    }

    bool lacksEveryWritePermission (const juce::File& fileOrFolder)
    {
        return lacksEveryWritePermissionAt (std::filesystem::u8path (fileOrFolder.getFullPathName().toRawUTF8()));
    }

    bool replace (const juce::File& file, const juce::MemoryBlock& contents)
    {
        return replaceAll ({ { file, contents } }).front();
    }

    std::vector<bool> replaceAll (const std::vector<Replacement>& replacements)
    {
        std::vector<bool> replaced;
        for (const auto outcome : replaceEach (replacements))
            replaced.push_back (outcome == Outcome::replaced);
        return replaced;
    }

    NameLookup lookUpName (const juce::File& file)
    {
        std::error_code error;
        const auto status = std::filesystem::symlink_status (std::filesystem::u8path (file.getFullPathName().toRawUTF8()), error);

        if (status.type() == std::filesystem::file_type::not_found)
            return {};

        if (status.type() == std::filesystem::file_type::none)
            return { false, error ? error.value() : EIO };

        return { true, 0 };
    }

    bool holdsName (const juce::File& file)
    {
        const auto lookup = lookUpName (file);
        return lookup.held || lookup.error != 0;
    }

   #if JUCE_LINUX || JUCE_MAC || JUCE_BSD
    Creation createNew (const juce::File& file, const juce::MemoryBlock& contents)
    {
        PendingFile pending;

        if (! pending.open (file, true))
            return pending.nameTaken ? Creation::nameTaken : Creation::failed;

        if (! pending.writeContents (contents) || ! pending.sync())
            return Creation::failed;

        const auto creation = pending.commitAsNew();
        if (creation != Creation::created)
            return creation;

        if (syncFolder (pending.folder))
            return Creation::created;

        // Its name may not outlast a power cut, so the file is taken away
        // again; should that fail too, it is still not known to last, and
        // counts as not created all the same.
        pending.removeNewFile();
        return Creation::failed;
    }

    std::vector<Outcome> replaceEach (const std::vector<Replacement>& replacements)
    {
        std::vector<Outcome> replaced (replacements.size(), Outcome::failed);
        std::vector<PendingFile> done;

        for (size_t begin = 0; begin < replacements.size();)
            begin = replacePart (replacements, begin, done);

        // Each folder once, after every rename into it.
        std::set<std::string> folders;
        for (const auto& file : done)
            folders.insert (file.folder);

        std::set<std::string> foldersSynced;
        for (const auto& folder : folders)
            if (syncFolder (folder))
                foldersSynced.insert (folder);

        for (const auto& file : done)
            replaced[file.index] = foldersSynced.count (file.folder) > 0 ? Outcome::replaced : Outcome::replacedFolderNotSynced;

        return replaced;
    }
   #endif
}

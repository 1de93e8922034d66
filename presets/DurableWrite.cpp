#include "DurableWrite.h"

#include <filesystem>
#include <set>
#include <string>
#include <utility>

#if JUCE_LINUX || JUCE_MAC || JUCE_BSD
 #include <cerrno>
 #include <cstdio>
 #include <cstdlib>
 #include <dirent.h>
 #include <fcntl.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

namespace kestrune::DurableWrite
{
    namespace
    {
        thread_local const FaultsForTesting* activeFaults = nullptr;

        // Whether a test wants this call to fail; errno then tells how.
        bool faultInjected (int FaultsForTesting::* which)
        {
            if (activeFaults == nullptr || activeFaults->*which == 0)
                return false;

            errno = activeFaults->*which;
            return true;
        }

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
        // What the framework's file stream gives a new file; the umask
        // applies as it does there.
        constexpr mode_t newFilePermissions = 0644;

        // Files are kept open from their writing until their data is on the
        // disk; a host may have many files of its own open, so a large batch
        // goes in parts of this many.
        constexpr size_t filesOpenAtOnce = 128;

        // A temporary name must fit in a folder entry (255 bytes) with the
        // prefix and suffix added to the file's own name.
        constexpr size_t longestNamePart = 200;

        // A temporary file is named "." + the file's (perhaps shortened)
        // name + "." + a random number in 1 to 16 hexadecimal digits +
        // ".saving": hidden, and not ending in the preset suffix, so that
        // one left by a crash is never listed as a preset.
        const std::string temporaryPrefix (".");
        const std::string temporarySuffix (".saving");
        constexpr size_t longestRandomPart = 16;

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
            bool syncAndClose();
            bool commit();
            Creation commitAsNew();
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

        std::string folderOf (const std::string& path)
        {
            const auto slash = path.rfind ('/');
            if (slash == std::string::npos)
                return ".";
            return slash == 0 ? std::string ("/") : path.substr (0, slash);
        }

        // The file's name cut to at most longestNamePart bytes, never inside
        // a character (some file systems take only valid UTF-8 names).
        std::string shortenedName (const std::string& path)
        {
            auto name = path.substr (path.rfind ('/') + 1);
            if (name.size() <= longestNamePart)
                return name;

            auto end = longestNamePart;
            while (end > 0 && (static_cast<unsigned char> (name[end]) & 0xc0) == 0x80)
                --end;
            return name.substr (0, end);
        }

        // fsync, tried again when a signal interrupts it; 0 or the error.
        int syncHandle (int handle)
        {
            while (::fsync (handle) != 0)
                if (errno != EINTR)
                    return errno;

            return 0;
        }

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

        // What a file system that cannot do something answers.
        bool isRefusal (int error)
        {
           #if ENOTSUP != EOPNOTSUPP
            if (error == ENOTSUP)
                return true;
           #endif
            return error == EPERM || error == ENOSYS || error == EOPNOTSUPP;
        }

        bool PendingFile::setPermissions (mode_t permissions)
        {
            return ! faultInjected (&FaultsForTesting::settingPermissions) && ::fchmod (handle, permissions) == 0;
        }

        bool PendingFile::createTemporary()
        {
            const auto prefix = folder + (folder == "/" ? "" : "/") + temporaryPrefix + shortenedName (target) + ".";
            juce::Random random;

            for (int attempt = 0; attempt < 100; ++attempt)
            {
                const auto candidate = prefix + juce::String::toHexString (random.nextInt64()).toStdString() + temporarySuffix;
                const auto opened = ::open (candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, newFilePermissions);

                if (opened >= 0)
                {
                    handle = opened;
                    temporary = candidate;
                    return true;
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

        // Every byte, or failure: a write that stops short (a full disk, a
        // quota, a file-size limit) is taken up where it stopped, and its
        // next attempt then tells why it cannot go on.
        bool PendingFile::writeContents (const juce::MemoryBlock& contents)
        {
            auto* bytes = static_cast<const char*> (contents.getData());
            auto remaining = contents.getSize();

            while (remaining > 0)
            {
                const auto written = ::write (handle, bytes, remaining);

                if (written < 0 && errno == EINTR)
                    continue;

                if (written <= 0)
                    return false;

                bytes += written;
                remaining -= static_cast<size_t> (written);
            }

            return true;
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

        bool PendingFile::syncAndClose()
        {
           #if JUCE_MAC
            // Only this reaches past the disk's own cache there.
            const bool synced = ::fcntl (handle, F_FULLFSYNC) == 0 || syncHandle (handle) == 0;
           #else
            const bool synced = syncHandle (handle) == 0;
           #endif

            // A file system may report a failed write only at closing.
            const bool closed = ::close (handle) == 0;
            handle = -1;
            return synced && closed;
        }

        void beforeTakingName (const std::string& target)
        {
            if (activeFaults != nullptr && activeFaults->beforeTakingName)
                activeFaults->beforeTakingName (juce::File (target));
        }

        bool PendingFile::commit()
        {
            beforeTakingName (target);

            if (::rename (temporary.c_str(), target.c_str()) != 0)
                return false;

            temporary.clear();
            return true;
        }

        // A rename that fails rather than replace a file under the new name.
        int renameWithoutReplacing (const char* from, const char* to)
        {
            if (faultInjected (&FaultsForTesting::renamingWithoutReplacing))
                return -1;

           #if JUCE_LINUX
            return ::renameat2 (AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
           #elif JUCE_MAC
            return ::renamex_np (from, to, RENAME_EXCL);
           #else
            errno = ENOSYS;
            return -1;
           #endif
        }

        int linkFile (const char* from, const char* to)
        {
            return faultInjected (&FaultsForTesting::linking) ? -1 : ::link (from, to);
        }

        // The temporary file takes the target's name only while nothing
        // else holds it. File systems that cannot rename that way (some
        // network and FUSE mounts) can mostly make a second name for a file,
        // which fails as well where one exists; the temporary name then
        // goes. Where neither works (FAT), an empty file claims the name
        // first, which only a free name allows, and the temporary file takes
        // its place.
        Creation PendingFile::commitAsNew()
        {
            beforeTakingName (target);

            const auto taken = [this]
            {
                temporary.clear();
                return Creation::created;
            };

            if (renameWithoutReplacing (temporary.c_str(), target.c_str()) == 0)
                return taken();

            if (errno == EEXIST)
                return Creation::nameTaken;

            if (errno != EINVAL && errno != ENOSYS)
                return Creation::failed;

            if (linkFile (temporary.c_str(), target.c_str()) == 0)
            {
                // Should this fail, the second name is a leftover that
                // removeLeftovers clears later.
                ::unlink (temporary.c_str());
                return taken();
            }

            if (errno == EEXIST)
                return Creation::nameTaken;

            if (! isRefusal (errno))
                return Creation::failed;

            const auto claim = ::open (target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, newFilePermissions);
            if (claim < 0)
                return errno == EEXIST ? Creation::nameTaken : Creation::failed;

            ::close (claim);

            if (::rename (temporary.c_str(), target.c_str()) == 0)
                return taken();

            ::unlink (target.c_str());
            return Creation::failed;
        }

        void PendingFile::discard()
        {
            if (handle >= 0)
                ::close (handle);

            if (! temporary.empty())
                ::unlink (temporary.c_str());

            handle = -1;
            temporary.clear();
        }

        // The new names in a folder last only once the folder itself is on
        // the disk. Some file systems cannot sync a folder and say so; there
        // the names last as the file system keeps them.
        bool syncFolder (const std::string& folder)
        {
            const auto opened = ::open (folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (opened < 0)
                return false;

            const auto error = syncHandle (opened);
            const bool synced = error == 0 || error == EINVAL;

            return (::close (opened) == 0) && synced;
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
                if (file.syncAndClose() && file.commit())
                    replaced.push_back (std::move (file));

            return next;
        }

        bool isHexDigits (const std::string& text)
        {
            return ! text.empty() && text.size() <= longestRandomPart
                && text.find_first_not_of ("0123456789abcdef") == std::string::npos;
        }

        // Whether name is one createTemporary gives for a file whose name
        // ends in fileSuffix (or was shortened, and so may have lost it).
        bool isTemporaryName (const std::string& name, const juce::String& fileSuffix)
        {
            if (name.size() <= temporaryPrefix.size() + temporarySuffix.size()
                || name.compare (0, temporaryPrefix.size(), temporaryPrefix) != 0
                || name.compare (name.size() - temporarySuffix.size(), temporarySuffix.size(), temporarySuffix) != 0)
                return false;

            const auto middle = name.substr (temporaryPrefix.size(), name.size() - temporaryPrefix.size() - temporarySuffix.size());
            const auto dot = middle.rfind ('.');
            if (dot == std::string::npos || dot == 0 || ! isHexDigits (middle.substr (dot + 1)))
                return false;

            const auto fileName = middle.substr (0, dot);
            return juce::String::fromUTF8 (fileName.c_str()).endsWithIgnoreCase (fileSuffix)
                || fileName.size() + 3 >= longestNamePart;   // cut at most three bytes short of it
        }

        // A write changes its temporary file's contents until it is done
        // with them; the modification time then tells when it last worked on
        // the file.
        juce::int64 lastWrittenMs (const struct stat& info)
        {
           #if JUCE_MAC
            const auto& time = info.st_mtimespec;
           #else
            const auto& time = info.st_mtim;
           #endif
            return static_cast<juce::int64> (time.tv_sec) * 1000 + time.tv_nsec / 1000000;
        }

        struct Sweep
        {
            juce::String fileSuffix;
            bool withSubfolders;
            juce::int64 writtenBeforeMs;
            std::set<std::pair<dev_t, ino_t>> visited;
            int removed = 0;

            void folder (const std::string& path)
            {
                auto* directory = ::opendir (path.c_str());
                if (directory == nullptr)
                    return;

                struct stat self {};
                if (::fstat (::dirfd (directory), &self) != 0 || ! visited.insert ({ self.st_dev, self.st_ino }).second)
                {
                    ::closedir (directory);
                    return;
                }

                std::vector<std::string> subfolders;

                while (const auto* entry = ::readdir (directory))
                {
                    const std::string name (entry->d_name);
                    if (name == "." || name == "..")
                        continue;

                    if (isTemporaryName (name, fileSuffix))
                        removeIfLeftOver (::dirfd (directory), name);

                    if (withSubfolders && isFolder (::dirfd (directory), *entry))
                        subfolders.push_back (path + "/" + name);
                }

                ::closedir (directory);

                for (const auto& subfolder : subfolders)
                    folder (subfolder);
            }

            // A link counts as what it leads to, as in the scan; looping
            // links end at the second visit.
            static bool isFolder (int directory, const dirent& entry)
            {
                if (entry.d_type == DT_DIR)
                    return true;

                if (entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN)
                    return false;

                struct stat info {};
                return ::fstatat (directory, entry.d_name, &info, 0) == 0 && S_ISDIR (info.st_mode);
            }

            void removeIfLeftOver (int directory, const std::string& name)
            {
                struct stat info {};
                if (::fstatat (directory, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0
                    || ! S_ISREG (info.st_mode) || lastWrittenMs (info) >= writtenBeforeMs)
                    return;

                if (::unlinkat (directory, name.c_str(), 0) == 0)
                    ++removed;
            }
        };
       #else
        bool replaceWithFramework (const Replacement& replacement)
        {
            const auto& file = replacement.file;

            if (file == juce::File() || file.isDirectory())
                return false;

            if (file.exists() && lacksEveryWritePermission (file))
                return false;

            if (const auto folder = file.getParentDirectory(); folder.isDirectory() && lacksEveryWritePermission (folder))
                return false;

            juce::TemporaryFile temporary (file);

            {
                juce::FileOutputStream out (temporary.getFile());

                if (! out.openedOk() || ! out.write (replacement.contents.getData(), replacement.contents.getSize()))
                    return false;

                out.flush();

                if (out.getStatus().failed())
                    return false;
            }

            return temporary.overwriteTargetFileWithTemporary();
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

    Creation createNew (const juce::File& file, const juce::MemoryBlock& contents)
    {
       #if JUCE_LINUX || JUCE_MAC || JUCE_BSD
        PendingFile pending;

        if (! pending.open (file, true))
            return pending.nameTaken ? Creation::nameTaken : Creation::failed;

        if (! pending.writeContents (contents) || ! pending.syncAndClose())
            return Creation::failed;

        const auto creation = pending.commitAsNew();
        if (creation != Creation::created)
            return creation;

        return syncFolder (pending.folder) ? Creation::created : Creation::failed;
       #else
        if (file.exists())
            return Creation::nameTaken;

        return replaceWithFramework ({ file, contents }) ? Creation::created : Creation::failed;
       #endif
    }

    int removeLeftovers (const juce::File& folder, const juce::String& fileSuffix, bool withSubfolders, juce::Time now)
    {
       #if JUCE_LINUX || JUCE_MAC || JUCE_BSD
        if (folder == juce::File())
            return 0;

        Sweep sweep { fileSuffix, withSubfolders, now.toMilliseconds() - leftoverAgeMs, {}, 0 };
        sweep.folder (folder.getFullPathName().toStdString());
        return sweep.removed;
       #else
        juce::ignoreUnused (folder, fileSuffix, withSubfolders, now);
        return 0;
       #endif
    }

    ScopedFaultsForTesting::ScopedFaultsForTesting (FaultsForTesting faultsToMeet)
        : faults (std::move (faultsToMeet)), previous (activeFaults)
    {
        activeFaults = &faults;
    }

    ScopedFaultsForTesting::~ScopedFaultsForTesting()
    {
        activeFaults = previous;
    }

    std::vector<bool> replaceAll (const std::vector<Replacement>& replacements)
    {
        std::vector<bool> replaced (replacements.size(), false);

       #if JUCE_LINUX || JUCE_MAC || JUCE_BSD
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
            replaced[file.index] = foldersSynced.count (file.folder) > 0;
       #else
        for (size_t i = 0; i < replacements.size(); ++i)
            replaced[i] = replaceWithFramework (replacements[i]);
       #endif

        return replaced;
    }
}

#include "DurableWrite.h"

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>

#if JUCE_LINUX || JUCE_MAC || JUCE_BSD
 #include <cerrno>
 #include <cstdio>
 #include <cstdlib>
 #include <dirent.h>
 #include <fcntl.h>
 #include <sys/file.h>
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
        // prefix, random part and suffix added to the file's own name.
        constexpr size_t longestNamePart = 200;

        // A temporary file is named "." + the file's name (shortened when
        // long) + "." + a random number of exactly 16 lower-case hexadecimal
        // digits + ".saving": hidden, and not ending in the preset suffix,
        // so that one left by a crash is never listed as a preset. The sweep
        // matches exactly this form, so that no file of the user's that
        // merely looks alike is ever taken for one.
        const std::string temporaryPrefix (".");
        const std::string temporarySuffix (".saving");
        constexpr size_t randomPartLength = 16;
        constexpr size_t longestExtension = 16;

        // A call a signal interrupts is tried again, but not for ever: a
        // process that a timer signals without pause must still get an
        // answer.
        constexpr int interruptionsTolerated = 1000;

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
            bool claimName();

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

        std::string fileNameOf (const std::string& path)
        {
            return path.substr (path.rfind ('/') + 1);
        }

        // The text cut to at most maxBytes, never inside a character (some
        // file systems take only valid UTF-8 names).
        std::string cutAtCharacter (const std::string& text, size_t maxBytes)
        {
            if (text.size() <= maxBytes)
                return text;

            auto end = maxBytes;
            while (end > 0 && (static_cast<unsigned char> (text[end]) & 0xc0) == 0x80)
                --end;
            return text.substr (0, end);
        }

        juce::uint32 checksumOf (const std::string& text)
        {
            juce::uint32 hash = 2166136261u;
            for (const auto c : text)
                hash = (hash ^ static_cast<unsigned char> (c)) * 16777619u;
            return hash;
        }

        // What a temporary name holds of its file's name: the name itself,
        // or for one too long to fit its start, a checksum of the whole name
        // and its extension. The stem thus still ends as the file's name
        // does, and tells which file of a folder it was made for.
        std::string stemFor (const std::string& fileName)
        {
            if (fileName.size() <= longestNamePart)
                return fileName;

            const auto dot = fileName.rfind ('.');
            const auto extension = dot != std::string::npos && dot > 0 && fileName.size() - dot <= longestExtension
                                       ? fileName.substr (dot) : std::string();

            char checksum[16];
            std::snprintf (checksum, sizeof (checksum), "~%08x", static_cast<unsigned> (checksumOf (fileName)));
            const std::string tail = checksum + extension;
            return cutAtCharacter (fileName, longestNamePart - tail.size()) + tail;
        }

        std::string randomPart (juce::Random& random)
        {
            char digits[randomPartLength + 1];
            std::snprintf (digits, sizeof (digits), "%016llx", static_cast<unsigned long long> (random.nextInt64()));
            return digits;
        }

        // The stem of a name in exactly the form createTemporary gives, or
        // nothing for any other name.
        std::optional<std::string> stemOfTemporaryName (const std::string& name)
        {
            const auto fixedPart = temporaryPrefix.size() + 1 + randomPartLength + temporarySuffix.size();
            if (name.size() <= fixedPart
                || name.compare (0, temporaryPrefix.size(), temporaryPrefix) != 0
                || name.compare (name.size() - temporarySuffix.size(), temporarySuffix.size(), temporarySuffix) != 0)
                return std::nullopt;

            const auto randomStart = name.size() - temporarySuffix.size() - randomPartLength;
            if (name[randomStart - 1] != '.')
                return std::nullopt;

            for (size_t i = randomStart; i < randomStart + randomPartLength; ++i)
                if (std::string_view ("0123456789abcdef").find (name[i]) == std::string_view::npos)
                    return std::nullopt;

            auto stem = name.substr (temporaryPrefix.size(), randomStart - 1 - temporaryPrefix.size());
            if (stem.size() > longestNamePart)
                return std::nullopt;

            return stem;
        }

        // An open file handle that closes when it goes.
        struct OwnedHandle
        {
            explicit OwnedHandle (int h) : handle (h) {}
            ~OwnedHandle() { if (handle >= 0) ::close (handle); }
            int handle;

            JUCE_DECLARE_NON_COPYABLE (OwnedHandle)
        };

        // Whether the handle now holds its file's lock alone. A write holds
        // the lock on its temporary file for as long as the file exists;
        // the lock goes with the process, so a file whose lock can be taken
        // belongs to no write still going on.
        bool takeLock (int handle)
        {
            if (faultInjected (&FaultsForTesting::locking))
                return false;

            for (int interruptions = 0; ::flock (handle, LOCK_EX | LOCK_NB) != 0; ++interruptions)
                if (errno != EINTR || interruptions == interruptionsTolerated)
                    return false;

            return true;
        }

        bool isSameFile (const struct stat& a, const struct stat& b)
        {
            return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
        }

        // fsync, tried again when a signal interrupts it; 0 or the error.
        int syncHandle (int handle)
        {
            for (int interruptions = 0; ::fsync (handle) != 0; ++interruptions)
                if (errno != EINTR || interruptions == interruptionsTolerated)
                    return errno;

            return 0;
        }

        // Every byte, or failure: a write that stops short (a full disk, a
        // quota, a file-size limit) is taken up where it stopped, and its
        // next attempt then tells why it cannot go on.
        bool writeAll (int handle, const void* data, size_t size)
        {
            auto* bytes = static_cast<const char*> (data);
            auto remaining = size;

            for (int interruptions = 0; remaining > 0;)
            {
                const auto written = ::write (handle, bytes, remaining);

                if (written < 0 && errno == EINTR && ++interruptions <= interruptionsTolerated)
                    continue;

                if (written <= 0)
                    return false;

                bytes += written;
                remaining -= static_cast<size_t> (written);
            }

            return true;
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

        // What a file system that cannot do something at all answers (set
        // permissions, rename without replacing, make a second name, sync a
        // folder): one list for every such call, so that none of them takes
        // a refusal for a failure that another takes in its stride.
        bool isRefusal (int error)
        {
           #if ENOTSUP != EOPNOTSUPP
            if (error == ENOTSUP)
                return true;
           #endif
            return error == EINVAL || error == EPERM || error == ENOSYS || error == EOPNOTSUPP;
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

        void afterClaimingName (const std::string& target)
        {
            if (activeFaults != nullptr && activeFaults->afterClaimingName)
                activeFaults->afterClaimingName (juce::File (target));
        }

        // A file of the writer's own takes the name, which only a free name
        // allows. It holds the temporary file's name, so that should the
        // process end before the temporary file takes its place, the next
        // sweep knows the claim for this writer's and finishes or removes
        // it. Those bytes reach the disk before the temporary file moves: a
        // file under the name that holds anything else, an empty one too,
        // is the user's to the sweep. (A power cut in the instant between
        // the claim's creation and its sync may thus leave an empty file
        // under the name, which no scan lists.)
        bool PendingFile::claimName()
        {
            const auto claim = ::open (target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, newFilePermissions);
            if (claim < 0)
                return false;

            const auto marker = fileNameOf (temporary);
            const bool marked = writeAll (claim, marker.data(), marker.size()) && syncHandle (claim) == 0;
            const bool closed = ::close (claim) == 0;

            if (! marked || ! closed)
            {
                ::unlink (target.c_str());
                errno = EIO;
                return false;
            }

            afterClaimingName (target);
            return true;
        }

        // The temporary file takes the target's name only while nothing
        // else holds it. File systems that cannot rename that way (some
        // network and FUSE mounts) can mostly make a second name for a file,
        // which fails as well where one exists; the temporary name then
        // goes. Where neither works (FAT), the name is claimed first (see
        // claimName), and the temporary file takes the claim's place.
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

            if (! isRefusal (errno))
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

            if (! claimName())
                return errno == EEXIST ? Creation::nameTaken : Creation::failed;

            if (::rename (temporary.c_str(), target.c_str()) == 0)
                return taken();

            ::unlink (target.c_str());
            return Creation::failed;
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

        // The new names in a folder last only once the folder itself is on
        // the disk. Some file systems cannot sync a folder and say so; there
        // the names last as the file system keeps them.
        bool syncFolder (const std::string& folder)
        {
            const auto opened = ::open (folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (opened < 0)
                return false;

            const auto error = faultInjected (&FaultsForTesting::syncingFolder) ? errno : syncHandle (opened);
            const bool synced = error == 0 || isRefusal (error);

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
            {
                if (file.sync() && file.commit())
                {
                    file.close();
                    replaced.push_back (std::move (file));
                }
            }

            return next;
        }

        // Whether a file name ends in the suffix as the library's scan
        // matches it.
        bool endsWithSuffix (const std::string& name, const std::string& suffix)
        {
            if (name.size() < suffix.size())
                return false;

            if (juce::File::areFileNamesCaseSensitive())
                return name.compare (name.size() - suffix.size(), suffix.size(), suffix) == 0;

            return juce::String::fromUTF8 (name.c_str()).endsWithIgnoreCase (juce::String::fromUTF8 (suffix.c_str()));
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

        // How far the lock on a leftover tells that no write holds it.
        enum class Lock
        {
            taken,          // no write holds it: the lock says so
            heldByWrite,    // a write still going on holds it
            unavailable     // the file system keeps no locks: only age can tell
        };

        // The regular file under name, opened, and locked where the file
        // system keeps locks, with what it is; -1 when it is anything else,
        // a write holds its lock, or the name no longer leads to it.
        int openLocked (int directory, const std::string& name, struct stat& info, Lock& lock)
        {
            constexpr int flags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
            auto handle = ::openat (directory, name.c_str(), O_RDWR | flags);
            if (handle < 0 && errno == EACCES)
                handle = ::openat (directory, name.c_str(), O_RDONLY | flags);
            if (handle < 0)
                return -1;

            lock = takeLock (handle) ? Lock::taken : errno == EWOULDBLOCK ? Lock::heldByWrite : Lock::unavailable;

            struct stat named {};
            if (lock == Lock::heldByWrite || ::fstat (handle, &info) != 0 || ! S_ISREG (info.st_mode) || info.st_nlink == 0
                || ::fstatat (directory, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || ! isSameFile (info, named))
            {
                ::close (handle);
                return -1;
            }

            return handle;
        }

        // The few bytes of a small regular file, or nothing.
        std::optional<std::string> smallFileContents (int directory, const std::string& name, size_t size)
        {
            OwnedHandle file (::openat (directory, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
            if (file.handle < 0)
                return std::nullopt;

            std::string contents (size + 1, '\0');
            const auto read = ::read (file.handle, contents.data(), contents.size());
            if (read != static_cast<ssize_t> (size))
                return std::nullopt;

            contents.resize (size);
            return contents;
        }

        class Sweep
        {
        public:
            Sweep (const juce::String& suffix, bool subfolders, const std::function<Reading (const juce::File&)>& whole,
                   juce::int64 writtenBefore)
                : fileSuffix (suffix.toStdString()), withSubfolders (subfolders), isWhole (whole), writtenBeforeMs (writtenBefore)
            {
            }

            // The library's folders, from this one down.
            void folder (const std::string& path)
            {
                std::vector<std::string> subfolders;

                sweepFolder (path, nullptr, [&] (int directory, const dirent& entry)
                {
                    if (withSubfolders && isFolder (directory, entry))
                        subfolders.push_back (path + "/" + entry.d_name);

                    noteLinkedTarget (path, directory, entry);
                });

                for (const auto& subfolder : subfolders)
                    folder (subfolder);
            }

            // The folders outside the library that its links lead to: there
            // only the leftovers of writes to the linked files themselves.
            void foldersOfLinkedTargets()
            {
                for (const auto& [path, fileNames] : linkedTargets)
                    sweepFolder (path, &fileNames, [] (int, const dirent&) {});
            }

            Leftovers result;

        private:
            struct Folder
            {
                std::string path;
                int handle;
                std::unordered_set<std::string> names;
                std::map<std::string, std::string> longNamesByStem;
                std::vector<std::string> files;
                bool namesTaken = false;
            };

            // Clears one folder (each folder once, however reached). With
            // onlyFor, only the leftovers of writes to those files.
            template <typename EachEntry>
            void sweepFolder (const std::string& path, const std::set<std::string>* onlyFor, EachEntry&& eachEntry)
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

                Folder here { path, ::dirfd (directory), {}, {}, {}, false };

                while (const auto* entry = ::readdir (directory))
                {
                    const std::string name (entry->d_name);
                    if (name == "." || name == "..")
                        continue;

                    here.names.insert (name);
                    if (name.size() > longestNamePart)
                        here.longNamesByStem[stemFor (name)] = name;

                    if (entry->d_type == DT_REG || entry->d_type == DT_UNKNOWN)
                        here.files.push_back (name);

                    eachEntry (::dirfd (directory), *entry);
                }

                for (const auto& name : here.files)
                {
                    const auto stem = stemOfTemporaryName (name);
                    if (! stem.has_value() || ! endsWithSuffix (*stem, fileSuffix))
                        continue;

                    if (onlyFor == nullptr || onlyFor->count (fileNameFor (here, *stem)) > 0)
                        temporaryFile (here, name, *stem);
                }

                // The saves finished here last only once the folder does.
                if (here.namesTaken)
                    syncHandle (here.handle);

                ::closedir (directory);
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

            // A preset reached through a link is written where the link
            // leads, and so are the leftovers of a write cut off there.
            void noteLinkedTarget (const std::string& folderPath, int directory, const dirent& entry)
            {
                if ((entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN) || ! endsWithSuffix (entry.d_name, fileSuffix))
                    return;

                struct stat info {};
                if (::fstatat (directory, entry.d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || ! S_ISLNK (info.st_mode))
                    return;

                auto* resolved = ::realpath ((folderPath + "/" + entry.d_name).c_str(), nullptr);
                if (resolved == nullptr)
                    return;

                const std::string target (resolved);
                std::free (resolved);

                struct stat targetInfo {};
                if (::stat (target.c_str(), &targetInfo) == 0 && S_ISREG (targetInfo.st_mode))
                    linkedTargets[folderOf (target)].insert (fileNameOf (target));
            }

            bool isOldEnough (const struct stat& info) const
            {
                return lastWrittenMs (info) < writtenBeforeMs;
            }

            // The name in this folder that a temporary file of this stem
            // was made for, whether or not anything holds it now.
            std::string fileNameFor (const Folder& here, const std::string& stem) const
            {
                if (here.names.count (stem) == 0)
                    if (const auto it = here.longNamesByStem.find (stem); it != here.longNamesByStem.end())
                        return it->second;

                return stem;
            }

            // Whether the file under fileName is the claim a new file's
            // write made on its name: a regular file holding exactly the
            // temporary file's name (see claimName). Anything else there,
            // an empty file too, is the user's.
            static bool isClaimOf (const Folder& here, const std::string& fileName, const std::string& temporaryName,
                                   struct stat& claim)
            {
                if (::fstatat (here.handle, fileName.c_str(), &claim, AT_SYMLINK_NOFOLLOW) != 0 || ! S_ISREG (claim.st_mode)
                    || static_cast<size_t> (claim.st_size) != temporaryName.size())
                    return false;

                return smallFileContents (here.handle, fileName, temporaryName.size()) == temporaryName;
            }

            // A temporary file no write holds: it finishes the new file
            // whose name it claimed (whole, as it was written and synced
            // before the claim), or goes, and a claim it made goes with it.
            // One whose reading failed is left for the next sweep, whatever
            // it may hold.
            void temporaryFile (Folder& here, const std::string& name, const std::string& stem)
            {
                struct stat info {};
                if (::fstatat (here.handle, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || ! S_ISREG (info.st_mode))
                    return;

                Lock lock = Lock::unavailable;
                OwnedHandle locked (openLocked (here.handle, name, info, lock));
                if (locked.handle < 0 || (lock == Lock::unavailable && ! isOldEnough (info)))
                    return;

                const auto fileName = fileNameFor (here, stem);
                struct stat claim {};

                if (! isClaimOf (here, fileName, name, claim))
                {
                    if (::unlinkat (here.handle, name.c_str(), 0) == 0)
                        ++result.removed;
                    return;
                }

                const auto reading = isWhole (juce::File (here.path + "/" + name));

                if (reading == Reading::whole)
                {
                    if (::renameat (here.handle, name.c_str(), here.handle, fileName.c_str()) == 0)
                    {
                        ++result.finished;
                        here.namesTaken = true;
                    }
                }
                else if (reading == Reading::notWhole)
                {
                    // The claim first: a crash between the two leaves a
                    // temporary file without a claim, which the next sweep
                    // removes.
                    struct stat named {};
                    if (::fstatat (here.handle, fileName.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && isSameFile (claim, named)
                        && ::unlinkat (here.handle, fileName.c_str(), 0) == 0)
                    {
                        ++result.claimsRemoved;

                        if (::unlinkat (here.handle, name.c_str(), 0) == 0)
                            ++result.removed;
                    }
                }
            }

            const std::string fileSuffix;
            const bool withSubfolders;
            const std::function<Reading (const juce::File&)>& isWhole;
            const juce::int64 writtenBeforeMs;
            std::set<std::pair<dev_t, ino_t>> visited;
            std::map<std::string, std::set<std::string>> linkedTargets;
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
       #else
        if (file.exists())
            return Creation::nameTaken;

        return replaceWithFramework ({ file, contents }) ? Creation::created : Creation::failed;
       #endif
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

    Leftovers removeLeftovers (const juce::File& folder, const juce::String& fileSuffix, bool withSubfolders,
                               const std::function<Reading (const juce::File&)>& isWhole, juce::Time now)
    {
       #if JUCE_LINUX || JUCE_MAC || JUCE_BSD
        if (folder == juce::File())
            return {};

        Sweep sweep (fileSuffix, withSubfolders, isWhole, now.toMilliseconds() - leftoverAgeMs);
        sweep.folder (folder.getFullPathName().toStdString());
        sweep.foldersOfLinkedTargets();
        return sweep.result;
       #else
        juce::ignoreUnused (folder, fileSuffix, withSubfolders, isWhole, now);
        return {};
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
        std::vector<bool> replaced;
        for (const auto outcome : replaceEach (replacements))
            replaced.push_back (outcome == Outcome::replaced);
        return replaced;
    }

    std::vector<Outcome> replaceEach (const std::vector<Replacement>& replacements)
    {
        std::vector<Outcome> replaced (replacements.size(), Outcome::failed);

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
            replaced[file.index] = foldersSynced.count (file.folder) > 0 ? Outcome::replaced : Outcome::replacedFolderNotSynced;
       #else
        for (size_t i = 0; i < replacements.size(); ++i)
            replaced[i] = replaceWithFramework (replacements[i]) ? Outcome::replaced : Outcome::failed;
       #endif

        return replaced;
    }
}

#include "DurableWrite.h"

#include <filesystem>
#include <set>
#include <string>
#include <utility>

#if JUCE_LINUX || JUCE_MAC || JUCE_BSD
 #include <cerrno>
 #include <cstdlib>
 #include <fcntl.h>
 #include <sys/stat.h>
 #include <unistd.h>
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
                return *this;
            }

            ~PendingFile() { discard(); }

            bool open (const Replacement& replacement);
            bool writeContents (const juce::MemoryBlock& contents);
            void startWriteback() const;
            bool syncAndClose();
            bool commit();
            void discard();

            size_t index = 0;
            std::string folder;

            // The process had no file handle left for the temporary file.
            bool ranOutOfHandles = false;

        private:
            bool findTarget (const std::string& path, struct stat& existing, bool& exists);
            bool createTemporary();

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

        bool PendingFile::createTemporary()
        {
            // Hidden, and not ending in the preset suffix, so that a
            // temporary file left by a crash is never listed as a preset.
            const auto prefix = folder + (folder == "/" ? "." : "/.") + shortenedName (target) + ".";
            juce::Random random;

            for (int attempt = 0; attempt < 100; ++attempt)
            {
                const auto candidate = prefix + juce::String::toHexString (random.nextInt64()).toStdString() + ".saving";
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

        bool PendingFile::open (const Replacement& replacement)
        {
            if (replacement.file == juce::File())
                return false;

            struct stat existing {};
            bool exists = false;

            if (! findTarget (replacement.file.getFullPathName().toStdString(), existing, exists))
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
                // preset must not take it from them).
                if (::fchmod (handle, existing.st_mode & 07777) != 0)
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

        bool PendingFile::commit()
        {
            if (::rename (temporary.c_str(), target.c_str()) != 0)
                return false;

            temporary.clear();
            return true;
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

                if (file.open (replacements[next]) && file.writeContents (replacements[next].contents))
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

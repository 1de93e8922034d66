#include "LeftoverSweep.h"

#if JUCE_LINUX || JUCE_MAC || JUCE_BSD
 #include "DurableFileCalls.h"
 #include "NameClaim.h"
 #include "TemporaryNames.h"

 #include <cerrno>
 #include <cstdlib>
 #include <dirent.h>
 #include <fcntl.h>
 #include <map>
 #include <set>
 #include <string>
 #include <sys/stat.h>
 #include <unistd.h>
 #include <unordered_set>
 #include <utility>
 #include <vector>

namespace kestrune::DurableWrite
{
    namespace
    {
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
                    // Beside a linked preset's target, the target's own name
                    // is what counts, whatever it ends with.
                    if (! stem.has_value() || (onlyFor == nullptr && ! endsWithSuffix (*stem, fileSuffix)))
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

                const auto check = checkClaim (here.handle, fileName, name, claim);
                if (check == ClaimCheck::unknown)
                    return;

                if (check == ClaimCheck::notClaim)
                {
                    if (::unlinkat (here.handle, name.c_str(), 0) == 0)
                        ++result.removed;
                    return;
                }

                const auto reading = isWhole (juce::File (here.path + "/" + name));

                // The name is looked at again just before it is taken: a
                // file the user put there meanwhile is theirs.
                struct stat named {};
                const auto claimStillThere = [&] {
                    return ::fstatat (here.handle, fileName.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && isSameFile (claim, named);
                };

                if (reading == Reading::whole)
                {
                    if (claimStillThere() && ::renameat (here.handle, name.c_str(), here.handle, fileName.c_str()) == 0)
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
                    if (claimStillThere() && ::unlinkat (here.handle, fileName.c_str(), 0) == 0)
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
    }

    Leftovers removeLeftovers (const juce::File& folder, const juce::String& fileSuffix, bool withSubfolders,
                               const std::function<Reading (const juce::File&)>& isWhole, juce::Time now)
    {
        if (folder == juce::File())
            return {};

        Sweep sweep (fileSuffix, withSubfolders, isWhole, now.toMilliseconds() - leftoverAgeMs);
        sweep.folder (folder.getFullPathName().toStdString());
        sweep.foldersOfLinkedTargets();
        return sweep.result;
    }
}
#endif

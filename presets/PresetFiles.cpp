/*
 * Finds, reads and writes preset files. collectWithStamps walks a folder depth-first and keeps a
 * set of resolved paths, so a folder reached twice is entered only once. On POSIX systems it uses
 * opendir/readdir with at most one fstatat per entry; elsewhere it uses the framework's iterator.
 * collect, holdsPresetFileDirectly and copyFactoryPresets are built on that walk. readPresetFile
 * limits each read to maxFileSize, tells a failed read apart from a file that holds no preset, and
 * parses through SafeXml. The write functions turn documents into bytes and leave the replacing to
 * DurableWrite, and firstFreeChildFile cuts names to the folder's byte limit and numbers them
 * until one is free.
 */
#include "PresetFiles.h"

#include "engine/SafeXml.h"
#include "lookandfeel/TextCut.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>

#if JUCE_LINUX || JUCE_MAC || JUCE_BSD
 #include <dirent.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

namespace kestrune::PresetFiles
{
    namespace
    {
        // The folder's path with every link resolved, or empty when it
        // cannot be resolved (gone, no permission).
        std::string resolvedPath (const juce::File& folder)
        {
            std::error_code error;
            // The error_code overload turns a vanished folder or a permission error into an error
            // instead of an exception. canonical also fails for a path that does not exist, and
            // the empty result makes collectInto skip the folder.
            const auto path = std::filesystem::canonical (std::filesystem::u8path (folder.getFullPathName().toRawUTF8()), error);
            return error ? std::string() : path.u8string();
        }

        // Pipes, sockets and devices are no presets: opening a pipe waits
        // for a writer for ever. Links count as what they lead to.
        bool isRegularFile (const juce::File& file)
        {
            std::error_code error;
            // is_regular_file follows links, so a link to a regular file passes while a dangling
            // link or a link to a pipe fails; any error also counts as false.
            return std::filesystem::is_regular_file (std::filesystem::u8path (file.getFullPathName().toRawUTF8()), error);
        }

       #if JUCE_LINUX || JUCE_MAC || JUCE_BSD
        // Takes size, both times in nanoseconds, and the device and inode numbers from one stat
        // result. A replaced file gets a new inode and an edited one gets new times or size, so
        // either way the stamp changes.
        FileStamp stampFrom (const struct stat& info)
        {
            const auto nanoseconds = [] (const timespec& t)
            {
                // The cast to int64 comes before the multiplication, so a 32-bit time_t cannot
                // overflow; 2 s and 500 ns give 2000000500.
                return static_cast<juce::int64> (t.tv_sec) * 1000000000 + t.tv_nsec;
            };

            FileStamp stamp;
            stamp.size = static_cast<juce::int64> (info.st_size);
           #if JUCE_MAC
            stamp.modifiedNs = nanoseconds (info.st_mtimespec);
            stamp.changedNs = nanoseconds (info.st_ctimespec);
           #else
            stamp.modifiedNs = nanoseconds (info.st_mtim);
            stamp.changedNs = nanoseconds (info.st_ctim);
           #endif
            stamp.device = static_cast<juce::uint64> (info.st_dev);
            stamp.node = static_cast<juce::uint64> (info.st_ino);
            return stamp;
        }
       #endif

        // A wildcard of the form "*" + suffix (as "*.xml") is matched on the
        // name's bytes, before any text is made of it; others as the
        // framework matches them.
        struct NameMatcher
        {
            // isSuffix holds only when the pattern starts with '*' and the rest has no further
            // wildcard. For "*.xml" the suffix is ".xml", while "a*.xml" or "*.x?l" go through the
            // framework. The plain "*" gives an empty suffix, which matches every name.
            NameMatcher (const juce::String& pattern, bool ignore)
                : wildcard (pattern),
                  suffix (pattern.substring (1).toStdString()),
                  ignoreCase (ignore),
                  isSuffix (pattern.startsWithChar ('*') && ! pattern.substring (1).containsAnyOf ("*?"))
            {
            }

            bool matches (const char* rawName) const
            {
                // Ignoring case needs decoded characters, so only a case-sensitive suffix pattern
                // takes the byte path. collectInto sets ignoreCase from the file system's case
                // rule.
                if (! isSuffix || ignoreCase)
                    return juce::String::fromUTF8 (rawName).matchesWildcard (wildcard, ignoreCase);

                const auto length = std::strlen (rawName);
                // Compares the last suffix.size() bytes of the name: "a.xml" (5 bytes) against
                // ".xml" compares bytes 1 to 4. The length check keeps the pointer inside the
                // name, and a name shorter than the suffix never matches.
                return length >= suffix.size() && std::memcmp (rawName + length - suffix.size(), suffix.data(), suffix.size()) == 0;
            }

            const juce::String wildcard;
            const std::string suffix;
            const bool ignoreCase;
            const bool isSuffix;
        };

        // Appends the matching regular files of folder to found, then those of its subfolders when
        // recursive. The key in visited is the folder's resolved path, so a link back to a folder
        // already walked ends the loop there. notSearched, when given, receives folders refused
        // for lack of permission.
        void collectInto (std::vector<FoundFile>& found, std::set<std::string>& visited,
                          const juce::File& folder, const juce::String& wildcard, bool recursive,
                          std::vector<juce::File>* notSearched)
        {
            const auto key = resolvedPath (folder);
            // insert reports false for a path already present; that is a folder already walked.
            if (key.empty() || ! visited.insert (key).second)
                return;

            const bool caseSensitive = juce::File::areFileNamesCaseSensitive();

           #if JUCE_LINUX || JUCE_MAC || JUCE_BSD
            // Large libraries are walked at every editor opening: one status
            // query per entry, relative to the open folder, and none for
            // files whose name does not match.
            auto* directory = ::opendir (folder.getFullPathName().toRawUTF8());
            if (directory == nullptr)
            {
                // Only a permission refusal is reported, and any other opendir failure skips the
                // folder silently. errno is read straight after the failing call, before anything
                // else can overwrite it.
                if (errno == EACCES && notSearched != nullptr)
                    notSearched->push_back (folder);
                return;
            }

            // Set when a status query is refused for permission, so the folder is reported once
            // after the loop rather than once per entry.
            bool searchRefused = false;

            // The folder's path is already in the framework's form, and a
            // name read from it is a plain name: the path needs no parsing.
            const auto& folderPath = folder.getFullPathName();
            // Avoids a doubled slash when the folder is the root "/".
            const auto prefix = folderPath.endsWithChar ('/') ? folderPath : folderPath + "/";
            const NameMatcher matcher (wildcard, ! caseSensitive);
            std::vector<juce::File> subfolders;

            while (const auto* entry = ::readdir (directory))
            {
                const auto* rawName = entry->d_name;
                if (std::strcmp (rawName, ".") == 0 || std::strcmp (rawName, "..") == 0)
                    continue;

                const bool matches = matcher.matches (rawName);
                // Some file systems leave d_type as DT_UNKNOWN, and a link may lead to a folder.
                // Such entries still get a status query when recursing, while a plain file whose
                // name does not match gets none.
                const bool mayBeFolder = entry->d_type == DT_DIR || entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN;

                if (! matches && ! (recursive && mayBeFolder))
                    continue;

                // Links count as what they lead to.
                struct stat info {};
                // fstatat relative to the open directory, with flags 0, follows links, so the
                // result describes what a link leads to. A dangling link or an entry that vanished
                // fails and is skipped.
                if (::fstatat (::dirfd (directory), rawName, &info, 0) != 0)
                {
                    searchRefused = searchRefused || errno == EACCES;
                    continue;
                }

                // folderPath is already in the framework's form and rawName is a single name, so
                // the path needs no parsing.
                const auto file = juce::File::createFileWithoutCheckingPath (prefix + juce::String::fromUTF8 (rawName));

                // A link to a folder counts as a folder here; visited stops it from looping.
                if (S_ISDIR (info.st_mode))
                {
                    if (recursive)
                        subfolders.push_back (file);
                }
                else if (matches && S_ISREG (info.st_mode))
                {
                    // The stamp comes from the same stat that classified the entry, so no second
                    // query is made.
                    found.push_back ({ file, stampFrom (info) });
                }
            }

            ::closedir (directory);

            if (searchRefused && notSearched != nullptr)
                notSearched->push_back (folder);

            // Subfolders are entered only after closedir, so a deep tree never holds one open
            // descriptor per level.
            for (const auto& subfolder : subfolders)
                collectInto (found, visited, subfolder, wildcard, recursive, notSearched);
           #else
            // The recursion is done here rather than by the iterator, so visited still guards each
            // folder. On this path notSearched is only passed down and is never filled.
            for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
            {
                const auto& file = entry.getFile();

                if (entry.isDirectory())
                {
                    if (recursive)
                        collectInto (found, visited, file, wildcard, recursive, notSearched);
                }
                else if (file.getFileName().matchesWildcard (wildcard, ! caseSensitive))
                {
                    // stampOf gives nothing for anything that is no regular file, so such files
                    // are left out.
                    if (const auto stamp = stampOf (file))
                        found.push_back ({ file, *stamp });
                }
            }
           #endif
        }

        // symlink_status does not follow links: a link reports as a symlink, not as what it leads
        // to.
        std::filesystem::file_status entryStatus (const juce::File& file)
        {
            std::error_code error;
            return std::filesystem::symlink_status (std::filesystem::u8path (file.getFullPathName().toRawUTF8()), error);
        }

        // Whether copy, a regular file of its own (no link), holds fewer
        // bytes than original and those the same as original's first ones:
        // what a copy stopped by a full disk leaves.
        bool isCutShortCopy (const juce::File& copy, const juce::File& original)
        {
            // A copy counts as cut short only if it is a non-link regular file smaller than an
            // original of at most maxFileSize. An equal or larger file is treated as the user's
            // own and left alone.
            if (entryStatus (copy).type() != std::filesystem::file_type::regular
                || copy.getSize() >= original.getSize() || original.getSize() > maxFileSize)
                return false;

            juce::MemoryBlock copyBytes, originalBytes;
            // Sizes are checked again on the loaded bytes, because either file may change between
            // getSize and the load. memcmp over zero bytes compares equal, so an empty copy of a
            // non-empty original counts as cut short.
            return copy.loadFileAsData (copyBytes) && original.loadFileAsData (originalBytes)
                && copyBytes.getSize() < originalBytes.getSize()
                && std::memcmp (copyBytes.getData(), originalBytes.getData(), copyBytes.getSize()) == 0;
        }

        int compareNaturally (const juce::File& a, const juce::File& b)
        {
            const auto& pathA = a.getFullPathName();
            const auto& pathB = b.getFullPathName();
            // The natural comparison ignores case. A tie is broken by the exact comparison, so
            // "A.xml" and "a.xml" always sort the same way, and that keeps the order strict for
            // std::sort.
            const auto natural = pathA.compareNatural (pathB, false);
            return natural != 0 ? natural : pathA.compare (pathB);
        }

        struct NaturalPathOrder
        {
            // Array::sort calls a compareElements function of the comparator object.
            static int compareElements (const juce::File& a, const juce::File& b) { return compareNaturally (a, b); }
        };

        // The text cut to at most maxBytes of UTF-8, between characters as
        // a reader sees them (some file systems take only valid UTF-8
        // names, and half a letter would show as garbage).
        juce::String cutToBytes (const juce::String& text, size_t maxBytes)
        {
            if (text.getNumBytesAsUTF8() <= maxBytes)
                return text;

            int characters = 0;
            size_t bytes = 0;

            // Counts the whole characters whose UTF-8 bytes still fit. For "Café" with maxBytes 4,
            // C, a and f take 3 bytes, and é would make 5, so 3 characters are kept.
            for (auto p = text.getCharPointer(); ! p.isEmpty();)
            {
                bytes += juce::CharPointer_UTF8::getBytesRequiredFor (p.getAndAdvance());
                if (bytes > maxBytes)
                    break;
                ++characters;
            }

            return TextCut::firstCharacters (text, characters, {});
        }

        // How many bytes of a name are left in folder beside the suffix and
        // the numbering.
        size_t roomFor (const juce::File& folder, const juce::String& suffix, size_t numberRoom)
        {
            // With ".xml" (4 bytes), numberRoom 7 for "(10001)" and a 255-byte limit, 244 bytes
            // are left. When the suffix and number take everything, the result is 0 rather than an
            // unsigned underflow.
            const auto taken = static_cast<size_t> (suffix.getNumBytesAsUTF8()) + numberRoom;
            const auto longest = longestFileName (folder);
            return longest > taken ? longest - taken : 0;
        }

        juce::String whyNoNameCouldBeFound (const juce::File& folder, int error)
        {
            if (error == EACCES)
                return "the preset folder " + folder.getFullPathName() + " cannot be searched (no permission to look into it)";

            return "could not look into the preset folder " + folder.getFullPathName() + " (" + juce::String (std::strerror (error)) + ")";
        }
    }

    size_t TextHash::operator() (const juce::String& path) const noexcept
    {
        // toRawUTF8 is null-terminated, so strlen finds the byte length. The hash covers exactly
        // the bytes that TextEqual compares, which keeps the two consistent.
        const auto* bytes = path.toRawUTF8();
        return std::hash<std::string_view>() (std::string_view (bytes, std::strlen (bytes)));
    }

    bool TextEqual::operator() (const juce::String& a, const juce::String& b) const noexcept
    {
        // Two strings sharing the same storage are equal without a byte comparison.
        return a.getCharPointer() == b.getCharPointer() || std::strcmp (a.toRawUTF8(), b.toRawUTF8()) == 0;
    }

    std::optional<FileStamp> stampOf (const juce::File& file)
    {
       #if JUCE_LINUX || JUCE_MAC || JUCE_BSD
        struct stat info {};
        // stat follows links, so a link to a regular file gets that file's stamp, and anything
        // else gives nothing.
        if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISREG (info.st_mode))
            return std::nullopt;

        return stampFrom (info);
       #else
        // Without stat, times come in milliseconds scaled to nanoseconds, changedNs holds the
        // creation time, and device and node stay 0.
        if (! isRegularFile (file))
            return std::nullopt;

        FileStamp stamp;
        stamp.size = file.getSize();
        stamp.modifiedNs = file.getLastModificationTime().toMilliseconds() * 1000000;
        stamp.changedNs = file.getCreationTime().toMilliseconds() * 1000000;
        return stamp;
       #endif
    }

    std::vector<FoundFile> collectWithStamps (const juce::File& folder, const juce::String& wildcard, bool recursive,
                                              std::vector<juce::File>* notSearched)
    {
        std::vector<FoundFile> found;

        // A default File or a path that is no folder gives an empty list without walking.
        if (folder != juce::File() && folder.isDirectory())
        {
            std::set<std::string> visited;
            collectInto (found, visited, folder, wildcard, recursive, notSearched);
        }

        return found;
    }

    juce::Array<juce::File> collect (const juce::File& folder, const juce::String& wildcard, bool recursive)
    {
        juce::Array<juce::File> files;

        for (const auto& found : collectWithStamps (folder, wildcard, recursive))
            files.add (found.file);

        return files;
    }

    const juce::XmlElement* firstChildIgnoringCase (const juce::XmlElement& element, juce::StringRef tag)
    {
        // Text elements carry no tag, so they are skipped before comparing.
        for (const auto* child : element.getChildIterator())
            if (! child->isTextElement() && child->getTagName().equalsIgnoreCase (tag))
                return child;

        return nullptr;
    }

    bool holdsPresetFileDirectly (const juce::File& folder)
    {
        // Non-recursive: only the folder's own entries count.
        return ! collect (folder, "*.xml", false).isEmpty();
    }

    void sortNaturally (juce::Array<juce::File>& files)
    {
        NaturalPathOrder order;
        files.sort (order);
    }

    bool comesBefore (const juce::File& a, const juce::File& b)
    {
        return compareNaturally (a, b) < 0;
    }

    void sortNaturally (std::vector<FoundFile>& files)
    {
        // comesBefore is a strict ordering because ties fall back to the exact path comparison.
        std::sort (files.begin(), files.end(), [] (const FoundFile& a, const FoundFile& b) { return comesBefore (a.file, b.file); });
    }

    ReadResult readPresetFile (const juce::File& file)
    {
        // Failures before any bytes are read set readFailed, so the caller may try again later.
        if (! isRegularFile (file))
            return { nullptr, true };

        juce::FileInputStream in (file);
        if (in.failedToOpen())
            return { nullptr, true };

        // Read one byte past the limit, so that a file growing while it is
        // read, or a link to an endless device, is still caught.
        const auto sizeWhenOpened = in.getTotalLength();
        juce::MemoryBlock data;
        // For a file of exactly 1048576 bytes the read gives 1048576 bytes and passes; 1048577
        // bytes means the file is too large, even if it grew while being read.
        in.readIntoMemoryBlock (data, static_cast<ssize_t> (maxFileSize + 1));

        // Fewer bytes than the file held when opened, capped at the limit plus one, means a short
        // read. That is a failure, not a verdict that the file holds no preset.
        if (in.getStatus().failed() || static_cast<juce::int64> (data.getSize()) < std::min (sizeWhenOpened, maxFileSize + 1))
            return { nullptr, true };

        // Empty or too large are definite verdicts: no document, and readFailed stays false.
        if (data.isEmpty() || static_cast<juce::int64> (data.getSize()) > maxFileSize)
            return {};

        // createStringFromData also detects a byte-order mark.
        const auto text = juce::String::createStringFromData (data.getData(), static_cast<int> (data.getSize()));
        auto document = SafeXml::parse (text);

        // The root element's tag is not checked; it only needs a PROGRAM or PARAM child.
        if (document == nullptr
            || (firstChildIgnoringCase (*document, "PROGRAM") == nullptr && firstChildIgnoringCase (*document, "PARAM") == nullptr))
            return {};

        return { std::move (document), false };
    }

    std::unique_ptr<juce::XmlElement> readPresetDocument (const juce::File& file)
    {
        return readPresetFile (file).document;
    }

    DurableWrite::Reading judgeSavedPreset (const juce::File& file)
    {
        // A document or a failed read ends the loop at once; only two reads that both find no
        // preset give notWhole.
        for (int reading = 0; reading < 2; ++reading)
        {
            const auto result = readPresetFile (file);
            if (result.document != nullptr)
                return DurableWrite::Reading::whole;
            if (result.readFailed)
                return DurableWrite::Reading::failed;
        }

        return DurableWrite::Reading::notWhole;
    }

    void copyFactoryPresets (const juce::File& source, const juce::File& destination, bool copyMissing)
    {
        std::vector<DurableWrite::Replacement> copies;

        // "*" with recursion takes every regular file below source.
        for (const auto& file : collect (source, "*", true))
        {
            const auto target = destination.getChildFile (file.getRelativePathFrom (source));
            const auto missing = ! DurableWrite::holdsName (target);

            // An existing target is rewritten only when it looks cut short, and a missing one only
            // when copyMissing is set.
            if ((missing && ! copyMissing) || (! missing && ! isCutShortCopy (target, file)))
                continue;

            juce::MemoryBlock contents;
            if (! file.loadFileAsData (contents))
                continue;

            // Parent folders are made now because every copy is written later, in one replaceAll
            // call.
            target.getParentDirectory().createDirectory();
            copies.push_back ({ target, std::move (contents) });
        }

        // Failures are left alone: a preset that could not be copied is
        // simply not in the library, and is tried again at the next start.
        DurableWrite::replaceAll (copies);
    }

    bool isReadOnly (const juce::File& fileOrFolder)
    {
        // Either check alone is enough to call the file or folder read-only.
        return DurableWrite::lacksEveryWritePermission (fileOrFolder) || ! fileOrFolder.hasWriteAccess();
    }

    juce::MemoryBlock presetDocumentBytes (const juce::XmlElement& document)
    {
        juce::MemoryOutputStream out;
        document.writeTo (out);
        return out.getMemoryBlock();
    }

    std::vector<DurableWrite::Outcome> writePresetDocumentsTelling (const std::vector<DocumentToWrite>& documents)
    {
        std::vector<DurableWrite::Replacement> replacements;
        replacements.reserve (documents.size());

        // The binding order follows the fields of DocumentToWrite: document, then file.
        for (const auto& [document, file] : documents)
            replacements.push_back ({ file, presetDocumentBytes (*document) });

        return DurableWrite::replaceEach (replacements);
    }

    DurableWrite::Outcome writePresetDocumentTelling (const juce::XmlElement& document, const juce::File& file)
    {
        return writePresetDocumentsTelling ({ { &document, file } }).front();
    }

    std::vector<bool> writePresetDocuments (const std::vector<DocumentToWrite>& documents)
    {
        std::vector<bool> written;
        for (const auto outcome : writePresetDocumentsTelling (documents))
            written.push_back (outcome == DurableWrite::Outcome::replaced);
        return written;
    }

    bool writePresetDocument (const juce::XmlElement& document, const juce::File& file)
    {
        return writePresetDocuments ({ { &document, file } }).front();
    }

    DurableWrite::Creation writeNewPresetDocument (const juce::XmlElement& document, const juce::File& file)
    {
        return DurableWrite::createNew (file, presetDocumentBytes (document));
    }

    size_t longestFileName (const juce::File& folder)
    {
       #if JUCE_LINUX || JUCE_MAC || JUCE_BSD
        // pathconf returns -1 when there is no limit or on error, which falls through to 255.
        const auto longest = ::pathconf (folder.getFullPathName().toRawUTF8(), _PC_NAME_MAX);
        if (longest > 0)
            return static_cast<size_t> (longest);
       #endif
        juce::ignoreUnused (folder);
        return 255;
    }

    juce::String fittingPrefix (const juce::File& folder, const juce::String& prefix, const juce::String& suffix)
    {
        // Room for the highest number a search may reach from (2).
        const auto numberRoom = static_cast<size_t> (juce::String ("(" + juce::String (namesTried + 1) + ")").getNumBytesAsUTF8());
        return cutToBytes (prefix, roomFor (folder, suffix, numberRoom));
    }

    FreeName firstFreeChildFile (const juce::File& folder, const juce::String& prefix, const juce::String& suffix)
    {
        const auto fitting = fittingPrefix (folder, prefix, suffix);
        auto file = folder.getChildFile (fitting + suffix);

        const auto lookup = DurableWrite::lookUpName (file);
        // A name that cannot be looked up ends the search with a message for the user.
        if (lookup.error != 0)
            return { {}, whyNoNameCouldBeFound (folder, lookup.error) };
        if (! lookup.held)
            return { file, {} };

        auto stem = fitting;
        juce::int64 number = 1;

        // A name numbered already counts on from its number.
        if (stem.trim().endsWithChar (')'))
        {
            const auto open = stem.lastIndexOfChar ('(');
            const auto close = stem.lastIndexOfChar (')');
            const auto digits = stem.substring (open + 1, close);

            // At most nine digits keep the number far from the int64 limit.
            if (open > 0 && close > open && digits.containsOnly ("0123456789") && digits.length() <= 9)
            {
                number = digits.getLargeIntValue();
                stem = stem.substring (0, open);
            }
        }

        for (int tried = 0; tried < namesTried; ++tried)
        {
            // The pre-increment makes the first try "(2)" when number starts at 1.
            const auto numbering = "(" + juce::String (++number) + ")";
            const auto numberRoom = static_cast<size_t> (numbering.getNumBytesAsUTF8());
            // The stem is cut again for each numbering, so a wider number shortens the stem to
            // keep the whole name within the folder's limit.
            file = folder.getChildFile (cutToBytes (stem, roomFor (folder, suffix, numberRoom)) + numbering + suffix);

            const auto numbered = DurableWrite::lookUpName (file);
            if (numbered.error != 0)
                return { {}, whyNoNameCouldBeFound (folder, numbered.error) };
            if (! numbered.held)
                return { file, {} };
        }

        // Reached after namesTried numbered names were all held.
        return { {}, "no free file name is left for " + fitting + suffix + " in " + folder.getFullPathName() };
    }
}

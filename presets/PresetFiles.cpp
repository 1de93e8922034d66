#include "PresetFiles.h"

#include "engine/SafeXml.h"

#include <filesystem>
#include <set>
#include <string>

namespace kestrune::PresetFiles
{
    namespace
    {
        // The folder's path with every link resolved, or empty when it
        // cannot be resolved (gone, no permission).
        std::string resolvedPath (const juce::File& folder)
        {
            std::error_code error;
            const auto path = std::filesystem::canonical (std::filesystem::u8path (folder.getFullPathName().toRawUTF8()), error);
            return error ? std::string() : path.u8string();
        }

        // Pipes, sockets and devices are no presets: opening a pipe waits
        // for a writer for ever. Links count as what they lead to.
        bool isRegularFile (const juce::File& file)
        {
            std::error_code error;
            return std::filesystem::is_regular_file (std::filesystem::u8path (file.getFullPathName().toRawUTF8()), error);
        }

        void collectInto (juce::Array<juce::File>& found, std::set<std::string>& visited,
                          const juce::File& folder, const juce::String& wildcard, bool recursive)
        {
            const auto key = resolvedPath (folder);
            if (key.empty() || ! visited.insert (key).second)
                return;

            const bool caseSensitive = juce::File::areFileNamesCaseSensitive();

            for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
            {
                const auto& file = entry.getFile();

                if (entry.isDirectory())
                {
                    if (recursive)
                        collectInto (found, visited, file, wildcard, recursive);
                }
                else if (file.getFileName().matchesWildcard (wildcard, ! caseSensitive) && isRegularFile (file))
                {
                    found.add (file);
                }
            }
        }

        bool hasAnyWritePermission (const juce::File& file)
        {
            std::error_code error;
            const auto status = std::filesystem::status (std::filesystem::u8path (file.getFullPathName().toRawUTF8()), error);
            if (error)
                return false;

            using std::filesystem::perms;
            return (status.permissions() & (perms::owner_write | perms::group_write | perms::others_write)) != perms::none;
        }

        struct NaturalPathOrder
        {
            static int compareElements (const juce::File& a, const juce::File& b)
            {
                const auto& pathA = a.getFullPathName();
                const auto& pathB = b.getFullPathName();
                const auto natural = pathA.compareNatural (pathB, false);
                return natural != 0 ? natural : pathA.compare (pathB);
            }
        };
    }

    juce::Array<juce::File> collect (const juce::File& folder, const juce::String& wildcard, bool recursive)
    {
        juce::Array<juce::File> found;

        if (folder != juce::File() && folder.isDirectory())
        {
            std::set<std::string> visited;
            collectInto (found, visited, folder, wildcard, recursive);
        }

        return found;
    }

    const juce::XmlElement* firstChildIgnoringCase (const juce::XmlElement& element, juce::StringRef tag)
    {
        for (const auto* child : element.getChildIterator())
            if (! child->isTextElement() && child->getTagName().equalsIgnoreCase (tag))
                return child;

        return nullptr;
    }

    bool holdsPresetFileDirectly (const juce::File& folder)
    {
        return ! collect (folder, "*.xml", false).isEmpty();
    }

    void sortNaturally (juce::Array<juce::File>& files)
    {
        NaturalPathOrder order;
        files.sort (order);
    }

    std::unique_ptr<juce::XmlElement> readPresetDocument (const juce::File& file)
    {
        if (! isRegularFile (file))
            return nullptr;

        juce::FileInputStream in (file);
        if (in.failedToOpen())
            return nullptr;

        // Read one byte past the limit, so that a file growing while it is
        // read, or a link to an endless device, is still caught.
        juce::MemoryBlock data;
        in.readIntoMemoryBlock (data, static_cast<ssize_t> (maxFileSize + 1));

        if (data.isEmpty() || static_cast<juce::int64> (data.getSize()) > maxFileSize)
            return nullptr;

        const auto text = juce::String::createStringFromData (data.getData(), static_cast<int> (data.getSize()));
        auto document = SafeXml::parse (text);

        if (document == nullptr
            || (firstChildIgnoringCase (*document, "PROGRAM") == nullptr && firstChildIgnoringCase (*document, "PARAM") == nullptr))
            return nullptr;

        return document;
    }

    void copyMissingFiles (const juce::File& source, const juce::File& destination)
    {
        for (const auto& file : collect (source, "*", true))
        {
            const auto target = destination.getChildFile (file.getRelativePathFrom (source));

            if (target.exists())
                continue;

            // Failures are left alone: a preset that could not be copied is
            // simply not in the library.
            target.getParentDirectory().createDirectory();
            file.copyFileTo (target);
        }
    }

    bool isReadOnly (const juce::File& fileOrFolder)
    {
        return ! hasAnyWritePermission (fileOrFolder) || ! fileOrFolder.hasWriteAccess();
    }

    bool writePresetDocument (const juce::XmlElement& document, const juce::File& file)
    {
        if (file == juce::File() || file.isDirectory())
            return false;

        // A file or folder without any write permission was made read-only
        // on purpose; the framework would replace the file all the same (it
        // writes a new file beside it and renames it over the old one), and
        // so would anyone running as the administrator.
        if (file.exists() && ! hasAnyWritePermission (file))
            return false;

        if (const auto folder = file.getParentDirectory(); folder.isDirectory() && ! hasAnyWritePermission (folder))
            return false;

        return document.writeTo (file);
    }
}

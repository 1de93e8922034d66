#pragma once

#include <JuceHeader.h>

#include "DurableWrite.h"
#include "LeftoverSweep.h"

#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

// Reading the preset library from disk. Preset files come from outside
// (shared, downloaded, hand-edited), so every step here expects the worst:
// odd folders, links that loop, files that are empty, huge, unreadable or
// not presets at all.
namespace kestrune::PresetFiles
{
    // A preset is a few kilobytes; anything larger than this is not one, and
    // reading it could hold the editor up for as long as the file is large.
    constexpr juce::int64 maxFileSize = 1024 * 1024;

    // What tells one version of a file from another without reading it: its
    // size, its modification and status-change times and which file on which
    // device the path leads to. Replacing a file, editing it in place or
    // pointing a link elsewhere each give a new stamp, except within one tick
    // of the file system's clock (see PresetFileCache).
    struct FileStamp
    {
        juce::int64 size = 0;
        juce::int64 modifiedNs = 0;
        juce::int64 changedNs = 0;
        juce::uint64 device = 0;
        juce::uint64 node = 0;

        bool operator== (const FileStamp& other) const
        {
            return size == other.size && modifiedNs == other.modifiedNs && changedNs == other.changedNs
                && device == other.device && node == other.node;
        }

        bool operator!= (const FileStamp& other) const { return ! operator== (other); }
    };

    // Texts (full paths, names) hashed and compared by their UTF-8 bytes. A
    // rescan looks up every file and name of a large library several times,
    // and the framework's own hash and comparison decode every character.
    struct TextHash
    {
        size_t operator() (const juce::String& path) const noexcept;
    };

    struct TextEqual
    {
        bool operator() (const juce::String& a, const juce::String& b) const noexcept;
    };

    template <typename Value>
    using TextMap = std::unordered_map<juce::String, Value, TextHash, TextEqual>;

    // The stamp of a regular file (a link counts as what it leads to), or
    // nothing for a folder, pipe, device or a path that leads nowhere.
    std::optional<FileStamp> stampOf (const juce::File& file);

    struct FoundFile
    {
        juce::File file;
        FileStamp stamp;
    };

    // As collect, each file with the stamp it had when it was found. Folders
    // that could not be looked into for lack of permission (their names
    // can be read, but not what they lead to), are added to notSearched.
    std::vector<FoundFile> collectWithStamps (const juce::File& folder, const juce::String& wildcard, bool recursive,
                                              std::vector<juce::File>* notSearched = nullptr);

    // Regular files (never folders, pipes or devices; links count as what
    // they lead to) in folder whose names match the wildcard, with
    // those of its subfolders when recursive. A folder reached a second time
    // through a link is not entered again, so looping links end the walk.
    juce::Array<juce::File> collect (const juce::File& folder, const juce::String& wildcard, bool recursive);

    // The first child element whose tag equals tag with case ignored, or null.
    const juce::XmlElement* firstChildIgnoringCase (const juce::XmlElement& element, juce::StringRef tag);

    // Whether a file matching "*.xml" lies directly in folder.
    bool holdsPresetFileDirectly (const juce::File& folder);

    // Full paths in natural order with case ignored (a name ending in 2
    // before the same name ending in 10); paths equal but for case keep a
    // fixed order.
    void sortNaturally (juce::Array<juce::File>& files);
    void sortNaturally (std::vector<FoundFile>& files);

    // Whether a comes before b in that order.
    bool comesBefore (const juce::File& a, const juce::File& b);

    // What reading a preset file gave: its document, or nothing. A file read
    // whole that holds no preset is known to be none until it changes; a
    // read that failed (no free descriptors, an interrupted or failing read,
    // a read that came back with fewer bytes than the file held, a file
    // another program holds, a path that is no regular file any more) says
    // nothing about the file, and the next try may succeed.
    struct ReadResult
    {
        std::unique_ptr<juce::XmlElement> document;
        bool readFailed = false;
    };

    // The document element of a preset file, or nothing when the file is no
    // regular file, cannot be read, is larger than maxFileSize, is not XML or is XML of another
    // kind (a preset holds a PROGRAM or a PARAM element) or is refused by
    // SafeXml (nested too deeply, entities). The text is parsed on its own,
    // so the document cannot pull other files in.
    ReadResult readPresetFile (const juce::File& file);
    std::unique_ptr<juce::XmlElement> readPresetDocument (const juce::File& file);

    // Whether a file a save left holds a whole preset, for the sweep of
    // leftovers (DurableWrite::removeLeftovers): a file once written whole
    // must never be taken for a broken one, so a file that reads as no
    // preset is read a second time, and counts as broken only when both
    // reads agree; a read that failed or came back short tells nothing.
    DurableWrite::Reading judgeSavedPreset (const juce::File& file);

    // Copies the factory presets below source to the same places below
    // destination, creating subfolders as needed, each file whole or not at
    // all (DurableWrite). Copied again: a file that a full disk cut short
    // there (empty, or holding only a start of the factory file's bytes).
    // Copied only when copyMissing: files not there at all. Nothing else
    // there (a preset the user changed, a link) is ever replaced.
    void copyFactoryPresets (const juce::File& source, const juce::File& destination, bool copyMissing);

    // Whether a file or folder may not be written: it lacks every write
    // permission (marked read-only, which counts even for the administrator)
    // or this process has no write access to it.
    bool isReadOnly (const juce::File& fileOrFolder);

    // A preset document's file contents: the framework's default text format.
    juce::MemoryBlock presetDocumentBytes (const juce::XmlElement& document);

    struct DocumentToWrite
    {
        const juce::XmlElement* document;
        juce::File file;
    };

    // Writes each preset document to its file, replacing what is there, as
    // DurableWrite does (all of it or nothing, through links, syncing the
    // whole batch together); tells, in the same order, which were written.
    // Refused, as there: an empty file, a target that is a folder, a file or
    // folder the user marked read-only.
    std::vector<bool> writePresetDocuments (const std::vector<DocumentToWrite>& documents);

    // The same for one document.
    bool writePresetDocument (const juce::XmlElement& document, const juce::File& file);

    // The same, telling what became of the file (DurableWrite::Outcome).
    std::vector<DurableWrite::Outcome> writePresetDocumentsTelling (const std::vector<DocumentToWrite>& documents);
    DurableWrite::Outcome writePresetDocumentTelling (const juce::XmlElement& document, const juce::File& file);

    // What the user is told of a file that holds all its new contents
    // whose folder the disk could not be made to keep for good
    // (DurableWrite::Outcome::replacedFolderNotSynced).
    inline const char* const savedButNotConfirmed
        = "Saved, but the disk did not confirm it: a power cut now could undo this save";

    // Writes a preset document into a new file, as DurableWrite::createNew
    // does: never in place of a file that appeared under its name meanwhile.
    DurableWrite::Creation writeNewPresetDocument (const juce::XmlElement& document, const juce::File& file);

    // The most bytes a file name may have in folder (what the file system
    // says, or 255 when it does not).
    size_t longestFileName (const juce::File& folder);

    // How many names the search for a free one tries at most before it
    // gives up.
    constexpr int namesTried = 10000;

    // The prefix as it can be a file name in folder: whole when prefix +
    // suffix fits with room left for a number in brackets, else cut to
    // fit, between characters as a reader sees them.
    juce::String fittingPrefix (const juce::File& folder, const juce::String& prefix, const juce::String& suffix);

    // A free name for a new file, or, when none could be found, why not: in
    // words for the user ("the preset folder ... cannot be searched").
    struct FreeName
    {
        juce::File file;
        juce::String problem;
    };

    // The file fittingPrefix + suffix in folder, or, when anything holds
    // that name as DurableWrite::createNew judges it (a link leading
    // nowhere too), the first free one numbered as the framework numbers
    // files: prefix(2) + suffix, then (3), and so on; a prefix that already
    // ends in a number in brackets counts on from that number. Each name
    // is cut to fit as well. A name that cannot be looked at (a folder
    // that cannot be searched) ends the search, as does the namesTried-th
    // name taken.
    FreeName firstFreeChildFile (const juce::File& folder, const juce::String& prefix, const juce::String& suffix);
}

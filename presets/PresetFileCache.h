#pragma once

#include <JuceHeader.h>

#include <memory>
#include <unordered_map>
#include <vector>

#include "Preset.h"
#include "PresetFiles.h"

namespace kestrune
{
    // What the last scan made of each file, kept so that a rescan reads only
    // the files that changed since: a file whose stamp (size, times, which
    // file the path leads to) is what it was when it was read keeps the
    // record made from it, and a file that held no preset stays passed over.
    //
    // A record changed in memory (savePresetInfo, whether or not its file
    // could be written) is forgotten here; its file is read again. A read
    // that failed is not remembered at all, so the next scan tries again.
    //
    // A file system's clock moves in ticks (nanoseconds here, a second on
    // ext4 with small inodes and many network mounts, two seconds on FAT),
    // and a file rewritten within the tick in which it was read, to the same
    // size, keeps its stamp. A reading is therefore trusted only when both
    // the file's modification and status-change times lay restTimeNs before
    // the scan began: a tool that puts the modification time back (a copy
    // keeping times, a sync) still moves the status-change time. Files
    // changed more recently are read at every scan until they have rested.
    //
    // Message thread only, like the scan.
    class PresetFileCache
    {
    public:
        static constexpr juce::int64 restTimeNs = 2'500'000'000;

        // Marks the start of a scan, before its files are looked at: files
        // not asked for until the next call of forgetFilesNotSeen are dropped
        // then.
        void beginScan();

        // Puts the files found by this scan in natural path order (as
        // PresetFiles::sortNaturally does), reusing the order of the last
        // scan: only files new since then are sorted and merged in.
        void sortNaturally (std::vector<PresetFiles::FoundFile>& files);

        // What is known of a found file without reading it.
        struct Known
        {
            const Preset* record = nullptr;   // made from the file as it still is
            bool noPreset = false;            // read whole before, and held no preset
        };

        Known lookUp (const PresetFiles::FoundFile& found);

        // The file's document as it is now, read from disk, or null when it
        // is no preset or could not be read. lendTo then says which record
        // was made from it.
        std::unique_ptr<juce::XmlElement> read (const PresetFiles::FoundFile& found);
        void lendTo (const Preset& preset);

        // The record of this file no longer holds what the file held when it
        // was read.
        void forget (const juce::File& file);

        // Drops the files this scan did not find: removed, renamed or no
        // longer regular files.
        void forgetFilesNotSeen();

    private:
        struct Entry
        {
            PresetFiles::FileStamp stamp;
            bool trusted = false;
            bool seen = false;
            bool isPreset = false;
            const Preset* record = nullptr;
        };

        bool hasRested (const PresetFiles::FileStamp& stamp) const;

        std::unordered_map<juce::String, Entry> entries;   // by full path
        std::vector<juce::String> lastOrder;                // the last scan's sorted paths
        juce::int64 scanStartNs = 0;
    };
}

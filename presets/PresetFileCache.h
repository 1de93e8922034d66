#pragma once

#include <JuceHeader.h>

#include <functional>
#include <unordered_map>
#include <vector>

#include "PresetFiles.h"

namespace kestrune
{
    // What the last scan learnt of each file, kept so that a rescan reads
    // only the files that changed since: a file whose stamp (size, times,
    // which file the path leads to) is what it was when it was read is
    // known to hold what it held then. The cache holds no records: the
    // manager owns those, and takes over its own record of such a file.
    //
    // A record changed in memory (whether or not its file could be written)
    // no longer holds what its file held, so its file is forgotten here and
    // read again. A read that failed is not remembered at all, so the next
    // scan tries again.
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
    // Some file systems keep no status-change time of their own (FAT and
    // exFAT give the modification time) or may not report one that moves
    // (FUSE and network mounts): files there are read at every scan.
    //
    // Message thread only, like the scan.
    class PresetFileCache
    {
    public:
        static constexpr juce::int64 restTimeNs = 2'500'000'000;

        // Where the cache learns what it knows. The defaults are this
        // machine's; a test puts in its own clock, reader or file system.
        struct Senses
        {
            std::function<juce::int64()> nowNs;
            std::function<PresetFiles::ReadResult (const juce::File&)> readFile;
            // The file system's magic number (statfs), or -1 when unknown.
            std::function<juce::int64 (const juce::File&)> fileSystemType;
            // A stamp as the file system shows it: its clock's tick, the
            // times it keeps.
            std::function<PresetFiles::FileStamp (const PresetFiles::FileStamp&)> stampAsShown;

            static Senses ofThisMachine();
        };

        PresetFileCache();
        explicit PresetFileCache (Senses senses);

        // Marks the start of a scan, before its files are looked at: files
        // not asked for until the next call of forgetFilesNotSeen are dropped
        // then.
        void beginScan();

        // Puts the files found by this scan in natural path order (as
        // PresetFiles::sortNaturally does), reusing the order of the last
        // scan: only files new since then are sorted and merged in.
        void sortNaturally (std::vector<PresetFiles::FoundFile>& files);

        enum class SinceLastReading
        {
            unknown,          // changed, never read, or not to be trusted: read it
            stillAPreset,     // unchanged; the record made from it still holds
            stillNoPreset     // unchanged; it held no preset
        };

        SinceLastReading lookUp (const PresetFiles::FoundFile& found);

        // The file's document as it is now, read from disk, or null when it
        // is no preset or could not be read.
        std::unique_ptr<juce::XmlElement> read (const PresetFiles::FoundFile& found);

        // What the file holds now, through the same reader, with nothing
        // kept.
        PresetFiles::ReadResult readAsItIsNow (const juce::File& file) { return senses.readFile (file); }

        // The file no longer holds what its record was made from, or that
        // record is gone.
        void forget (const juce::File& file);

        // Drops the files this scan did not find: removed, renamed or no
        // longer regular files.
        void forgetFilesNotSeen();

        // Whether a file system of this magic number keeps a status-change
        // time that moves with every change of a file.
        static bool keepsHonestChangeTimes (juce::int64 fileSystemType);

    private:
        struct Entry
        {
            PresetFiles::FileStamp stamp;
            bool trusted = false;
            bool seen = false;
            bool isPreset = false;
        };

        bool mayTrust (const PresetFiles::FoundFile& found, const PresetFiles::FileStamp& stamp);

        Senses senses;
        PresetFiles::TextMap<Entry> entries;                      // by full path
        std::unordered_map<juce::uint64, bool> honestDevices;   // asked once per scan
        std::vector<juce::String> lastOrder;                     // the last scan's sorted paths
        juce::int64 scanStartNs = 0;
    };
}

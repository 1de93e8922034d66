#pragma once

#include <JuceHeader.h>

#include <memory>
#include <unordered_map>
#include <vector>

#include "Preset.h"
#include "PresetFiles.h"

namespace kestrune
{
    // The preset documents of the last scan, kept so that a rescan reads only
    // the files that changed since: a file whose stamp (size, times, which
    // file the path leads to) is what it was when it was read is not read
    // again. Files that are no presets are remembered as such, so a damaged
    // file costs one read until it changes.
    //
    // A document is not copied: the scan moves it into the preset record it
    // makes, and the next rescan takes it back from that record before the
    // records go. A record changed in memory (savePresetInfo, whether or not
    // its file could be written) is not taken back; its file is read again.
    //
    // A file system's clock moves in ticks (a few milliseconds here, two
    // seconds on some removable media), and a file rewritten within the tick
    // in which it was read, to the same size, keeps its stamp. A reading is
    // therefore trusted only when the file had not been modified for
    // restTimeNs before the scan began; files changed more recently are read
    // at every scan until they have rested.
    //
    // Message thread only, like the scan.
    class PresetFileCache
    {
    public:
        static constexpr juce::int64 restTimeNs = 2'000'000'000;

        // Marks the start of a scan: files not asked for until the next call
        // of forgetFilesNotSeen are dropped then.
        void beginScan();

        // Puts the files found by this scan in natural path order (as
        // PresetFiles::sortNaturally does), reusing the order of the last
        // scan: only files new since then are sorted and merged in.
        void sortNaturally (std::vector<PresetFiles::FoundFile>& files);

        // The document of the found file as it is now, or null when it is no
        // preset: the kept one when it can be trusted, else read from disk.
        // The caller owns it; lendTo says which record holds it then.
        std::unique_ptr<juce::XmlElement> takeDocument (const PresetFiles::FoundFile& found);
        void lendTo (const Preset& preset);

        // Takes the documents back from the records of the last scan, which
        // are about to be destroyed.
        void takeBack (std::vector<std::unique_ptr<Preset>>& presets);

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
            std::unique_ptr<juce::XmlElement> document;   // null while lent
            const Preset* lentTo = nullptr;
        };

        std::unordered_map<juce::String, Entry> entries;   // by full path
        std::vector<juce::String> lastOrder;                // the last scan's sorted paths
        juce::int64 scanStartNs = 0;
    };
}

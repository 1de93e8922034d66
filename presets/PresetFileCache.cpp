#include "PresetFileCache.h"

#include <algorithm>
#include <iterator>

namespace kestrune
{
    void PresetFileCache::beginScan()
    {
        scanStartNs = juce::Time::currentTimeMillis() * 1'000'000;

        for (auto& [path, entry] : entries)
            entry.seen = false;
    }

    bool PresetFileCache::hasRested (const PresetFiles::FileStamp& stamp) const
    {
        return std::max (stamp.modifiedNs, stamp.changedNs) < scanStartNs - restTimeNs;
    }

    PresetFileCache::Known PresetFileCache::lookUp (const PresetFiles::FoundFile& found)
    {
        const auto it = entries.find (found.file.getFullPathName());
        if (it == entries.end())
            return {};

        auto& entry = it->second;
        entry.seen = true;

        if (! entry.trusted || entry.stamp != found.stamp)
            return {};

        if (! entry.isPreset)
            return { nullptr, true };

        return { entry.record, false };
    }

    std::unique_ptr<juce::XmlElement> PresetFileCache::read (const PresetFiles::FoundFile& found)
    {
        const auto path = found.file.getFullPathName();
        auto result = PresetFiles::readPresetFile (found.file);

        if (result.readFailed)
        {
            // Says nothing about the file: the next scan reads it again.
            entries.erase (path);
            return nullptr;
        }

        // The stamp was taken before this reading, so a change that comes in
        // between shows as a new stamp at the next scan.
        auto& entry = entries[path];
        entry.seen = true;
        entry.stamp = found.stamp;
        entry.trusted = hasRested (found.stamp);
        entry.isPreset = result.document != nullptr;
        entry.record = nullptr;
        return std::move (result.document);
    }

    void PresetFileCache::lendTo (const Preset& preset)
    {
        if (const auto it = entries.find (preset.file.getFullPathName()); it != entries.end())
            it->second.record = &preset;
    }

    void PresetFileCache::forget (const juce::File& file)
    {
        entries.erase (file.getFullPathName());
    }

    void PresetFileCache::forgetFilesNotSeen()
    {
        for (auto it = entries.begin(); it != entries.end();)
            it = it->second.seen ? std::next (it) : entries.erase (it);
    }

    void PresetFileCache::sortNaturally (std::vector<PresetFiles::FoundFile>& files)
    {
        std::unordered_map<juce::String, const PresetFiles::FoundFile*> byPath;
        byPath.reserve (files.size());
        for (const auto& found : files)
            byPath.emplace (found.file.getFullPathName(), &found);

        // The files still there keep the order they had; the order is total
        // (paths equal but for case fall back to an exact comparison), so
        // merging the sorted newcomers in gives what a full sort gives.
        std::vector<PresetFiles::FoundFile> kept;
        kept.reserve (files.size());

        for (const auto& path : lastOrder)
        {
            if (const auto it = byPath.find (path); it != byPath.end())
            {
                kept.push_back (*it->second);
                byPath.erase (it);
            }
        }

        std::vector<PresetFiles::FoundFile> added;
        for (const auto& found : files)
            if (byPath.count (found.file.getFullPathName()) != 0)
                added.push_back (found);

        PresetFiles::sortNaturally (added);

        std::vector<PresetFiles::FoundFile> sorted;
        sorted.reserve (files.size());
        std::merge (kept.begin(), kept.end(), added.begin(), added.end(), std::back_inserter (sorted),
                    [] (const PresetFiles::FoundFile& a, const PresetFiles::FoundFile& b) { return PresetFiles::comesBefore (a.file, b.file); });
        files = std::move (sorted);

        lastOrder.clear();
        lastOrder.reserve (files.size());
        for (const auto& found : files)
            lastOrder.push_back (found.file.getFullPathName());
    }
}

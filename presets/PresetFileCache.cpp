#include "PresetFileCache.h"

#include <algorithm>
#include <iterator>
#include <unordered_set>

namespace kestrune
{
    void PresetFileCache::beginScan()
    {
        scanStartNs = juce::Time::currentTimeMillis() * 1'000'000;

        for (auto& [path, entry] : entries)
            entry.seen = false;
    }

    std::unique_ptr<juce::XmlElement> PresetFileCache::takeDocument (const PresetFiles::FoundFile& found)
    {
        auto& entry = entries[found.file.getFullPathName()];
        entry.seen = true;

        const bool kept = entry.isPreset ? entry.document != nullptr : true;

        if (! (entry.trusted && entry.stamp == found.stamp && kept))
        {
            // The stamp was taken before this reading, so a change that
            // comes in between shows as a new stamp at the next scan.
            entry.stamp = found.stamp;
            entry.trusted = found.stamp.modifiedNs < scanStartNs - restTimeNs;
            entry.document = PresetFiles::readPresetDocument (found.file);
            entry.isPreset = entry.document != nullptr;
        }

        entry.lentTo = nullptr;
        return std::move (entry.document);
    }

    void PresetFileCache::lendTo (const Preset& preset)
    {
        if (const auto it = entries.find (preset.file.getFullPathName()); it != entries.end())
            it->second.lentTo = &preset;
    }

    void PresetFileCache::takeBack (std::vector<std::unique_ptr<Preset>>& presets)
    {
        for (auto& preset : presets)
        {
            const auto it = entries.find (preset->file.getFullPathName());
            if (it == entries.end() || it->second.lentTo != preset.get())
                continue;

            it->second.document = std::make_unique<juce::XmlElement> (std::move (preset->xml));
            it->second.lentTo = nullptr;
        }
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

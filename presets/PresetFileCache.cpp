#include "PresetFileCache.h"

#include <algorithm>
#include <iterator>

#if JUCE_LINUX
 #include <sys/vfs.h>
#endif

namespace kestrune
{
    namespace
    {
        juce::int64 fileSystemTypeOf (const juce::File& file)
        {
           #if JUCE_LINUX
            struct statfs info {};
            if (::statfs (file.getFullPathName().toRawUTF8(), &info) == 0)
                return static_cast<juce::int64> (static_cast<juce::uint32> (info.f_type));
            return -1;
           #else
            // Other systems number their file systems otherwise.
            juce::ignoreUnused (file);
            return 0;
           #endif
        }
    }

    PresetFileCache::Senses PresetFileCache::Senses::ofThisMachine()
    {
        return { [] { return juce::Time::currentTimeMillis() * 1'000'000; },
                 [] (const juce::File& file) { return PresetFiles::readPresetFile (file); },
                 fileSystemTypeOf,
                 [] (const PresetFiles::FileStamp& stamp) { return stamp; } };
    }

    PresetFileCache::PresetFileCache() : PresetFileCache (Senses::ofThisMachine()) {}

    PresetFileCache::PresetFileCache (Senses given) : senses (std::move (given))
    {
        // A test may put in only the senses it plays.
        const auto machine = Senses::ofThisMachine();
        if (! senses.nowNs) senses.nowNs = machine.nowNs;
        if (! senses.readFile) senses.readFile = machine.readFile;
        if (! senses.fileSystemType) senses.fileSystemType = machine.fileSystemType;
        if (! senses.stampAsShown) senses.stampAsShown = machine.stampAsShown;
    }

    bool PresetFileCache::keepsHonestChangeTimes (juce::int64 fileSystemType)
    {
        // FAT and exFAT keep no status-change time; FUSE and network file
        // systems report what their far end or daemon gives, which may be
        // the modification time or a time that does not move.
        static constexpr juce::int64 withoutHonestChangeTimes[] = {
            0x4d44,        // vfat, msdos
            0x2011bab0,    // exfat
            0x65735546,    // fuse (exfat-fuse, ntfs-3g, sshfs, ...)
            0x6969,        // nfs
            0x517b,        // smb
            0xff534d42,    // cifs
            0xfe534d42,    // smb2
            0x01021997,    // 9p
            0x00c36400,    // ceph
            0x5346414f,    // afs
            0x6b414653,    // kafs
            0x73757245,    // coda
            0x564c,        // ncp
            0x786f4256,    // vboxsf
        };

        if (fileSystemType < 0)
            return false;

        return std::find (std::begin (withoutHonestChangeTimes), std::end (withoutHonestChangeTimes), fileSystemType)
               == std::end (withoutHonestChangeTimes);
    }

    void PresetFileCache::beginScan()
    {
        scanStartNs = senses.nowNs();

        // Mounts come and go between scans.
        honestDevices.clear();

        for (auto& [path, entry] : entries)
            entry.seen = false;
    }

    bool PresetFileCache::mayTrust (const PresetFiles::FoundFile& found, const PresetFiles::FileStamp& stamp)
    {
        if (std::max (stamp.modifiedNs, stamp.changedNs) >= scanStartNs - restTimeNs)
            return false;

        auto [it, isNew] = honestDevices.try_emplace (found.stamp.device, false);
        if (isNew)
            it->second = keepsHonestChangeTimes (senses.fileSystemType (found.file));

        return it->second;
    }

    PresetFileCache::SinceLastReading PresetFileCache::lookUp (const PresetFiles::FoundFile& found)
    {
        const auto it = entries.find (found.file.getFullPathName());
        if (it == entries.end())
            return SinceLastReading::unknown;

        auto& entry = it->second;
        entry.seen = true;

        if (! entry.trusted || entry.stamp != senses.stampAsShown (found.stamp))
            return SinceLastReading::unknown;

        return entry.isPreset ? SinceLastReading::stillAPreset : SinceLastReading::stillNoPreset;
    }

    std::unique_ptr<juce::XmlElement> PresetFileCache::read (const PresetFiles::FoundFile& found)
    {
        const auto path = found.file.getFullPathName();
        auto result = senses.readFile (found.file);

        if (result.readFailed)
        {
            // Says nothing about the file: the next scan reads it again.
            entries.erase (path);
            return nullptr;
        }

        // The stamp was taken before this reading, so a change that comes in
        // between shows as a new stamp at the next scan.
        const auto stamp = senses.stampAsShown (found.stamp);
        auto& entry = entries[path];
        entry.seen = true;
        entry.stamp = stamp;
        entry.trusted = mayTrust (found, stamp);
        entry.isPreset = result.document != nullptr;
        return std::move (result.document);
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
        PresetFiles::TextMap<const PresetFiles::FoundFile*> byPath;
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

#include "PresetFixture.h"

#include <functional>
#include <map>
#include <ostream>

using kestrune::PresetManager;

namespace
{
    // What a scan lists, with paths relative to the scanned folder so that
    // two folders of the same content compare equal.
    struct Listed
    {
        juce::String path, name, type, author, notes, document;

        bool operator== (const Listed& other) const
        {
            return path == other.path && name == other.name && type == other.type && author == other.author
                && notes == other.notes && document == other.document;
        }
    };

    [[maybe_unused]] std::ostream& operator<< (std::ostream& out, const Listed& listed)
    {
        return out << listed.path << " \"" << listed.name << "\" " << listed.type << "/" << listed.author;
    }

    using Senses = kestrune::PresetFileCache::Senses;
    using kestrune::PresetFiles::FileStamp;
    using kestrune::PresetFiles::ReadResult;

    constexpr juce::int64 secondNs = 1'000'000'000;
    constexpr juce::int64 hourNs = 3600 * secondNs;

    // A clock an hour ahead of this moment: every file written before the
    // test ends has rested, and readings of it are kept.
    Senses anHourFromNow()
    {
        Senses senses;
        senses.nowNs = [later = juce::Time::currentTimeMillis() * 1'000'000 + hourNs] { return later; };
        return senses;
    }

    // Reads as the scan does, counting the files read and failing while
    // told to, as a read does without a free file descriptor.
    struct CountingReader
    {
        int reads = 0;
        bool failing = false;

        void senseWith (Senses& senses)
        {
            senses.readFile = [this] (const juce::File& file)
            {
                ++reads;
                return failing ? ReadResult { nullptr, true } : kestrune::PresetFiles::readPresetFile (file);
            };
        }

        int readsDuring (const std::function<void()>& work)
        {
            const auto before = reads;
            work();
            return reads - before;
        }
    };

    std::vector<Listed> listingOf (const PresetManager& manager, const juce::File& folder)
    {
        std::vector<Listed> listing;
        for (const auto& preset : manager.presets)
            listing.push_back ({ preset->file.getRelativePathFrom (folder), preset->name, preset->type, preset->author,
                                 preset->notes, preset->xml.toString (juce::XmlElement::TextFormat().singleLine()) });
        return listing;
    }

    // Every file below folder with its text, by relative path.
    std::map<juce::String, juce::String> contentsOf (const juce::File& folder)
    {
        std::map<juce::String, juce::String> contents;
        for (const auto& file : folder.findChildFiles (juce::File::findFiles, true, "*"))
            contents[file.getRelativePathFrom (folder)] = file.loadFileAsString();
        return contents;
    }

    // Rewrites a file's bytes in place (same file, same size) and puts its
    // modification time back, as a tool that keeps times would: only the
    // status-change time tells this file from the one read before.
    bool flipCaseOfNameInPlace (const juce::File& file)
    {
        auto text = file.loadFileAsString();
        const auto at = text.indexOf ("NAME=\"");
        if (at < 0 || ! juce::CharacterFunctions::isLetter (text[at + 6]))
            return false;

        const auto modified = file.getLastModificationTime();
        const auto letter = text[at + 6];
        const auto flipped = juce::CharacterFunctions::isUpperCase (letter) ? juce::CharacterFunctions::toLowerCase (letter)
                                                                            : juce::CharacterFunctions::toUpperCase (letter);
        text = text.substring (0, at + 6) + juce::String::charToString (flipped) + text.substring (at + 7);

        {
            juce::FileOutputStream out (file);
            if (out.failedToOpen() || ! out.setPosition (0))
                return false;
            out.writeText (text, false, false, nullptr);
        }
        return file.setLastModificationTime (modified);
    }
}

// A rescan reads only the files that changed; whatever happened on disk, it
// must list exactly what a scan of the same folder from nothing lists, and
// leave the same files behind (duplicates numbered and rewritten alike).
TEST_F (PresetLibraryTest, RescanAfterRandomChangesListsWhatAFullScanLists)
{
    juce::Random random (16);
    const juce::StringArray folders { "", "Bass/", "Keys/", "Keys/Soft/" };
    const juce::StringArray names { "Bass", "bass", "Lead", "Pad", "Keys 2", "Keys 10" };
    const juce::StringArray kinds { "Bass", "Keys", "" };
    int serial = 0;

    const auto freshPath = [&] { return folders[random.nextInt (folders.size())] + "p" + juce::String (serial++) + ".xml"; };
    const auto writeRandomPreset = [&] (const juce::String& path) {
        writePreset (user, path,
                     { random.nextInt (4) == 0 ? names[random.nextInt (names.size())] : "Unique " + juce::String (serial++),
                       random.nextBool() ? "Ann" : "Bo",
                       kinds[random.nextInt (kinds.size())], "n" + juce::String (random.nextInt (10)) },
                     { { "timbre", random.nextInt (10) / 10.0 } });
    };

    for (int i = 0; i < 40; ++i)
        writeRandomPreset (freshPath());
    writeText ("Bass/broken.xml", "<velmora_key><PROGRAM NAME=");

    // A library that has rested: its readings are kept between scans.
    auto manager = makeManager (false);
    manager->senseFilesWith (anHourFromNow());
    manager->scanPresetFolder();
    int inPlaceEdits = 0;
    const auto mirror = root.getChildFile ("mirror");

    for (int round = 0; round < 16; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));

        auto files = user.findChildFiles (juce::File::findFiles, true, "*.xml");
        files.sort();

        for (int change = 0; change < 4 && ! files.isEmpty(); ++change)
        {
            const auto file = files[random.nextInt (files.size())];
            const auto relative = file.getRelativePathFrom (user);

            switch (random.nextInt (7))
            {
                case 0: writeRandomPreset (freshPath()); break;
                case 1: writeRandomPreset (relative); break;
                case 2: file.deleteFile(); break;
                case 3:
                {
                    const auto target = user.getChildFile (freshPath());
                    target.getParentDirectory().createDirectory();
                    file.moveFileTo (target);
                    break;
                }
                case 4: file.replaceWithText ("<velmora_key><PROGRAM NAME=\"Cut"); break;
                case 5: flipCaseOfNameInPlace (file); break;
                default:
                    if (random.nextBool())
                        user.getChildFile (folders[1 + random.nextInt (folders.size() - 1)]).deleteRecursively();
                    else
                        writeRandomPreset ("New " + juce::String (serial++) + "/a.xml");
                    break;
            }
        }

        // One file of the rested library rewritten in place in every round.
        if (const auto file = files[random.nextInt (files.size())]; file.existsAsFile() && flipCaseOfNameInPlace (file))
            ++inPlaceEdits;

        // The oracle: the folder as it is now, scanned from nothing.
        mirror.deleteRecursively();
        ASSERT_TRUE (user.copyDirectoryTo (mirror));
        const auto fullScan = std::make_unique<PresetManager> (processor.parameters, kestrune::PresetFolders { mirror, factory });
        fullScan->scanPresetFolder();

        manager->reloadPresets();

        EXPECT_EQ (listingOf (*manager, user), listingOf (*fullScan, mirror));
        EXPECT_EQ (manager->nameCounts, fullScan->nameCounts);
        EXPECT_EQ (manager->types, fullScan->types);
        EXPECT_EQ (manager->authors, fullScan->authors);
        EXPECT_EQ (contentsOf (user), contentsOf (mirror));
    }

    EXPECT_GT (inPlaceEdits, 0);
}

namespace
{
    // Rewrites a file in place to the same size, keeping its modification
    // time, as a copy or sync that keeps times does.
    void rewriteInPlaceKeepingTime (const juce::File& file, const juce::String& from, const juce::String& to)
    {
        ASSERT_EQ (from.getNumBytesAsUTF8(), to.getNumBytesAsUTF8());
        const auto modified = file.getLastModificationTime();
        const auto text = file.loadFileAsString();
        ASSERT_TRUE (text.contains (from));
        {
            juce::FileOutputStream out (file);
            ASSERT_TRUE (out.openedOk() && out.setPosition (0));
            out.writeText (text.replace (from, to), false, false, nullptr);
        }
        ASSERT_TRUE (file.setLastModificationTime (modified));
    }

    double timbreIn (const juce::File& file)
    {
        const auto document = juce::parseXML (file);
        for (const auto* param : document->getChildWithTagNameIterator ("PARAM"))
            if (param->getStringAttribute ("id") == "timbre")
                return param->getDoubleAttribute ("value");
        return -1.0;
    }
}

// A file system whose clock did not move while the file was read and
// rewritten twice (one tick of a coarse clock): a rewrite to the same size
// with the modification time put back shows the stamp the file had, and
// only the reading's recent times tell that it may not be kept. A
// duplicate's numbering then starts from what the file holds, not from that
// reading.
TEST_F (PresetLibraryTest, ACoarseClockNeitherHidesAChangeNorWritesAStaleCopyBack)
{
    constexpr juce::int64 tickNs = 1'700'000'000 * secondNs;
    juce::int64 nowNs = tickNs + secondNs;

    Senses senses;
    senses.nowNs = [&nowNs] { return nowNs; };
    senses.stampAsShown = [] (FileStamp stamp)
    {
        stamp.modifiedNs = stamp.changedNs = tickNs;
        return stamp;
    };
    CountingReader reader;
    reader.senseWith (senses);

    const auto file = writePreset (user, "b.xml", { "beta", "", "", "" }, { { "timbre", 0.25 } });
    auto manager = makeManager (false);
    manager->senseFilesWith (senses);
    manager->scanPresetFolder();
    ASSERT_EQ (manager->presets[0]->name, "beta");

    rewriteInPlaceKeepingTime (file, "NAME=\"beta\"", "NAME=\"Beta\"");
    rewriteInPlaceKeepingTime (file, "value=\"0.25\"", "value=\"0.75\"");

    EXPECT_EQ (reader.readsDuring ([&] { manager->reloadPresets(); }), 1);
    ASSERT_EQ (manager->presets.size(), 1u);
    EXPECT_EQ (manager->presets[0]->name, "Beta");

    // A second "Beta" comes first in the folder's order: b.xml is numbered
    // and rewritten, with the sound it holds on disk.
    writePreset (user, "a.xml", { "Beta", "", "", "" }, {});
    manager->reloadPresets();

    EXPECT_EQ (namesOf (manager->getVisiblePresets()), (std::vector<std::string> { "Beta", "Beta (2)" }));
    EXPECT_DOUBLE_EQ (timbreIn (file), 0.75);

    // Once the clock has moved on, the readings are kept.
    nowNs += hourNs;
    EXPECT_EQ (reader.readsDuring ([&] { manager->reloadPresets(); }), 2);
    EXPECT_EQ (reader.readsDuring ([&] { manager->reloadPresets(); }), 0);
    EXPECT_EQ (namesOf (manager->getVisiblePresets()), (std::vector<std::string> { "Beta", "Beta (2)" }));
}

// FAT and exFAT keep no status-change time (they show the modification
// time), and FUSE and network mounts may report one that does not move: a
// file rewritten in place with its modification time put back shows the
// stamp it had. On such file systems every scan reads each file again;
// elsewhere a rested reading is kept.
TEST_F (PresetLibraryTest, WhereChangeTimesCannotBeTrustedEveryScanReadsAgain)
{
    const struct
    {
        const char* fileSystem;
        juce::int64 type;
        bool honest;
    } cases[] = {
        { "vfat", 0x4d44, false },         { "exfat", 0x2011bab0, false }, { "fuse", 0x65735546, false },
        { "nfs", 0x6969, false },          { "cifs", 0xff534d42, false },  { "smb2", 0xfe534d42, false },
        { "unknown (statfs failed)", -1, false },
        { "ext4", 0xef53, true },          { "tmpfs", 0x01021994, true },  { "btrfs", 0x9123683e, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.fileSystem);
        user.deleteRecursively();
        const auto file = writePreset (user, "p.xml", { "pad", "", "", "" }, { { "timbre", 0.25 } });
        writePreset (user, "q.xml", { "Other", "", "", "" });

        auto senses = anHourFromNow();
        senses.fileSystemType = [type = c.type] (const juce::File&) { return type; };
        senses.stampAsShown = [] (FileStamp stamp)
        {
            stamp.changedNs = stamp.modifiedNs;   // as FAT shows it
            return stamp;
        };
        CountingReader reader;
        reader.senseWith (senses);

        auto manager = makeManager (false);
        manager->senseFilesWith (senses);
        EXPECT_EQ (reader.readsDuring ([&] { manager->scanPresetFolder(); }), 2);
        EXPECT_EQ (reader.readsDuring ([&] { manager->reloadPresets(); }), c.honest ? 0 : 2);

        if (! c.honest)
        {
            rewriteInPlaceKeepingTime (file, "NAME=\"pad\"", "NAME=\"Pad\"");
            manager->reloadPresets();
            EXPECT_EQ (namesOf (manager->getVisiblePresets()), (std::vector<std::string> { "Pad", "Other" }));
        }
    }
}

// A read that fails for a passing reason (here: no free file descriptors)
// says nothing about the file: the next scan reads it again.
TEST_F (PresetLibraryTest, AFailedReadIsTriedAgainAtTheNextScan)
{
    for (int i = 0; i < 12; ++i)
        writePreset ((i % 2 == 0 ? "Keys/" : "") + juce::String ("p") + juce::String (i) + ".xml", "P" + juce::String (i));

    // A library that rested long ago: readings of it are kept.
    auto senses = anHourFromNow();
    CountingReader reader;
    reader.senseWith (senses);
    auto manager = makeManager (false);
    manager->senseFilesWith (senses);

    reader.failing = true;
    EXPECT_EQ (reader.readsDuring ([&] { manager->scanPresetFolder(); }), 12);
    ASSERT_EQ (manager->presets.size(), 1u) << "only the stand-in preset of an empty library";

    reader.failing = false;
    EXPECT_EQ (reader.readsDuring ([&] { manager->reloadPresets(); }), 12);
    EXPECT_EQ (manager->presets.size(), 12u);
    EXPECT_EQ (reader.readsDuring ([&] { manager->reloadPresets(); }), 0);
    EXPECT_EQ (manager->presets.size(), 12u);
}

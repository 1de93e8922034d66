#include "PresetManager.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "LeftoverSweep.h"
#include "PresetFiles.h"
#include "engine/StateSanitiser.h"

namespace kestrune
{
    namespace
    {
        const juce::Identifier programId ("PROGRAM");
        const juce::Identifier notesId ("NOTES");
        const juce::Identifier nameId ("NAME");
        const juce::Identifier typeId ("TYPE");
        const juce::Identifier authorId ("AUTHOR");
        const juce::Identifier textId ("TEXT");

        // Properties of the selection tree. "name" is only ever removed.
        const juce::Identifier selectionIndexId ("index");
        const juce::Identifier selectionNameId ("name");

        const juce::String presetFileSuffix (".xml");
        const juce::String unnamedPreset ("[init]");

        // Metadata as a preset file holds it: element names matched with case
        // ignored, attribute names exactly.
        PresetInfo readInfoFromDocument (const juce::XmlElement& document)
        {
            PresetInfo info { unnamedPreset, {}, {}, {} };

            if (const auto* program = PresetFiles::firstChildIgnoringCase (document, programId.toString()))
            {
                info.name = program->getStringAttribute (nameId, unnamedPreset);
                info.type = program->getStringAttribute (typeId);
                info.author = program->getStringAttribute (authorId);
            }

            if (const auto* notes = PresetFiles::firstChildIgnoringCase (document, notesId.toString()))
                info.notes = notes->getStringAttribute (textId);

            return info;
        }
    }

    // The indexes of a scan in the making. The ordered maps and sets compare
    // their keys with the framework's string comparison, which decodes every
    // character: a key found by a search costs a dozen such comparisons in a
    // large library, which would be most of a rescan. Names are counted and
    // authors and types grouped in hash maps instead, and each key goes into
    // its ordered container once, or with a hint to the place it takes.
    struct PresetManager::Indexes
    {
        using ByKey = std::multimap<juce::String, Preset*>;

        explicit Indexes (PresetManager& owner) : manager (owner) {}

        size_t timesNamed (const juce::String& name) const
        {
            const auto it = nameCounts.find (name);
            return it != nameCounts.end() ? it->second : 0;
        }

        size_t& countOf (const juce::String& name) { return nameCounts[name]; }

        void add (Preset* preset)
        {
            addUnder (preset->author, preset, manager.presetsByAuthor, lastByAuthor, manager.authors);
            addUnder (preset->type, preset, manager.presetsByType, lastByType, manager.types);
        }

        // The counts, in the order of the manager's map: each goes in at its
        // end.
        void finish()
        {
            std::vector<std::pair<juce::String, size_t>> sorted (nameCounts.begin(), nameCounts.end());
            std::sort (sorted.begin(), sorted.end(), [] (const auto& a, const auto& b) { return comesFirst (a.first, b.first); });

            for (auto& [name, count] : sorted)
                manager.nameCounts.emplace_hint (manager.nameCounts.end(), std::move (name), count);
        }

    private:
        // Equal keys keep the order in which they came: a key seen before
        // goes right after its last preset, found through the hint.
        static void addUnder (const juce::String& key, Preset* preset, ByKey& byKey,
                              PresetFiles::TextMap<ByKey::iterator>& lastOfKey, std::set<juce::String>& keys)
        {
            auto [last, isNew] = lastOfKey.try_emplace (key);

            if (isNew)
            {
                keys.insert (key);
                last->second = byKey.emplace (key, preset);
            }
            else
            {
                last->second = byKey.emplace_hint (std::next (last->second), key, preset);
            }
        }

        // The framework's order of texts (code points) is the order of
        // their UTF-8 bytes.
        static bool comesFirst (const juce::String& a, const juce::String& b)
        {
            return std::strcmp (a.toRawUTF8(), b.toRawUTF8()) < 0;
        }

        PresetManager& manager;
        PresetFiles::TextMap<size_t> nameCounts;
        PresetFiles::TextMap<ByKey::iterator> lastByAuthor, lastByType;
    };

    PresetManager::PresetManager (juce::AudioProcessorValueTreeState& state)
        : PresetManager (state, PresetFolders::forThisPlatform())
    {
    }

    PresetManager::PresetManager (juce::AudioProcessorValueTreeState& state, const PresetFolders& folders)
        : valueTreeState (state),
          presetFolder (folders.user),
          factoryFolder (folders.factory)
    {
        if (presetFolder != juce::File() && ! presetFolder.exists())
            presetFolder.createDirectory();

        seedPresetFolder();

        // Saves cut off by a crash or a power cut leave hidden temporary
        // files that nothing else would ever remove, and on FAT perhaps a
        // new preset's claim on its name. Once per load is enough, and keeps
        // the walk off every editor opening.
        DurableWrite::removeLeftovers (presetFolder, presetFileSuffix, PresetFolders::scansSubfolders, PresetFiles::judgeSavedPreset);

        // The first record comes before the listening: copying the state
        // flushes pending parameter values into it, and those changes must
        // not reach a manager that has no current program yet.
        const auto liveState = valueTreeState.copyState();
        replaceCurrentProgram (nullptr, liveState, getPresetInfo (liveState));

        valueTreeState.state.addListener (this);
    }

    PresetManager::~PresetManager()
    {
        valueTreeState.state.removeListener (this);
    }

    juce::File PresetManager::getPresetFolder()
    {
        return PresetFolders::userFolder();
    }

    void PresetManager::seedPresetFolder()
    {
        // Missing files are copied while the folder holds no preset of its
        // own directly, so a user's edited copy of a factory preset in a
        // subfolder survives every later start. A copy that a full disk cut
        // short is no edit of the user's: it is copied again until whole.
        if (presetFolder.isDirectory())
            PresetFiles::copyFactoryPresets (factoryFolder, presetFolder, ! PresetFiles::holdsPresetFileDirectly (presetFolder));
    }

    // ---------------------------------------------------------------- scanning

    void PresetManager::scanPresetFolder()
    {
        // Stamps are judged against the moment the scan began, so that
        // moment comes before the first stamp is taken.
        fileCache.beginScan();

        foldersNotSearched.clear();
        auto files = PresetFiles::collectWithStamps (presetFolder, "*" + presetFileSuffix, PresetFolders::scansSubfolders,
                                                     &foldersNotSearched);
        fileCache.sortNaturally (files);

        // Only files changed since the last scan are read again; the records
        // of the others are taken over as they are.
        std::vector<ScannedFile> scanned;
        scanned.reserve (files.size());

        const auto recordsByPath = recordsMadeFromFiles();
        numberingsNotWritten.clear();

        for (const auto& found : files)
        {
            const auto sinceLastReading = fileCache.lookUp (found);

            // Files that are not presets are passed over; the rest of the
            // folder still counts.
            if (sinceLastReading == PresetFileCache::SinceLastReading::stillNoPreset)
                continue;

            if (sinceLastReading == PresetFileCache::SinceLastReading::stillAPreset)
            {
                if (const auto it = recordsByPath.find (found.file.getFullPathName()); it != recordsByPath.end())
                {
                    scanned.push_back ({ found, it->second, nullptr });
                    continue;
                }
            }

            if (auto document = fileCache.read (found))
                scanned.push_back ({ found, nullptr, std::move (document) });
        }

        fileCache.forgetFilesNotSeen();

        // The same records in the same order list exactly what they listed:
        // their names, numbering and indexes cannot have changed.
        if (! holdsTheSameRecords (scanned))
            rebuildFrom (scanned);

        numVisiblePresets = presets.size();
    }

    PresetFiles::TextMap<const Preset*> PresetManager::recordsMadeFromFiles() const
    {
        PresetFiles::TextMap<const Preset*> records;
        records.reserve (presets.size());

        for (const auto& preset : presets)
            if (preset->file != juce::File())
                records.emplace (preset->file.getFullPathName(), preset.get());

        return records;
    }

    bool PresetManager::holdsTheSameRecords (const std::vector<ScannedFile>& scanned) const
    {
        if (scanned.empty() || scanned.size() != presets.size())
            return false;

        for (size_t i = 0; i < scanned.size(); ++i)
            if (scanned[i].record != presets[i].get())
                return false;

        return true;
    }

    void PresetManager::rebuildFrom (std::vector<ScannedFile>& scanned)
    {
        // Records of unchanged files move over as they are; the others go
        // when this function returns.
        std::unordered_map<const Preset*, std::unique_ptr<Preset>> previous;
        previous.reserve (presets.size());
        for (auto& preset : presets)
            previous.emplace (preset.get(), std::move (preset));

        presetsByAuthor.clear();
        presetsByType.clear();
        filteredPresets.clear();
        authors.clear();
        types.clear();
        nameCounts.clear();
        presets.clear();

        Indexes indexes (*this);

        for (auto& item : scanned)
        {
            std::unique_ptr<Preset> record;

            if (item.record != nullptr)
                if (const auto it = previous.find (item.record); it != previous.end())
                    record = std::move (it->second);

            if (record != nullptr)
            {
                addPreset (std::move (record), false, indexes);
                continue;
            }

            if (item.document == nullptr)
                item.document = fileCache.read (item.found);

            if (item.document != nullptr)
                addPreset (makePreset (std::move (*item.document), item.found.file), true, indexes);
        }

        // Nothing may keep pointing at a record that goes.
        const auto goes = [&previous] (const Preset* preset)
        {
            const auto it = previous.find (preset);
            return it != previous.end() && it->second != nullptr;
        };

        if (goes (loadedPreset))
            loadedPreset = nullptr;

        if (goes (current->preset))
            current->preset = nullptr;

        if (presets.empty())
        {
            // An empty folder still offers one preset: the current program.
            auto document = current->state.createCopy().createXml();
            addPreset (makePreset (document != nullptr ? std::move (*document) : juce::XmlElement ("PARAMS"), {}), true, indexes);
        }

        indexes.finish();
    }

    std::unique_ptr<Preset> PresetManager::makePreset (juce::XmlElement document, const juce::File& file) const
    {
        document.setTagName (valueTreeState.state.getType().toString());
        const auto info = readInfoFromDocument (document);
        return std::make_unique<Preset> (std::move (document), info, file);
    }

    void PresetManager::addPreset (std::unique_ptr<Preset> preset, bool readJustNow, Indexes& indexes)
    {
        if (! readJustNow && indexes.timesNamed (preset->name) > 0)
        {
            // About to be numbered, and so rewritten: the rewrite starts from
            // what the file holds now, never from a reading kept since an
            // earlier scan.
            fileCache.forget (preset->file);
            auto document = fileCache.readAsItIsNow (preset->file).document;
            if (document == nullptr)
                return;

            preset = makePreset (std::move (*document), preset->file);
        }

        auto& count = indexes.countOf (preset->name);

        if (count == 0)
        {
            count = 1;
        }
        else
        {
            ++count;

            // The list shows what the file holds: a numbering the file could
            // not take leaves the name as read, and the next scan tries again.
            Preset numbered (*preset);
            if (savePresetInfo (numbered, { preset->name + " (" + juce::String (count) + ")", preset->author, preset->type, preset->notes }))
                *preset = std::move (numbered);
            else
                numberingsNotWritten.push_back (preset->file);
        }

        indexes.add (preset.get());
        presets.push_back (std::move (preset));
    }

    void PresetManager::senseFilesWith (PresetFileCache::Senses senses)
    {
        fileCache = PresetFileCache (std::move (senses));
    }

    void PresetManager::reloadPresets()
    {
        reloadPresetsKeepingProgramOn (current->preset != nullptr ? current->preset->file : juce::File());
    }

    void PresetManager::reloadAfterSavingProgramTo (const juce::File& savedFile)
    {
        reloadPresetsKeepingProgramOn (savedFile);
    }

    void PresetManager::reloadPresetsKeepingProgramOn (const juce::File& programFile)
    {
        // Every record is about to go: nothing may keep pointing at one.
        current->preset = nullptr;
        loadedPreset = nullptr;

        clearSelection();
        scanPresetFolder();

        if (filter.has_value())
            setFilter (*filter);

        tieCurrentProgramTo (programFile);

        // A listener may add or remove listeners while it is told.
        const auto toTell = reloadListeners;
        for (auto* listener : toTell)
            if (std::find (reloadListeners.begin(), reloadListeners.end(), listener) != reloadListeners.end())
                listener->presetsReloaded();
    }

    void PresetManager::tieCurrentProgramTo (const juce::File& file)
    {
        // The program stays the preset of its file for as long as the file
        // is in the library, so it can be updated again; what the file holds
        // now (perhaps renamed by the save) is its name from here on.
        if (file == juce::File())
            return;

        for (const auto& preset : presets)
        {
            if (preset->file == file)
            {
                current->preset = preset.get();
                current->info = { preset->name, preset->author, preset->type, preset->notes };
                loadedPreset = preset.get();
                return;
            }
        }
    }

    void PresetManager::addReloadListener (ReloadListener* listener)
    {
        if (std::find (reloadListeners.begin(), reloadListeners.end(), listener) == reloadListeners.end())
            reloadListeners.push_back (listener);
    }

    void PresetManager::removeReloadListener (ReloadListener* listener)
    {
        reloadListeners.erase (std::remove (reloadListeners.begin(), reloadListeners.end(), listener), reloadListeners.end());
    }

    // ------------------------------------------------------ filter and selection

    void PresetManager::setFilter (const PresetFilter& newFilter)
    {
        // The argument may be the stored filter itself.
        const PresetFilter wanted = newFilter;

        filteredPresets.clear();

        if (wanted.types.empty() && wanted.authors.empty())
        {
            filter.reset();
            numVisiblePresets = presets.size();
            clearSelection();
            return;
        }

        // Every preset of a listed type or author shows, also one whose name
        // differs from another only in case; equal names keep scan order.
        for (const auto& preset : presets)
            if (wanted.types.count (preset->type) > 0 || wanted.authors.count (preset->author) > 0)
                filteredPresets.push_back (preset.get());

        std::stable_sort (filteredPresets.begin(), filteredPresets.end(),
                          [] (const Preset* a, const Preset* b) { return a->name.compareNatural (b->name, false) < 0; });

        filter = wanted;
        numVisiblePresets = filteredPresets.size();
        clearSelection();
    }

    std::vector<const Preset*> PresetManager::getVisiblePresets() const
    {
        if (filter.has_value())
            return { filteredPresets.begin(), filteredPresets.end() };

        std::vector<const Preset*> visible;
        visible.reserve (presets.size());

        for (const auto& preset : presets)
            visible.push_back (preset.get());

        return visible;
    }

    const Preset* PresetManager::visiblePresetAt (size_t row) const
    {
        if (row >= numVisiblePresets)
            return nullptr;

        if (filter.has_value())
            return row < filteredPresets.size() ? filteredPresets[row] : nullptr;

        return row < presets.size() ? presets[row].get() : nullptr;
    }

    void PresetManager::clearSelection()
    {
        hasSelection = false;
        selection.removeProperty (selectionIndexId, nullptr);
        selection.removeProperty (selectionNameId, nullptr);
    }

    void PresetManager::selectPreset (size_t row)
    {
        const auto* preset = visiblePresetAt (row);
        if (preset == nullptr)
            return;

        selectedIndex = row;
        hasSelection = true;
        selection.setProperty (selectionIndexId, static_cast<int> (row), nullptr);
        loadPreset (preset);
    }

    // --------------------------------------------------------- current program

    void PresetManager::replaceCurrentProgram (const Preset* preset, const juce::ValueTree& state, const PresetInfo& info)
    {
        auto program = std::make_unique<CurrentProgram>();
        program->preset = preset;
        program->state = state;
        program->info = info;
        current = std::move (program);
    }

    void PresetManager::loadPreset (const Preset* preset)
    {
        if (preset == nullptr)
            return;

        loadedPreset = preset;

        // A value that is not a number would reach the audio chain as it is.
        juce::XmlElement document (preset->xml);
        StateSanitiser::replaceNonFiniteValues (document);

        const auto state = juce::ValueTree::fromXml (document);
        replaceCurrentProgram (preset, state.createCopy(), { preset->name, preset->author, preset->type, preset->notes });

        // Connecting the parameters to the new state fills in values the
        // preset lacks and clamps those out of range, which reads as a
        // change; the program is still exactly what was loaded, so the
        // change is not counted.
        programModifiedNotified = true;
        valueTreeState.replaceState (state);
        current->modified = false;
        programModifiedNotified = false;

        if (onPresetChange)
            onPresetChange (loadedPreset);
    }

    void PresetManager::setRestoredState (const juce::ValueTree& restoredState)
    {
        clearSelection();
        loadedPreset = nullptr;
        programModifiedNotified = false;

        const auto state = restoredState.createCopy();
        replaceCurrentProgram (nullptr, state, getPresetInfo (state));
    }

    void PresetManager::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&)
    {
        const auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();

        if (messageManager != nullptr && ! messageManager->isThisTheMessageThread())
            changeOnAnotherThread.triggerAsyncUpdate();
        else
            noteParameterStateChange();
    }

    void PresetManager::noteParameterStateChange()
    {
        if (programModifiedNotified)
            return;

        // Marked before the call, so a handler that itself changes a
        // parameter is not told a second time.
        programModifiedNotified = true;
        current->modified = true;

        if (onProgramModified)
            onProgramModified();
    }

    void PresetManager::rememberUnmodifiedState()
    {
        // Under the parameter state's lock: a host may restore a state on its
        // own thread while the toolbar's timer takes this snapshot.
        current->unmodifiedState = valueTreeState.copyState();

        if (current->state.isValid())
            programModifiedNotified = false;
    }

    void PresetManager::noteProgramModified()
    {
        if (current->unmodifiedState.isValid())
            programModifiedNotified = true;
    }

    // --------------------------------------------------------------- metadata

    juce::ValueTree PresetManager::createPresetTree (const juce::ValueTree& state, const PresetInfo& info)
    {
        if (! state.isValid())
            return {};

        auto tree = state.createCopy();

        auto program = tree.getChildWithName (programId);
        if (! program.isValid())
        {
            program = juce::ValueTree (programId);
            tree.appendChild (program, nullptr);
        }
        tree.moveChild (tree.indexOf (program), 0, nullptr);

        program.setProperty (nameId, info.name, nullptr);
        program.setProperty (typeId, info.type, nullptr);
        program.setProperty (authorId, info.author, nullptr);

        auto notes = tree.getChildWithName (notesId);
        if (! notes.isValid())
        {
            notes = juce::ValueTree (notesId);
            tree.appendChild (notes, nullptr);
        }
        notes.setProperty (textId, info.notes, nullptr);

        return tree;
    }

    PresetInfo PresetManager::getPresetInfo (const juce::ValueTree& tree)
    {
        PresetInfo info { unnamedPreset, {}, {}, {} };

        const auto program = tree.getChildWithName (programId);
        if (program.isValid())
        {
            info.name = program.getProperty (nameId, unnamedPreset).toString();
            info.type = program.getProperty (typeId).toString();
            info.author = program.getProperty (authorId).toString();
        }

        const auto notes = tree.getChildWithName (notesId);
        if (notes.isValid())
            info.notes = notes.getProperty (textId).toString();

        return info;
    }

    PresetInfo PresetManager::readPresetInfo (const juce::XmlElement& document)
    {
        return readInfoFromDocument (document);
    }

    bool PresetManager::savePresetInfo (Preset& preset, const PresetInfo& info)
    {
        // The stand-in preset of an empty folder has no file to write.
        return setPresetInfo (preset, info)
            && PresetFiles::writePresetDocumentTelling (preset.xml, preset.file) != DurableWrite::Outcome::failed;
    }

    bool PresetManager::setPresetInfo (Preset& preset, const PresetInfo& info)
    {
        // The record no longer holds the file's document as read.
        fileCache.forget (preset.file);

        preset.name = info.name;
        preset.author = info.author;
        preset.type = info.type;
        preset.notes = info.notes;

        const auto tree = createPresetTree (juce::ValueTree::fromXml (preset.xml), info);
        if (! tree.isValid())
            return false;

        auto document = tree.createXml();
        if (document == nullptr)
            return false;

        preset.xml = std::move (*document);
        return true;
    }
}

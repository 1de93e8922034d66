#pragma once

#include <JuceHeader.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

#include "Preset.h"
#include "PresetFileCache.h"
#include "PresetFolders.h"

namespace kestrune
{
    // The model of the preset library: finds and seeds the preset folder,
    // scans it into Preset records, offers a view filtered by type and author
    // with one selected row, loads presets into the parameter state and keeps
    // track of the current program and whether it has been modified.
    //
    // Message thread only. The browser components read the public members
    // directly; every Preset pointer handed out stays valid until the next
    // reloadPresets or the manager's destruction.
    class PresetManager : public juce::ValueTree::Listener
    {
    public:
        // The program the parameters came from: a preset, a restored host
        // state or the live state at construction.
        struct CurrentProgram
        {
            const Preset* preset = nullptr;     // null unless loaded from a preset of this scan
            juce::ValueTree state;              // what it was loaded or restored with (own copy)
            PresetInfo info;
            juce::ValueTree unmodifiedState;    // invalid until the first snapshot
            bool modified = false;
        };

        // Uses this platform's preset folders.
        explicit PresetManager (juce::AudioProcessorValueTreeState& valueTreeState);
        // Uses the given folders instead (tests, tools).
        PresetManager (juce::AudioProcessorValueTreeState& valueTreeState, const PresetFolders& folders);
        ~PresetManager() override;

        // The per-user preset folder of this platform.
        static juce::File getPresetFolder();

        void scanPresetFolder();

        // Rescans; a current program read from a file stays tied to that
        // file's new record while the file is in the library.
        void reloadPresets();
        // Rescans after the current program was saved to savedFile, which
        // it is tied to from then on.
        void reloadAfterSavingProgramTo (const juce::File& savedFile);

        void setFilter (const PresetFilter& newFilter);
        std::vector<const Preset*> getVisiblePresets() const;

        void clearSelection();
        void selectPreset (size_t row);
        void loadPreset (const Preset* preset);

        void rememberUnmodifiedState();
        void noteProgramModified();

        // Called after the parameter state was replaced by a host restore.
        void setRestoredState (const juce::ValueTree& restoredState);

        void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;

        // Told after every reloadPresets: each Preset pointer handed out
        // before it now dangles, so holders must take fresh ones.
        struct ReloadListener
        {
            virtual ~ReloadListener() = default;
            virtual void presetsReloaded() = 0;
        };

        void addReloadListener (ReloadListener* listener);
        void removeReloadListener (ReloadListener* listener);

        // Files whose duplicate numbering the last scan could not write:
        // they still hold, and are listed with, the name as read.
        const std::vector<juce::File>& getNumberingsNotWritten() const { return numberingsNotWritten; }

        // Folders of the library the last scan could not look into (no
        // permission to search them): their presets are not listed.
        const std::vector<juce::File>& getFoldersNotSearched() const { return foldersNotSearched; }

        // How the scan learns of the library's files (its clock, its reader,
        // the file systems): this machine's unless a test or tool puts in
        // its own. What earlier scans read is forgotten.
        void senseFilesWith (PresetFileCache::Senses senses);

        // Preset files and metadata. savePresetInfo tells whether the file
        // holds the new metadata (though its folder may not have been synced,
        // DurableWrite::Outcome); a preset without a file is never written.
        bool savePresetInfo (Preset& preset, const PresetInfo& info);
        // The same without writing: the record takes the metadata and its
        // document is rebuilt; false when no document could be built. For
        // callers that write many presets at once.
        bool setPresetInfo (Preset& preset, const PresetInfo& info);
        static juce::ValueTree createPresetTree (const juce::ValueTree& state, const PresetInfo& info);
        static PresetInfo getPresetInfo (const juce::ValueTree& tree);
        // The metadata of a preset document as the scan reads it from a file.
        static PresetInfo readPresetInfo (const juce::XmlElement& document);

        // ------------------------------------------------------------------
        std::function<void (const Preset*)> onPresetChange = [] (const Preset*) {};
        std::function<void()> onProgramModified = [] {};

        juce::AudioProcessorValueTreeState& valueTreeState;

        std::vector<std::unique_ptr<Preset>> presets;
        std::set<juce::String> types;
        std::set<juce::String> authors;
        std::map<juce::String, size_t> nameCounts;
        std::multimap<juce::String, Preset*> presetsByAuthor;
        std::multimap<juce::String, Preset*> presetsByType;
        std::vector<Preset*> filteredPresets;
        size_t numVisiblePresets = 0;
        size_t selectedIndex = 0;
        bool hasSelection = false;
        const Preset* loadedPreset = nullptr;
        std::unique_ptr<CurrentProgram> current;
        std::optional<PresetFilter> filter;
        juce::Identifier selectionId { "selection" };
        juce::ValueTree selection { selectionId };
        bool programModifiedNotified = false;

        // The folders this manager works on. The program panel saves new
        // presets into presetFolder.
        const juce::File presetFolder;
        const juce::File factoryFolder;

    private:
        // A file of this scan: the record of an earlier scan that still
        // holds what the file holds, or the document read from it now.
        struct ScannedFile
        {
            PresetFiles::FoundFile found;
            const Preset* record = nullptr;
            std::unique_ptr<juce::XmlElement> document;
        };

        struct Indexes;

        PresetFiles::TextMap<const Preset*> recordsMadeFromFiles() const;
        bool holdsTheSameRecords (const std::vector<ScannedFile>& scanned) const;
        void rebuildFrom (std::vector<ScannedFile>& scanned);
        std::unique_ptr<Preset> makePreset (juce::XmlElement document, const juce::File& file) const;
        void addPreset (std::unique_ptr<Preset> preset, bool readJustNow, Indexes& indexes);
        void seedPresetFolder();
        const Preset* visiblePresetAt (size_t row) const;
        void reloadPresetsKeepingProgramOn (const juce::File& programFile);
        void tieCurrentProgramTo (const juce::File& file);
        void replaceCurrentProgram (const Preset* preset, const juce::ValueTree& state, const PresetInfo& info);
        void noteParameterStateChange();

        // Hosts save and restore on threads of their own, and the framework
        // then writes parameter values into the state there. What such a
        // change means to the preset manager and its editor waits for the
        // message thread.
        struct ChangeOnAnotherThread : juce::AsyncUpdater
        {
            explicit ChangeOnAnotherThread (PresetManager& owner) : manager (owner) {}
            void handleAsyncUpdate() override { manager.noteParameterStateChange(); }
            PresetManager& manager;
        };

        ChangeOnAnotherThread changeOnAnotherThread { *this };

        std::vector<ReloadListener*> reloadListeners;

        // What the last scan read, so that a rescan reads only what changed.
        PresetFileCache fileCache;
        std::vector<juce::File> numberingsNotWritten;
        std::vector<juce::File> foldersNotSearched;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetManager)
    };
}

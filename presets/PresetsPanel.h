#pragma once

#include <JuceHeader.h>

#include "FilterTree.h"
#include "PresetManager.h"
#include "PresetsHelpPanel.h"
#include "PresetsMetadataTable.h"

namespace kestrune
{
    // The preset browser: the filter tree on the left, the metadata table on
    // the right and a bar of bulk-edit controls along the top. It fades in
    // over the editor above the presets toolbar.
    class PresetsPanel : public juce::Component,
                         public juce::KeyListener,
                         public juce::ComponentListener,
                         private PresetManager::ReloadListener
    {
    public:
        explicit PresetsPanel (PresetManager& presetManager);
        ~PresetsPanel() override;

        // Opens the panel when hidden, closes it when visible.
        void toggleVisibility();

        void mouseUp (const juce::MouseEvent& e) override;
        void paint (juce::Graphics& g) override;
        void resized() override;
        void colourChanged() override;

        void componentVisibilityChanged (juce::Component& component) override;
        bool keyPressed (const juce::KeyPress& key, juce::Component* originatingComponent) override;

        juce::TextButton saveChangesButton { "save changes" };
        juce::Label unsavedChangesLabel;
        juce::Label bulkEditLabel;
        juce::ToggleButton autoloadToggle { "autoload selected" };
        juce::TextButton helpButton { "?" };
        juce::TextButton closeButton { "X" };
        FilterTree filterTree;
        PresetsMetadataTable metadataTable;
        PresetFilter filter;
        PresetsHelpPanel helpPanel;
        int barHeight = 18;
        int fadeTimeMs = 120;
        PresetManager& presetManager;

    private:
        using juce::Component::keyPressed;

        void presetsReloaded() override;
        void filterItemChanged (std::set<juce::String>& values, bool selected, const juce::String& value);
        void saveChanges();
        void showEditsPending (bool pending);
        static juce::String whyNotWritten (const juce::File& file);
        static juce::String notWrittenBecause (const juce::File& file, const juce::String& reason);
        juce::String report() const;
        void showFilterInTree();
        void applyNoticeColour();

        // What the last "save changes", and the duplicate numbering of the
        // last scan, could not write, and why. Said until the next edit or
        // save.
        juce::StringArray notSavedBySave;
        juce::StringArray notSavedByScan;

        // Files the last "save changes" wrote whose folder the disk could
        // not be made to keep for good, and the folders of the library the
        // last scan could not look into.
        juce::StringArray notConfirmedBySave;
        juce::StringArray notListedByScan;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetsPanel)
    };
}

#pragma once

#include <JuceHeader.h>

#include "PresetManager.h"

namespace kestrune
{
    // The save panel of the current program: its name, type, author and
    // notes, a message line, and "update" (write the live parameters and the
    // edited metadata back into the program's preset file), "save new"
    // (write them into a new file in the preset folder named after the
    // edited name) and "close".
    class ProgramPanel : public juce::Component,
                         public juce::TextPropertyComponent::Listener
    {
    public:
        explicit ProgramPanel (PresetManager& presetManager);
        ~ProgramPanel() override;

        // Opens the panel when hidden, closes it when visible.
        void toggleVisibility();

        PresetInfo getEditedInfo() const;

        // The file name, without folder or extension, that "save new" gives
        // a preset of this name: only characters that are legal in a file
        // name on every system, no leading dot or tilde, no control
        // characters. May be empty.
        static juce::String fileNameFor (const juce::String& name);

        void visibilityChanged() override;
        void paint (juce::Graphics& g) override;
        void resized() override;
        void textPropertyComponentChanged (juce::TextPropertyComponent* property) override;

        juce::PropertyPanel propertyPanel;
        juce::Label messageLabel;
        juce::TextButton updateButton { "update" };
        juce::TextButton saveNewButton { "save new" };
        juce::TextButton closeButton { "close" };
        juce::Value nameValue;
        juce::Value fileNameValue;
        juce::Value typeValue;
        juce::Value authorValue;
        juce::Value notesValue;
        bool hasFile = true;
        bool canUpdate = false;
        bool canSaveNew = false;
        bool nameTaken = false;
        int fadeTimeMs = 120;
        PresetManager& presetManager;

    private:
        void saveNew();
        void update();
        std::unique_ptr<juce::XmlElement> programDocument (const PresetInfo& info) const;
        void finishSave (const juce::File& savedFile);
        bool isNameTaken (const juce::String& name) const;
        void showMessage (const juce::String& text);
        void applyButtonStates();

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProgramPanel)
    };
}

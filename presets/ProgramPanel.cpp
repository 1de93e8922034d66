#include "ProgramPanel.h"

#include "LeftoverSweep.h"
#include "PresetFiles.h"
#include "OverlayHelpers.h"
#include "lookandfeel/TextCut.h"

#include <utility>

namespace kestrune
{
    namespace
    {
        const juce::String nameTakenMessage ("Another preset already has this name");

        // A text property bound to a value that may hold a text far longer
        // than an editor can lay out in good time (a preset's notes from a
        // file, up to the size guard). The field shows and edits only the
        // text's start (TextCut::forEditing); the rest stays in the value
        // and follows whatever the user makes of the start.
        class EditableStartProperty : public juce::TextPropertyComponent,
                                      private juce::Value::Listener,
                                      private juce::Label::Listener
        {
        public:
            EditableStartProperty (const juce::Value& valueToControl, const juce::String& propertyName, int maxChars)
                : juce::TextPropertyComponent (propertyName, maxChars, false, true),
                  typingLimit (maxChars)
            {
                value.referTo (valueToControl);
                value.addListener (this);

                if (auto* label = fieldLabel())
                    label->addListener (this);

                refresh();
            }

            ~EditableStartProperty() override
            {
                if (auto* label = fieldLabel())
                    label->removeListener (this);

                value.removeListener (this);
            }

            // The whole text, not only the part in the field.
            juce::String getText() const override    { return value.toString(); }

            void setText (const juce::String& newText) override
            {
                value = std::exchange (takingFieldText, false) ? TextCut::afterEditing (newText, rest) : newText;
                refresh();
            }

            void refresh() override
            {
                auto editable = TextCut::forEditing (value.toString());
                rest = editable.rest;
                juce::TextPropertyComponent::setText (editable.start);
            }

            // The framework hands the field's text to setText, which trims
            // what the user typed and keeps the rest after it.
            void textWasEdited() override
            {
                takingFieldText = true;
                juce::TextPropertyComponent::textWasEdited();
                takingFieldText = false;
            }

        private:
            void valueChanged (juce::Value&) override    { refresh(); }

            juce::Label* fieldLabel()
            {
                for (auto* child : getChildren())
                    if (auto* label = dynamic_cast<juce::Label*> (child))
                        return label;

                return nullptr;
            }

            void labelTextChanged (juce::Label*) override {}

            // The limit is on what the user types: a longer text from a file
            // can still be corrected, and takes as many characters more as
            // an empty field.
            void editorShown (juce::Label*, juce::TextEditor& editor) override
            {
                const auto held = editor.getTotalNumChars();
                editor.setInputRestrictions (held > typingLimit ? held + typingLimit : typingLimit);
            }

            juce::Value value;
            juce::String rest;
            const int typingLimit;
            bool takingFieldText = false;
        };
    }

    ProgramPanel::ProgramPanel (PresetManager& manager)
        : presetManager (manager)
    {
        juce::Array<juce::PropertyComponent*> textProperties;

        const auto addProperty = [this, &textProperties] (juce::Value& value, const juce::String& name, int maxChars)
        {
            auto* property = new EditableStartProperty (value, name, maxChars);
            property->addListener (this);
            textProperties.add (property);
        };

        addProperty (nameValue, "Name", 40);
        addProperty (typeValue, "Type", 40);
        addProperty (authorValue, "Author", 40);
        addProperty (notesValue, "Notes", 200);
        propertyPanel.addProperties (textProperties);

        addAndMakeVisible (propertyPanel);
        addAndMakeVisible (messageLabel);
        addAndMakeVisible (updateButton);
        addAndMakeVisible (saveNewButton);
        addAndMakeVisible (closeButton);

        updateButton.onClick = [this] { update(); };
        saveNewButton.onClick = [this] { saveNew(); };
        closeButton.onClick = [this] { toggleVisibility(); };
    }

    ProgramPanel::~ProgramPanel() = default;

    PresetInfo ProgramPanel::getEditedInfo() const
    {
        return { nameValue.toString(), authorValue.toString(), typeValue.toString(), notesValue.toString() };
    }

    juce::String ProgramPanel::fileNameFor (const juce::String& name)
    {
        // Separators, "..", "~" and the like would put the file elsewhere or
        // hide it, so the name is made a plain file name first.
        juce::String printable;
        for (const auto character : juce::File::createLegalFileName (name.trim()))
            if (character >= 0x20 && character != 0x7f)
                printable += juce::String::charToString (character);

        return printable.trimCharactersAtStart (".~ ").trimEnd();
    }

    // --------------------------------------------------------------- showing

    void ProgramPanel::toggleVisibility()
    {
        if (isVisible())
        {
            fadeOutAndHide (*this, fadeTimeMs);
            return;
        }

        fadeIn (*this, fadeTimeMs);
        grabKeyboardFocus();
        setAlwaysOnTop (isShowing());
        repaint();
    }

    void ProgramPanel::visibilityChanged()
    {
        if (! isVisible())
            return;

        const auto& program = *presetManager.current;
        const auto path = program.preset != nullptr ? program.preset->file.getFullPathName() : juce::String();

        nameValue = program.info.name;
        fileNameValue = path;
        typeValue = program.info.type;
        authorValue = program.info.author;
        notesValue = program.info.notes;

        // The flags start from what the buttons show, so an edit after this
        // showing never acts on the state of an earlier one.
        hasFile = path.isNotEmpty();
        canUpdate = program.modified && hasFile;

        // "save new" under the name as it stands obeys the same rule as a
        // typed one: no second preset of a name already taken.
        nameTaken = ! hasFile && isNameTaken (program.info.name);
        canSaveNew = ! hasFile && ! nameTaken;
        applyButtonStates();

        showMessage (nameTaken ? nameTakenMessage : juce::String ("To save a new preset copy, edit the name"));
        propertyPanel.refreshAll();
    }

    bool ProgramPanel::isNameTaken (const juce::String& name) const
    {
        return presetManager.nameCounts.count (name.trim()) > 0;
    }

    void ProgramPanel::applyButtonStates()
    {
        saveNewButton.setEnabled (canSaveNew);
        updateButton.setEnabled (canUpdate);
    }

    void ProgramPanel::showMessage (const juce::String& text)
    {
        messageLabel.setText (text, juce::dontSendNotification);
    }

    // --------------------------------------------------------------- editing

    void ProgramPanel::textPropertyComponentChanged (juce::TextPropertyComponent* property)
    {
        // The property took the field's text trimmed.
        const auto trimmed = property->getText();

        if (property->getName() != "Name")
        {
            canUpdate = ! nameTaken && hasFile;
        }
        else if (isNameTaken (trimmed))
        {
            showMessage (nameTakenMessage);
            canUpdate = false;
            canSaveNew = false;
            nameTaken = true;
        }
        else
        {
            // Only a program read from a file has a file to update.
            canUpdate = hasFile;
            nameTaken = false;

            // Cut, when long, as the file system will take it.
            const auto fileName = PresetFiles::fittingPrefix (presetManager.presetFolder, fileNameFor (trimmed), ".xml");
            fileNameValue = fileName;
            canSaveNew = fileName.isNotEmpty();

            showMessage (canSaveNew ? "Filename for save new will be: " + fileName
                                    : juce::String ("This name gives no file name: please choose another"));
        }

        applyButtonStates();
    }

    // ---------------------------------------------------------------- saving

    std::unique_ptr<juce::XmlElement> ProgramPanel::programDocument (const PresetInfo& info) const
    {
        const auto tree = PresetManager::createPresetTree (presetManager.valueTreeState.copyState(), info);
        return tree.isValid() ? tree.createXml() : nullptr;
    }

    void ProgramPanel::finishSave (const juce::File& savedFile)
    {
        presetManager.reloadAfterSavingProgramTo (savedFile);

        canUpdate = false;
        canSaveNew = false;
        applyButtonStates();
        showMessage ({});
    }

    void ProgramPanel::saveNew()
    {
        if (! canSaveNew)
            return;

        const auto info = getEditedInfo();
        const auto& folder = presetManager.presetFolder;

        // Until the name is edited the value is empty: the name as it stands
        // gives the file name then.
        const auto typedFileName = fileNameValue.toString();
        const auto fileName = fileNameFor (typedFileName.isNotEmpty() ? typedFileName : info.name);

        // A save that another instance's crash cut off since this one's load
        // may hold a name on FAT: it is finished first, so that it never
        // comes back later behind this save, and the list then shows it.
        if (DurableWrite::removeLeftovers (folder, ".xml", false, PresetFiles::judgeSavedPreset).finished > 0)
            presetManager.reloadPresets();

        if (isNameTaken (info.name))
        {
            showMessage (nameTakenMessage);
            return;
        }

        if (fileName.isEmpty())
        {
            showMessage ("This name gives no file name: please choose another");
            return;
        }

        if (folder == juce::File() || ! folder.isDirectory())
        {
            showMessage ("Not saved: the preset folder " + folder.getFullPathName() + " is missing");
            return;
        }

        const auto document = programDocument (info);

        // Another instance may save under the same name at the same moment:
        // the file that got there first stays, and this one takes the next
        // free name, as a second file of that name would.
        for (int attempt = 0; attempt < 100; ++attempt)
        {
            const auto [target, problem] = PresetFiles::firstFreeChildFile (folder, fileName, ".xml");

            if (problem.isNotEmpty())
            {
                showMessage ("Not saved: " + problem);
                return;
            }

            if (target.getParentDirectory() != folder)
            {
                showMessage ("Not saved: this name cannot be a file in the preset folder");
                return;
            }

            const auto creation = document != nullptr ? PresetFiles::writeNewPresetDocument (*document, target)
                                                      : DurableWrite::Creation::failed;

            if (creation == DurableWrite::Creation::created)
            {
                finishSave (target);
                return;
            }

            if (creation == DurableWrite::Creation::failed)
            {
                showMessage ("Not saved: could not write " + target.getFullPathName());
                return;
            }
        }

        showMessage ("Not saved: could not write " + folder.getChildFile (fileName + ".xml").getFullPathName());
    }

    void ProgramPanel::update()
    {
        if (! canUpdate)
            return;

        const auto* preset = presetManager.current->preset;
        const auto file = preset != nullptr ? preset->file : juce::File();

        if (file == juce::File())
        {
            showMessage ("Not saved: this program has no preset file to update");
            return;
        }

        const auto document = programDocument (getEditedInfo());

        const auto outcome = document != nullptr ? PresetFiles::writePresetDocumentTelling (*document, file)
                                                 : DurableWrite::Outcome::failed;

        if (outcome == DurableWrite::Outcome::failed)
        {
            showMessage ("Not saved: could not write " + file.getFullPathName());
            return;
        }

        finishSave (file);

        // The file holds the new preset; only the disk's word that it stays
        // there through a power cut is missing.
        if (outcome == DurableWrite::Outcome::replacedFolderNotSynced)
            showMessage (PresetFiles::savedButNotConfirmed);
    }

    // ---------------------------------------------------------------- layout

    void ProgramPanel::paint (juce::Graphics& g)
    {
        const auto background = findColour (juce::MidiKeyboardComponent::whiteNoteColourId, false)
                                    .darker (0.4f)
                                    .withRotatedHue (0.9f);
        g.fillAll (background);

        // The look-and-feel's label text is made for dark surfaces; the
        // message has to be read on this one.
        messageLabel.setColour (juce::Label::textColourId, background.contrasting (0.9f));
    }

    void ProgramPanel::resized()
    {
        auto area = getLocalBounds().reduced (5);

        auto buttonRow = area.removeFromBottom (juce::jmin (20, area.getHeight()));
        propertyPanel.setBounds (area.removeFromTop (juce::jmin (propertyPanel.getTotalContentHeight(), area.getHeight())));
        messageLabel.setBounds (area.removeFromTop (juce::jmin (20, area.getHeight())));

        if (buttonRow.getWidth() > 225)
            buttonRow.removeFromLeft ((buttonRow.getWidth() - 225) / 2);

        const auto take = [&buttonRow] (int width) { return buttonRow.removeFromLeft (juce::jmin (width, buttonRow.getWidth())); };
        updateButton.setBounds (take (70));
        take (15);
        saveNewButton.setBounds (take (70));
        take (15);
        closeButton.setBounds (take (70));
    }
}

#pragma once

#include <JuceHeader.h>

// The editor's settings record and its file. The file name is the data
// folder's path with "Settings.xml" appended directly, so it lies beside the
// data folder: ".../Kestrune Data/velmora_keySettings.xml". Users' machines
// already hold files of that name and layout.
struct GlobalSettings
{
    juce::int32 showToolTips = 1;   // "glb_stt": tooltips on when above 0
    juce::int32 windowWidth = 880;  // "glb_wsz": editor width in pixels
    juce::int32 useOpenGL = 0;      // "glb_ogl": carried through unchanged
    juce::int32 setColours = 0;     // "glb_col": carried through unchanged
    juce::String folderPath;        // the data folder's path; not stored

    juce::File getFile() const;

    // Reads the file into the record. An empty folderPath changes nothing;
    // a missing, unreadable or foreign file leaves the defaults.
    void load();

    // Writes the whole record; false when the file could not be written.
    bool save() const;
};

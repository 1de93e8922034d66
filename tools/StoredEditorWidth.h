#pragma once

#include "editor/GlobalSettings.h"

// Makes the next editor on this processor open at the given width, the way a
// user's last resize does: through the settings file.
inline void storeEditorWidth (const juce::String& dataFolderPath, int width)
{
    GlobalSettings settings;
    settings.folderPath = dataFolderPath;
    settings.load();
    settings.windowWidth = width;
    settings.save();
}

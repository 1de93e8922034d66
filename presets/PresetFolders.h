#pragma once

#include <JuceHeader.h>

namespace kestrune
{
    // Where the preset library lives: the user's own folder, which is scanned,
    // and the factory presets shipped with the plug-in, which seed it.
    struct PresetFolders
    {
        juce::File user;
        juce::File factory;

        // The folders of this platform and of the running binary.
        static PresetFolders forThisPlatform();

        // The per-user preset folder (may be an empty file when the system
        // cannot say where it lies).
        static juce::File userFolder();

        // Factory presets of the plug-in whose binary is moduleFile: inside
        // the enclosing ".vst3" bundle at Contents/Resources/Presets, or, for
        // a binary in an ".lv2" bundle or outside any bundle (the standalone
        // app), a "Presets" folder beside it.
        static juce::File factoryFolderFor (const juce::File& moduleFile);

        // Whether the user folder is scanned with its subfolders.
        static constexpr bool scansSubfolders =
           #if JUCE_WINDOWS
            false;
           #else
            true;
           #endif
    };
}

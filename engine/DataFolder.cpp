/*
 * Finds the platform's per-user base folder, builds the data folder's path under it, and tells the
 * user when making that folder failed.
 */
#include "DataFolder.h"

#if JUCE_WINDOWS
 #include <shlobj.h>
#endif

namespace DataFolder
{
    juce::String basePath()
    {
       #if JUCE_WINDOWS
        wchar_t buffer[MAX_PATH + 1] = {};
        // A failed lookup returns an empty text rather than a partial buffer.
        if (! SHGetSpecialFolderPathW (nullptr, buffer, CSIDL_APPDATA, FALSE))
            return {};
        return juce::File (juce::String (buffer)).getFullPathName();
       #else
        return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getFullPathName();
       #endif
    }

    juce::String pathFor (const juce::String& base)
    {
        return base + "/" + "Kestrune Data" + "/" + "velmora_key";
    }

    void reportCreationFailure (const juce::String& folderPath, const juce::String& errorText)
    {
        // Both texts are captured by value, so they live until the message thread runs the lambda,
        // after this call has returned.
        juce::MessageManager::callAsync ([folderPath, errorText] {
            if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
                return;

            juce::NativeMessageBox::showMessageBoxAsync (juce::MessageBoxIconType::NoIcon, folderPath, errorText);
        });
    }
}

#include "GlobalSettings.h"

#include "BoundedFileRead.h"

#include "engine/SafeXml.h"
#include "presets/DurableWrite.h"

#include <climits>
#include <cstdlib>
#include <filesystem>

namespace
{
    struct SettingField
    {
        const char* id;
        juce::int32 GlobalSettings::* field;
        const char* description;
    };

    constexpr SettingField fields[] = {
        { "glb_stt", &GlobalSettings::showToolTips, "Show Tool Tips" },
        { "glb_wsz", &GlobalSettings::windowWidth, "Window Width" },
        { "glb_ogl", &GlobalSettings::useOpenGL, "Use OpenGL" },
        { "glb_col", &GlobalSettings::setColours, "Set Colours" },
    };

    // The settings file is four short lines; anything far larger is not
    // ours, and reading it whole would stall the message thread.
    constexpr juce::int64 largestSettingsFile = 1 << 20;

    // Leading blanks, an optional sign, decimal digits up to the first other
    // character, 0 without digits: "1200px" is 1200, "abc" is 0. Values past
    // the int range stop at its ends instead of wrapping.
    juce::int32 leadingInteger (const juce::String& text)
    {
        const long value = std::strtol (text.toRawUTF8(), nullptr, 10);
        return (juce::int32) juce::jlimit ((long) INT_MIN, (long) INT_MAX, value);
    }
}

juce::File GlobalSettings::getFile() const
{
    return juce::File (folderPath + "Settings.xml");
}

void GlobalSettings::load()
{
    if (folderPath.isEmpty())
        return;

    const auto file = getFile();
    *this = GlobalSettings { 1, 880, 0, 0, folderPath };

    // A file people may edit by hand: only a regular file is read, and
    // through the guarded parser.
    const auto root = SafeXml::parse (readRegularTextFile (file, largestSettingsFile));

    if (root == nullptr || ! root->getTagName().equalsIgnoreCase ("ALLSETTINGS"))
        return;

    for (auto* element : root->getChildIterator())
    {
        if (! element->getTagName().equalsIgnoreCase ("SETTING"))
            continue;

        const auto id = element->getStringAttribute ("ID");

        for (const auto& f : fields)
            if (id == f.id)
                this->*f.field = leadingInteger (element->getStringAttribute ("Value"));
    }
}

bool GlobalSettings::save() const
{
    if (folderPath.isEmpty())
        return false;

    // A pipe or device in the file's place (or a link to one) gives way to
    // a settings file of our own; a link to a settings file is written
    // through.
    const auto file = getFile();
    if (file.exists() && ! std::filesystem::is_regular_file (std::filesystem::u8path (file.getFullPathName().toRawUTF8())))
        file.deleteFile();

    file.create();

    juce::XmlElement root ("ALLSETTINGS");

    for (const auto& f : fields)
    {
        auto* setting = root.createNewChildElement ("SETTING");
        setting->setAttribute ("ID", f.id);
        setting->setAttribute ("Value", (int) (this->*f.field));
        setting->addTextElement (f.description);
    }

    // The settings are replaced whole or not at all: a disk that fills
    // half-way leaves the last ones readable.
    juce::MemoryOutputStream text;
    root.writeTo (text);
    return kestrune::DurableWrite::replace (file, text.getMemoryBlock());
}

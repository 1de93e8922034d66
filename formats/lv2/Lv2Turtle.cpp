// The bundle's Turtle files: what hosts read about the plug-in before they
// load it. Written from the parameter table alone, so that the build needs no
// running instance (which would make its preset and data folders in the
// builder's home).

#include "Lv2Turtle.h"
#include "Lv2Uris.h"

#include "engine/ParamText.h"

#include <cstdio>

namespace lv2client
{
namespace
{
    // The page the editor's website link opens.
    constexpr const char* homepage = "https://www.kestrune.com/velmora-key";
    // Passed through quoted() and written as the plug-in's doap:description in dsp.ttl.
    constexpr const char* description =
        "Polyphonic two-operator FM synthesiser with octaver, flanger, reversible block delay, tilt EQ and room reverb";

    // The editor's panels, each a run of rows of the parameter table, so
    // that hosts show every control under the panel it belongs to (three
    // switches are called "active").
    struct Module
    {
        // Also the suffix of the panel's plug: name and its pg:Group's lv2:symbol in dsp.ttl.
        const char* symbol;
        const char* name;
        // Both ends are rows of the parameter table and both belong to the panel, so a panel's
        // rows must be contiguous in that table.
        int firstRow, lastRow;
    };

    // dsp() writes one pg:Group per entry, in this order. moduleOf() takes the first entry whose
    // range holds a row, so overlapping ranges would give the row to the earlier panel; a
    // single-row panel gives the same row twice, as the reverb does.
    constexpr Module modules[] = {
        { "octaver_panel", "Octaver", ParamIndex::octave, ParamIndex::bp1 },
        { "delay_panel", "Delay", ParamIndex::time, ParamIndex::bp2 },
        { "flanger_panel", "Flanger", ParamIndex::rate, ParamIndex::pre },
        { "mix_panel", "Mix", ParamIndex::tilt, ParamIndex::drywet },
        { "operator_panel", "Operator", ParamIndex::pitch, ParamIndex::ws },
        { "envelope_panel", "Envelope", ParamIndex::attack, ParamIndex::release },
        { "master_panel", "Master", ParamIndex::vibrato, ParamIndex::volume },
        { "reverb_panel", "Reverb", ParamIndex::reverb, ParamIndex::reverb },
    };

    // A linear search over the inclusive ranges. A row that no panel holds stops debug builds at
    // the assertion and otherwise falls back to the first panel, so every port still gets a
    // pg:group line.
    const Module& moduleOf (int row)
    {
        for (const auto& module : modules)
            if (row >= module.firstRow && row <= module.lastRow)
                return module;
        jassertfalse;
        return modules[0];
    }

    // The unit a row's value is in, where it has one. The delay's time has
    // none: with sync on, its value picks a note value instead.
    const char* unitOf (int row)
    {
        // Rows that share a unit fall through to one return; the nullptr default makes
        // parameterPort() leave out the units:unit line.
        switch (row)
        {
            case ParamIndex::envms:   return "units:ms";
            case ParamIndex::rate:    return "units:hz";
            case ParamIndex::attack:
            case ParamIndex::decay:
            case ParamIndex::release: return "units:s";
            case ParamIndex::fmit:
            // plug:multiple is the unit that dsp() itself defines, so this name resolves through
            // the plug: prefix written by pluginPrefix().
            case ParamIndex::squeezeit: return "plug:multiple";
            default:                  return nullptr;
        }
    }

    // A decimal number, as Turtle reads it back into the same float.
    juce::String number (double value)
    {
        // Nine significant digits are enough for any float to read back as the same float; 32
        // bytes hold the longest such text with sign and exponent.
        char text[32];
        std::snprintf (text, sizeof (text), "%.9g", value);
        juce::String result (text);
        // %g drops the point from whole numbers, so 20 would come out as "20", which Turtle reads
        // as an integer; appending ".0" gives the decimal "20.0". A text with an exponent, such as
        // "1e+10", already reads as a double and is left alone.
        if (! result.containsAnyOf (".e"))
            result << ".0";
        return result;
    }

    juce::String quoted (const juce::String& text)
    {
        // Backslashes are escaped before quotes, so the backslashes added for the quotes are not
        // doubled again: a"b becomes "a\"b" with its surrounding quotes.
        return "\"" + text.replace ("\\", "\\\\").replace ("\"", "\\\"") + "\"";
    }

    // Shared by all three files; dsp.ttl adds the plug: prefix after these.
    const char* prefixes =
        "@prefix atom:  <http://lv2plug.in/ns/ext/atom#> .\n"
        "@prefix bufs:  <http://lv2plug.in/ns/ext/buf-size#> .\n"
        "@prefix doap:  <http://usefulinc.com/ns/doap#> .\n"
        "@prefix foaf:  <http://xmlns.com/foaf/0.1/> .\n"
        "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
        "@prefix midi:  <http://lv2plug.in/ns/ext/midi#> .\n"
        "@prefix opts:  <http://lv2plug.in/ns/ext/options#> .\n"
        "@prefix pg:    <http://lv2plug.in/ns/ext/port-groups#> .\n"
        "@prefix pprop: <http://lv2plug.in/ns/ext/port-props#> .\n"
        "@prefix rdf:   <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
        "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
        "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
        "@prefix time:  <http://lv2plug.in/ns/ext/time#> .\n"
        "@prefix ui:    <http://lv2plug.in/ns/extensions/ui#> .\n"
        "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
        "@prefix urid:  <http://lv2plug.in/ns/ext/urid#> .\n";

    // The plug-in URI plus a colon is the base of every plug: name, so plug:mix_panel expands to
    // the plug-in URI followed by ":mix_panel".
    juce::String pluginPrefix() { return "@prefix plug:  <" + pluginUri() + ":> .\n\n"; }

    // Names the plug-in and its editor, both in the same binary, and points each at the file that
    // writeTurtleFiles() writes beside this one.
    juce::String manifest (const juce::File& binary)
    {
        const auto binaryName = binaryFileName (binary);
        return juce::String (prefixes) + "\n"
             + "<" + pluginUri() + ">\n"
               "\ta lv2:Plugin ;\n"
               "\tlv2:binary <" + binaryName + "> ;\n"
               "\trdfs:seeAlso <dsp.ttl> .\n\n"
             + "<" + editorUri() + ">\n"
               "\ta ui:X11UI ;\n"
               "\tlv2:binary <" + binaryName + "> ;\n"
               "\trdfs:seeAlso <ui.ttl> .\n";
    }

    // The lines inside one parameter port's brackets. The index is the row itself, as the Port
    // enum numbers the parameters first, and every line ends in " ;" so that the caller can close
    // the port.
    juce::String parameterPort (int row)
    {
        const auto& info = paramInfos[row];
        juce::String port;
        port << "\t\ta lv2:InputPort , lv2:ControlPort ;\n"
             << "\t\tlv2:index " << row << " ;\n"
             << "\t\tlv2:symbol " << quoted (info.id) << " ;\n"
             << "\t\tlv2:name " << quoted (info.name) << " ;\n"
             << "\t\tlv2:default " << number (info.defaultValue) << " ;\n"
             << "\t\tlv2:minimum " << number (info.minValue) << " ;\n"
             << "\t\tlv2:maximum " << number (info.maxValue) << " ;\n"
             << "\t\tpg:group plug:" << moduleOf (row).symbol << " ;\n";

        if (const auto* unit = unitOf (row))
            port << "\t\tunits:unit " << unit << " ;\n";

        // Hosts that list controls without their panels (Ardour 7) still
        // tell the three switches called "active" apart by this.
        if (row == ParamIndex::bp1 || row == ParamIndex::bp2 || row == ParamIndex::bp3)
            port << "\t\trdfs:comment " << quoted (juce::String (moduleOf (row).name) + " on or off") << " ;\n";
        // Gives the port's two possible meanings, since it carries no unit.
        if (row == ParamIndex::time)
            port << "\t\trdfs:comment \"Milliseconds; with sync on, a note value from 1/16 to 8/4\" ;\n";

        // Only one of these branches applies, in this order: a toggle never gets integer marks,
        // the pitch is listed step by step, and any other parameter whose step is at least 1 is
        // marked integer.
        if (info.kind == toggleSwitch)
            port << "\t\tlv2:portProperty lv2:toggled ;\n";
        else if (row == ParamIndex::pitch)
        {
            // A step of the ratio may play an interval next to its number:
            // each step is named by what is heard.
            port << "\t\tlv2:portProperty lv2:integer , lv2:enumeration ;\n"
                 << "\t\tlv2:scalePoint";
            // Walks from the minimum to the maximum in steps of the interval, which must be
            // positive for the loop to end. With minimum 1, maximum 3 and interval 1 it writes
            // three points, 1.0, 2.0 and 3.0, each labelled by ParamText::ratio; only the first
            // has no leading comma.
            for (double value = info.minValue; value <= info.maxValue; value += info.interval)
                port << (value > info.minValue ? " ," : "") << " [ rdfs:label "
                     << quoted (ParamText::ratio (static_cast<float> (value))) << " ; rdf:value " << number (value) << " ]";
            port << " ;\n";
        }
        else if (info.interval >= 1.0)
            port << "\t\tlv2:portProperty lv2:integer ;\n";

        return port;
    }

    // The order is the panels' groups, the custom unit, the output group, then the plug-in with
    // its ports: parameters, the two outputs, the event input, free-wheeling and enabled. Each
    // port is closed by "] , [", which opens the next, and the last by "] .".
    juce::String dsp()
    {
        juce::String ttl;
        ttl << prefixes << pluginPrefix();

        for (const auto& module : modules)
            ttl << "plug:" << module.symbol << "\n"
                << "\ta pg:Group ;\n"
                << "\tlv2:symbol " << quoted (module.symbol) << " ;\n"
                << "\tlv2:name " << quoted (module.name) << " .\n\n";

        // The render pattern shows a value as a whole number followed by "mult".
        ttl << "plug:multiple\n"
               "\ta units:Unit ;\n"
               "\trdfs:label \"multiple\" ;\n"
               "\tunits:symbol \"mult\" ;\n"
               "\tunits:render \"%.0f mult\" .\n\n"
               "plug:output_group_1\n"
               "\ta pg:OutputGroup , pg:StereoGroup ;\n"
               "\tlv2:symbol \"output_group_1\" ;\n"
               "\tlv2:name \"Output\" .\n\n";

        // Splits the version on its dots, so "1.4.2" gives minorVersion 4 and microVersion 2. With
        // fewer than two tokens, StringArray returns an empty string for the missing index, which
        // reads as 0.
        const auto version = juce::StringArray::fromTokens (JucePlugin_VersionString, ".", "");

        // The required features and options match what the instance is built with: a mapped URID
        // table, the maximum block length and the host's sequence size.
        ttl << "<" << pluginUri() << ">\n"
            << "\ta lv2:InstrumentPlugin , doap:Project ;\n"
            << "\tdoap:name " << quoted (JucePlugin_Name) << " ;\n"
            << "\tdoap:description " << quoted (description) << " ;\n"
            << "\tdoap:homepage <" << homepage << "> ;\n"
            << "\tdoap:maintainer [\n"
               "\t\ta foaf:Person ;\n"
            << "\t\tfoaf:name " << quoted (JucePlugin_Manufacturer) << " ;\n"
            << "\t\tfoaf:homepage <" << JucePlugin_ManufacturerWebsite << "> ;\n"
               "\t] ;\n"
               "\tdoap:release [\n"
               "\t\ta doap:Version ;\n"
            << "\t\tdoap:revision " << quoted (JucePlugin_VersionString) << " ;\n"
               "\t] ;\n"
            << "\tlv2:minorVersion " << version[version.size() - 2].getIntValue() << " ;\n"
            << "\tlv2:microVersion " << version[version.size() - 1].getIntValue() << " ;\n"
            << "\tui:ui <" << editorUri() << "> ;\n"
               "\tlv2:optionalFeature lv2:hardRTCapable ;\n"
               "\tlv2:extensionData state:interface ;\n"
               "\tlv2:requiredFeature urid:map , opts:options , bufs:boundedBlockLength ;\n"
               "\topts:supportedOption bufs:maxBlockLength , bufs:sequenceSize ;\n"
               "\tpg:mainOutput plug:output_group_1 ;\n"
               "\tlv2:port [\n";

        for (int row = 0; row < numParams; ++row)
            ttl << parameterPort (row) << "\t] , [\n";

        // Channel 1 takes leftOutputPort and channel 2 the next index, which is rightOutputPort.
        for (const auto channel : { 1, 2 })
            ttl << "\t\ta lv2:OutputPort , lv2:AudioPort ;\n"
                << "\t\tlv2:index " << static_cast<int> (leftOutputPort) + channel - 1 << " ;\n"
                << "\t\tlv2:symbol \"audio_out_" << channel << "\" ;\n"
                << "\t\tlv2:name \"Audio Out " << channel << "\" ;\n"
                << "\t\tpg:group plug:output_group_1 ;\n"
                << "\t\tlv2:designation pg:" << (channel == 1 ? "left" : "right") << " ;\n"
                << "\t] , [\n";

        // Free-wheeling and enabled are marked connectionOptional; the instance treats an
        // unconnected enabled port as on, and an unconnected free-wheeling port as realtime.
        ttl << "\t\ta lv2:InputPort , atom:AtomPort ;\n"
               "\t\tatom:bufferType atom:Sequence ;\n"
               "\t\tatom:supports midi:MidiEvent , time:Position ;\n"
               "\t\tlv2:designation lv2:control ;\n"
            << "\t\tlv2:index " << static_cast<int> (eventInputPort) << " ;\n"
            << "\t\tlv2:symbol \"in\" ;\n"
               "\t\tlv2:name \"MIDI In\" ;\n"
               "\t] , [\n"
               "\t\ta lv2:InputPort , lv2:ControlPort ;\n"
               "\t\tlv2:designation lv2:freeWheeling ;\n"
            << "\t\tlv2:index " << static_cast<int> (freeWheelingPort) << " ;\n"
            << "\t\tlv2:symbol \"freeWheeling\" ;\n"
               "\t\tlv2:name \"Free Wheeling\" ;\n"
               "\t\tlv2:default 0.0 ;\n"
               "\t\tlv2:minimum 0.0 ;\n"
               "\t\tlv2:maximum 1.0 ;\n"
               "\t\tlv2:portProperty lv2:toggled , lv2:connectionOptional , pprop:notOnGUI ;\n"
               "\t] , [\n"
               "\t\ta lv2:InputPort , lv2:ControlPort ;\n"
               "\t\tlv2:designation lv2:enabled ;\n"
            << "\t\tlv2:index " << static_cast<int> (enabledPort) << " ;\n"
            << "\t\tlv2:symbol \"enabled\" ;\n"
               "\t\tlv2:name \"Enabled\" ;\n"
               "\t\tlv2:default 1.0 ;\n"
               "\t\tlv2:minimum 0.0 ;\n"
               "\t\tlv2:maximum 1.0 ;\n"
               "\t\tlv2:portProperty lv2:toggled , lv2:connectionOptional , pprop:notOnGUI ;\n"
               "\t] .\n";

        return ttl;
    }

    // The editor needs instance access to reach the running plug-in, and it offers resizing and a
    // scale factor.
    juce::String editorDescription()
    {
        return juce::String (prefixes) + "\n"
             + "<" + editorUri() + ">\n"
               "\ta ui:X11UI ;\n"
               "\tlv2:requiredFeature ui:idleInterface , urid:map , ui:parent , <http://lv2plug.in/ns/ext/instance-access> ;\n"
               "\tlv2:optionalFeature ui:resize , ui:touch , opts:options ;\n"
               "\tlv2:extensionData ui:idleInterface , ui:resize , opts:interface ;\n"
               "\topts:supportedOption ui:scaleFactor .\n";
    }
}

// The && stops at the first file that fails, so the files after it are left unwritten and the
// result is false.
bool writeTurtleFiles (const juce::File& binary)
{
    const auto folder = binary.getParentDirectory();
    return folder.getChildFile ("manifest.ttl").replaceWithText (manifest (binary))
        && folder.getChildFile ("dsp.ttl").replaceWithText (dsp())
        && folder.getChildFile ("ui.ttl").replaceWithText (editorDescription());
}
}

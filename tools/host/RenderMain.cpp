// velmora-render: plays MIDI through the VST3 bundle as a DAW would and
// writes the result as a 24-bit WAV. Needs no display and no sound card.

#include "PluginHost.h"

#include "engine/ParamInfo.h"

#include <cstdio>

namespace
{
    // Printed to stdout for --help and to stderr when parsing fails.
    constexpr const char* usage = R"(usage: velmora-render [options]
  --plugin PATH      VST3 bundle (default: ~/.vst3/velmora key.vst3)
  --rate HZ          sample rate (default 48000)
  --block N          block size (default 512)
  --midi FILE        standard MIDI file to play (default: a built-in phrase)
  --seconds S        length of the render (default: the MIDI plus 3 s)
  --tempo BPM        tempo the host reports (default 120)
  --state FILE       restore this state first (the plug-in's own block or a
                     host state written by --save-state)
  --preset FILE      load a preset file (its parameter state) first
  --set ID=VALUE     set a parameter, e.g. --set time=500 (repeatable)
  --save-state FILE  write the host's state of the plug-in after the render
  --out FILE         WAV to write (default: velmora-demo.wav)
  --info             print the plug-in's name, buses and parameters and exit
)";

    struct Options
    {
        juce::File plugin = juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                                .getChildFile (".vst3/velmora key.vst3");
        double rate = 48000.0;
        int block = 512;
        juce::File midi, state, preset, saveState;
        juce::File out = juce::File::getCurrentWorkingDirectory().getChildFile ("velmora-demo.wav");
        // A value of zero or less means the length comes from the MIDI plus 3 s.
        double seconds = -1.0;
        double tempo = 120.0;
        // Holds each --set value by id; settingOrder keeps the order in which the ids were given.
        juce::StringPairArray settings;
        juce::StringArray settingOrder;
        bool info = false;
    };

    bool parse (const juce::StringArray& args, Options& o)
    {
        // Relative paths resolve against the working directory.
        auto file = [] (const juce::String& path) {
            return juce::File::getCurrentWorkingDirectory().getChildFile (path);
        };

        for (int i = 0; i < args.size(); ++i)
        {
            const auto& a = args[i];
            const bool hasValue = i + 1 < args.size();
            const auto value = hasValue ? args[i + 1] : juce::String();

            // --info is the only option that takes no value.
            if (a == "--info") { o.info = true; continue; }
            // A value option given last, with no value after it, fails the parse.
            if (! hasValue) return false;

            if (a == "--plugin")          o.plugin = file (value);
            else if (a == "--rate")       o.rate = value.getDoubleValue();
            else if (a == "--block")      o.block = value.getIntValue();
            else if (a == "--midi")       o.midi = file (value);
            else if (a == "--seconds")    o.seconds = value.getDoubleValue();
            else if (a == "--tempo")      o.tempo = value.getDoubleValue();
            else if (a == "--state")      o.state = file (value);
            else if (a == "--preset")     o.preset = file (value);
            else if (a == "--save-state") o.saveState = file (value);
            else if (a == "--out")        o.out = file (value);
            else if (a == "--set" && value.contains ("="))
            {
                // "--set time=500" stores "time" with the value "500"; repeating an id adds it
                // again to the order, but the pair array keeps only the latest value, so it is
                // applied twice with that value.
                o.settingOrder.add (value.upToFirstOccurrenceOf ("=", false, false));
                o.settings.set (o.settingOrder.strings.getLast(), value.fromFirstOccurrenceOf ("=", false, false));
            }
            else return false;
            // Skips the value just consumed.
            ++i;
        }

        // Rate must be 8000 to 384000 Hz and block 1 to 65536; otherwise main prints usage and
        // exits with 2.
        return o.rate >= 8000.0 && o.rate <= 384000.0 && o.block > 0 && o.block <= 65536;
    }

    void printInfo (juce::AudioPluginInstance& p)
    {
        std::printf ("name: %s\n", p.getName().toRawUTF8());
        std::printf ("inputs: %d\noutputs: %d\n", p.getTotalNumInputChannels(), p.getTotalNumOutputChannels());
        std::printf ("accepts MIDI: %s\n", p.acceptsMidi() ? "yes" : "no");
        // The VST3 wrapper adds its own bypass and MIDI-controller parameters
        // after the plug-in's; list only the plug-in's.
        const auto& params = p.getParameters();
        // Limited to the size of the host's list in case it is shorter than the plug-in's table.
        const int own = juce::jmin (numParams, params.size());
        std::printf ("parameters: %d (the host sees %d)\n", own, params.size());
        for (int i = 0; i < own; ++i)
            std::printf ("  %2d %-10s %-14s %s\n", i, paramInfos[i].id, params[i]->getName (64).toRawUTF8(),
                         params[i]->getCurrentValueAsText().toRawUTF8());
    }

    // The steps run in order: restore the state, then the preset, then each --set, so each later
    // step overrides the earlier ones; --info prints after all of them and exits before rendering.
    int run (const Options& o)
    {
        PluginHost host (o.plugin, o.rate, o.block);
        if (! host.isLoaded())
        {
            std::fprintf (stderr, "velmora-render: %s\n", host.error().toRawUTF8());
            return 1;
        }

        host.setTempo (o.tempo);

        // A default File means the option was not given.
        if (o.state != juce::File())
        {
            juce::MemoryBlock state;
            if (! o.state.loadFileAsData (state) || ! host.restoreState (state))
            {
                std::fprintf (stderr, "velmora-render: cannot read state %s\n", o.state.getFullPathName().toRawUTF8());
                return 1;
            }
        }

        if (o.preset != juce::File())
        {
            // A preset file holds the parameter state as XML: the plug-in
            // takes it as its own state block.
            const auto xml = juce::parseXML (o.preset.loadFileAsString());
            juce::MemoryBlock state;
            if (xml != nullptr)
                juce::AudioProcessor::copyXmlToBinary (*xml, state);
            if (xml == nullptr || ! host.restoreState (state))
            {
                std::fprintf (stderr, "velmora-render: cannot read preset %s\n", o.preset.getFullPathName().toRawUTF8());
                return 1;
            }
        }

        for (const auto& key : o.settingOrder)
            if (! host.setParameterFromText (key, o.settings[key]))
            {
                std::fprintf (stderr, "velmora-render: no parameter %s\n", key.toRawUTF8());
                return 1;
            }

        if (o.info)
        {
            printInfo (host.plugin());
            return 0;
        }

        // The built-in phrase is used unless a MIDI file is given and loads.
        juce::MidiMessageSequence midi = builtInPhrase();
        if (o.midi != juce::File() && ! loadMidiFile (o.midi, midi))
        {
            std::fprintf (stderr, "velmora-render: cannot read MIDI file %s\n", o.midi.getFullPathName().toRawUTF8());
            return 1;
        }

        // With the built-in phrase ending at 8 s, the default is 11 s, or 528000 samples at 48000
        // Hz.
        const double seconds = o.seconds > 0.0 ? o.seconds : midi.getEndTime() + 3.0;
        // Always at least one sample, so the render and the WAV are never empty.
        juce::AudioBuffer<float> audio (2, juce::jmax (1, static_cast<int> (seconds * o.rate)));
        const double inside = host.render (midi, audio);

        if (! writeWav24 (o.out, audio, o.rate))
        {
            std::fprintf (stderr, "velmora-render: cannot write %s\n", o.out.getFullPathName().toRawUTF8());
            return 1;
        }

        // Saved after the render, so the state includes everything applied before it.
        if (o.saveState != juce::File())
        {
            const auto state = host.saveState();
            o.saveState.replaceWithData (state.getData(), state.getSize());
        }

        // Peak over both channels of the rendered buffer.
        const float peak = juce::jmax (audio.getMagnitude (0, 0, audio.getNumSamples()),
                                       audio.getMagnitude (1, 0, audio.getNumSamples()));
        std::printf ("wrote %s (%.2f s, %.0f Hz, 24-bit)\n", o.out.getFullPathName().toRawUTF8(), seconds, o.rate);
        // A silent render reports -200 dB.
        std::printf ("peak: %.2f dBFS\n", juce::Decibels::gainToDecibels (peak, -200.0f));
        // Processing seconds per second of audio: 0.5 s spent on 10 s of audio gives 0.05.
        std::printf ("real-time factor: %.4f\n", inside / seconds);
        return 0;
    }
}

int main (int argc, char** argv)
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    Options options;
    // --help wins over any other arguments, even invalid ones.
    if (args.contains ("--help") || ! parse (args, options))
    {
        // Help goes to stdout with exit 0; a parse failure goes to stderr with exit 2.
        std::fputs (usage, args.contains ("--help") ? stdout : stderr);
        return args.contains ("--help") ? 0 : 2;
    }

    // JUCE is set up only once parsing has succeeded, and it stays alive for the whole run,
    // plug-in loading included.
    juce::ScopedJuceInitialiser_GUI juce;
    return run (options);
}

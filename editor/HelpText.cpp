/*
 * Holds the built-in help as one string and finds a control's line in it by identifier.
 * lookUpHelpText splits the text into lines on its first call and keeps them, then splits each
 * line on "|" and compares the second piece with the identifier. The first line that matches gives
 * its text from the "-" on, and an identifier with no line gets a fixed sentence.
 */
#include "HelpText.h"

// One line per control: " |id|", blanks up to a 14-character column, then
// "- " and the text. Trailing blanks and the tab are part of the texts.
const char* const helpText =
    "\n"
    " |octave|     - Mix the transposed signal with the dry signal\t\n"
    " |up|         - Select upper or lower octave\n"
    " |bp1|        - Activate the Octaver module\n"
    " |time|       - Set the duration of the recorded block. (The milliseconds of delay)\n"
    " |sync|       - Set the relative duration in fractions of a bar using the BPM from the DAW/Host. (Tempo sync)\n"
    " |squeezeit|  - Apply ring modulation, up or down, to the recorded block (AM to delay) \n"
    " |fmit|       - Apply pitch modulation to the recorded block (FM to delay)\n"
    " |fdbk|       - Set the regeneration gain, i.e. the number of repeats by delay feedback\n"
    " |envms|      - Set the ramp length of the smoothing envelope applied to the recorded block\n"
    " |revmix|     - Sub mix (dry/wet) the reverse delay only\n"
    " |rev|        - Set the Reverse mode on/off\n"
    " |bp2|        - Activate the Reverse delay module\n"
    " |rate|       - Set the speed of the flanger modulation\n"
    " |flangerit|  - Set the amount and character (- or +) of the Flanger effect\n"
    " |bp3|        - Activate the Flanger module\n"
    " |pre|        - Put the Flanger before the delay, actually freezing it in the recorded block\n"
    " |tilt|       - Balance highs and lows in the wet signal, crossing at 400 Hz\n"
    " |drywet|     - Mix the effect with the dry signal\n"
    " |mixphase|   - Switch the phase of the wet signal in the mix\n"
    " |input|      - Reduce the input level\n"
    " |output|     - Reduce or boost the output volume\n"
    " |pitch|      - Set the relative pitch (in semitones offset) of the modulator, FM synthesis\n"
    " |timbre|     - Set the amount of wave modulation, FM synthesis  \n"
    " |noise|      - Add noise to the oscillator\n"
    " |envmod|     - Set the amount of wave modulation (timbre and noise) by the ADSR evelope\n"
    " |ws|         - Turn on the wave folding effect on the oscillator, the 'timbre' control still applies\n"
    " |attack|     - Set the attack time of the envelope. Note that it's very sensitive near the zero value to shape the snappiness of the attack,  how clicky it would be\n"
    " |decay|      - Set the decay time of the envelope\n"
    " |sustain|    - Set the sustain level of the envelope on note hold\n"
    " |release|    - Set the release time of the envelope\n"
    " |vibrato|    - Set the amount of vibrato effect per voice\n"
    " |volume|     - Set the output level of the synth\n"
    " |reverb|     - Set the reverb effect volume\n"
    " |tap|        - Click this 4 times to set an approximate BPM for a half 4/4 bar length\n";

juce::String lookUpHelpText (const juce::String& id)
{
    // Split once: the text never changes while the program runs.
    static const auto lines = juce::StringArray::fromLines (helpText);

    // A plain scan in text order, so if two lines carry the same identifier, the earlier one wins.
    for (const auto& line : lines)
    {
        // With "|" as the only break character and no quote characters, " |octave|     - Mix..."
        // splits into " ", "octave" and "     - Mix...", so piece 1 is the identifier and piece 2
        // holds the text.
        const auto tokens = juce::StringArray::fromTokens (line, "|", "");

        // The comparison is case-sensitive. StringArray gives an empty string past its end, so the
        // leading empty line, which has no pieces, cannot match a non-empty identifier. The "-" is
        // kept, and case is ignored when searching for it, so the result starts "- Mix the..." and
        // keeps any trailing blanks or tab.
        if (tokens[1] == id)
            return tokens[2].fromFirstOccurrenceOf ("-", true, true);
    }

    // Returned for any identifier no line names, including one that differs only in case.
    return "As the name label say...";
}

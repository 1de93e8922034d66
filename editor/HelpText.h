#pragma once

#include <JuceHeader.h>

// The built-in help: one line per control identifier, the source of every
// tooltip of the editor.
extern const char* const helpText;

// The help line of a control, from its "-" on; "As the name label say..."
// for an identifier that has no line.
juce::String lookUpHelpText (const juce::String& id);

#pragma once

#include <JuceHeader.h>

// States come from outside (host projects, shared preset files). A value that
// is not a finite number would reach the audio chain unchecked and poison its
// filter states for good, so it is replaced before the state is applied.
namespace StateSanitiser
{
    // Every child that carries a parameter's id and a "value" that is not a
    // finite float gets that parameter's default; everything else stays.
    void replaceNonFiniteValues (juce::XmlElement& state);
}

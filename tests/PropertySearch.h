#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The text property of this name anywhere below parent (a property panel
// keeps its properties inside a viewport), or null.
inline juce::TextPropertyComponent* findTextProperty (juce::Component& parent, const juce::String& name)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* found = dynamic_cast<juce::TextPropertyComponent*> (child); found != nullptr && found->getName() == name)
            return found;

        if (auto* deeper = findTextProperty (*child, name))
            return deeper;
    }
    return nullptr;
}

// The label a text property of this name edits its text in, or null.
inline juce::Label* labelOfTextProperty (juce::Component& parent, const juce::String& name)
{
    if (auto* property = findTextProperty (parent, name))
        for (auto* child : property->getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child))
                return label;

    return nullptr;
}

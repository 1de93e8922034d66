#include "StateSnapshot.h"

namespace
{
    const juce::Identifier idProperty ("id");
    const juce::Identifier valueProperty ("value");
}

StateSnapshot::StateSnapshot (juce::AudioProcessorValueTreeState& parameterState)
    : parameters (parameterState)
{
    renew();
    parameters.state.addListener (this);
}

StateSnapshot::~StateSnapshot()
{
    parameters.state.removeListener (this);
}

void StateSnapshot::renew()
{
    auto fresh = parameters.state.createCopy();
    const std::lock_guard<std::mutex> guard (lock);
    shape = std::move (fresh);
}

bool StateSnapshot::isParameterValue (juce::ValueTree& tree, const juce::Identifier& property) const
{
    return property == valueProperty
        && tree.getParent() == parameters.state
        && parameters.getParameter (tree.getProperty (idProperty).toString()) != nullptr;
}

void StateSnapshot::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    // Values are read from the parameters when a copy is made; renewing the
    // whole copy for each of them would be wasted work.
    if (! isParameterValue (tree, property))
        renew();
}

juce::ValueTree StateSnapshot::copy() const
{
    juce::ValueTree result;
    {
        const std::lock_guard<std::mutex> guard (lock);
        result = shape.createCopy();
    }

    // Written as the framework's flush writes them.
    for (auto child : result)
        if (auto* value = parameters.getRawParameterValue (child.getProperty (idProperty).toString()))
            child.setProperty (valueProperty, value->load(), nullptr);

    return result;
}

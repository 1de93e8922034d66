#pragma once

#include <JuceHeader.h>

#include <mutex>

// The parameter state for threads other than the message thread. Hosts save
// on threads of their own; the framework's copyState would first write the
// parameter values into the live state there, which records undo steps and
// tells every listener of the state (the preset manager, the editor) on that
// thread. Instead this keeps a copy of the state's shape (its children and
// every property but the parameters' values), renewed on whichever thread
// changes that shape, and fills in the values from the parameters
// themselves when asked.
class StateSnapshot : private juce::ValueTree::Listener
{
public:
    explicit StateSnapshot (juce::AudioProcessorValueTreeState& parameterState);
    ~StateSnapshot() override;

    // What copyState would give, without touching the live state. Any thread
    // but the audio thread.
    juce::ValueTree copy() const;

private:
    void renew();
    bool isParameterValue (juce::ValueTree& tree, const juce::Identifier& property) const;

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override { renew(); }
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override { renew(); }
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override { renew(); }
    void valueTreeRedirected (juce::ValueTree&) override { renew(); }

    juce::AudioProcessorValueTreeState& parameters;
    mutable std::mutex lock;
    juce::ValueTree shape;

    JUCE_DECLARE_NON_COPYABLE (StateSnapshot)
};

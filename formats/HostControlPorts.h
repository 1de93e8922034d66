#pragma once

#include <JuceHeader.h>

#include "engine/ParamInfo.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

// Keeps the parameters in step with a host that owns their values as input
// control ports, one port per row of the parameter table (LV2).
//
// The sound reads each row from a value this class owns (it points the
// processor's raw values there), so that what the host writes plays in the
// block that first sees it, without locks or allocation, while the parameter
// objects, and with them the value tree, the state, undo and an open editor,
// are handed the same value on the message thread and see it as a change.
// Every change of a parameter object plays at once as well.
//
// Every change made inside the plug-in (the editor, a preset, undo and redo,
// a restored state, the mod wheel) goes back to the host through its editor
// while one is open: a new value between the begin and end of a touch, so that
// the host records it and knows the project changed. A value that came from
// the host never goes back to it, and the host's echo of a value the plug-in
// sent is not taken for a change of its own.
class HostControlPorts : private juce::AudioProcessorListener
{
public:
    using RawValues = std::array<std::atomic<float>*, numParams>;
    using PortValues = std::array<float, numParams>;

    // soundReadsFrom: where the sound reads each parameter's value; pointed
    // at this object's values for its lifetime, and back when it goes.
    HostControlPorts (juce::AudioProcessor& processor, RawValues& soundReadsFrom, double sampleRate);
    ~HostControlPorts() override;

    // ------------------------------------------------ the host's audio thread
    // The port of a row; nullptr disconnects it.
    void connect (int row, const float* port) noexcept;

    // Applies what the host changed on the ports since the last look; called
    // before every block, with the block's length.
    void applyHostChanges (uint32_t numSamples) noexcept;

    // After a state was restored into the parameters (prepareForRestore
    // came before it); never while a block runs. With an editor open, the
    // restored values play and go to the host through it: the ports' values
    // count as seen. Without one, the host owns the values: at the next
    // block each port plays again, except where it still holds what the host
    // held when the state was saved (portsWhenSaved, where known), so that a
    // change made inside the plug-in that the host never heard of (the mod
    // wheel) survives a project reopened.
    void stateRestored (bool carriedByEditor, const PortValues* portsWhenSaved) noexcept;

    // What each port held at the last block, for a state being saved; until
    // the first block after a restore, what the restored state's host held.
    PortValues portValuesSeen() const noexcept;

    // --------------------------------------------------- the message thread
    // Where the plug-in's own changes go: the host's editor functions.
    struct Host
    {
        virtual ~Host() = default;
        virtual void touch (int row, bool grabbed) = 0;
        virtual void write (int row, float value) = 0;
    };

    // Brings the parameters to the values the host set. A timer does this
    // too; an open editor calls it before sending its changes, and a state
    // saved on this thread is saved after it.
    void takeHostValues();

    // What the sound plays for each row: the values a saved state must hold,
    // on whichever thread it is saved. Not the audio thread.
    PortValues valuesPlaying() const noexcept;

    // Before a state is restored: values the host set that did not reach
    // the parameters yet are dropped, so none of them lands on the restored
    // state later (the ports still hold them), and the parameters' raw
    // values become what plays, so the restore sets each parameter that
    // plays a value other than the state's, as it would in another format.
    // Not the audio thread.
    void prepareForRestore();

    // Sends the host what changed inside the plug-in since the last call;
    // the first call also sends what changed while the host had no editor
    // to hear it from. A value the host's port holds already is not sent.
    void sendChangesTo (Host& host);

    // For an editor that closes: sends what is left and ends open touches.
    void finishWith (Host& host);

    // How long a value sent to the host may take to come back on its port
    // before the host's own value counts again.
    static constexpr double echoWaitSeconds = 0.5;

private:
    enum LocalChange : uint32_t
    {
        valueChanged = 1,
        gestureBegan = 2,
        gestureEnded = 4
    };

    struct Row
    {
        const float* port = nullptr;          // audio thread
        std::atomic<float> playing { 0.0f };   // what the sound reads
        std::atomic<float> reviewAgainst { 0.0f }; // after a restore: the port's value when saved, or NaN
        std::atomic<bool> connected { false };
        std::atomic<float> lastSeen { 0.0f };  // the port's value at the last look
        std::atomic<float> hostValue { 0.0f }; // applied, normalised, for the message thread
        std::atomic<uint64_t> awaitedEcho { 0 };
        std::atomic<uint32_t> localChanges { 0 };
        bool touching = false;                 // message thread
    };

    class Ticker;

    // One bit per row in the host's change mask.
    static_assert (numParams <= 32, "the change mask holds one bit per parameter");

    bool isEchoOfOwnWrite (Row& row, float value, uint64_t now) noexcept;
    void settleUnansweredWrite (int index, uint64_t now) noexcept;
    void apply (int index, float value) noexcept;
    void reviewAfterRestore() noexcept;
    void sendValue (Host& host, int index);
    bool isHeldByHost (const Row& row, float value) const noexcept;
    void awaitEcho (Row& row, float value) noexcept;
    float currentValue (int index) const;

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override;
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override;
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override;
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void markLocalChange (int index, uint32_t change) noexcept;

    juce::AudioProcessor& processor;
    RawValues& soundReads;
    const RawValues ownedByParameters;
    std::array<juce::RangedAudioParameter*, numParams> parameters {};
    std::array<Row, numParams> rows;
    std::atomic<uint32_t> rowsChangedByHost { 0 };
    std::atomic<uint64_t> samplesRun { 0 };
    const uint64_t echoWaitSamples;
    std::atomic<int> rowBeingTakenFromHost { -1 };
    std::atomic<std::thread::id> takerThread {};
    std::atomic<bool> reviewPending { false };
    std::mutex taking;                         // never the audio thread
    std::unique_ptr<Ticker> ticker;

    JUCE_DECLARE_NON_COPYABLE (HostControlPorts)
};

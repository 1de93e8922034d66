#include "HostControlPorts.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <thread>

namespace
{
    // A value sent to the host and the time by which its echo is due, in
    // one word so the audio thread never reads half of an update. The time
    // is kept in ticks of 256 samples: 31 bits of them last for months.
    constexpr uint64_t awaitingFlag = uint64_t (1) << 31;
    constexpr uint32_t tickMask = 0x7fffffffu;

    uint32_t bitsOf (float value) noexcept
    {
        uint32_t bits = 0;
        std::memcpy (&bits, &value, sizeof (bits));
        return bits;
    }

    float floatOf (uint32_t bits) noexcept
    {
        float value = 0.0f;
        std::memcpy (&value, &bits, sizeof (value));
        return value;
    }

    uint32_t tickOf (uint64_t samples) noexcept { return static_cast<uint32_t> ((samples >> 8) & tickMask); }

    uint64_t awaiting (float value, uint64_t dueBySample) noexcept
    {
        return (uint64_t (bitsOf (value)) << 32) | awaitingFlag | tickOf (dueBySample);
    }

    float awaitedValue (uint64_t word) noexcept { return floatOf (static_cast<uint32_t> (word >> 32)); }

    bool isOverdue (uint64_t word, uint64_t now) noexcept
    {
        // Serial arithmetic: the clock wraps after 2^31 ticks.
        const uint32_t since = (tickOf (now) - static_cast<uint32_t> (word & tickMask)) & tickMask;
        return since != 0 && since < (tickMask >> 1);
    }

    // Hosts may keep a control's value in double precision or round it on
    // the way; what comes back within a part in a million is the same value.
    bool isSameValue (float a, float b) noexcept
    {
        return std::abs (a - b) <= 1.0e-6f * std::max (1.0f, std::abs (b));
    }
}

// Runs takeHostValues on the message thread while nobody else does. The
// timer outlives its owner until a tick under way has ended: the owner
// detaches it, and it is deleted on the message thread.
class HostControlPorts::Ticker : public juce::Timer
{
public:
    explicit Ticker (HostControlPorts& ownerToTick) : owner (&ownerToTick) {}

    void detach()
    {
        const std::lock_guard<std::mutex> guard (lock);
        owner = nullptr;
    }

    void timerCallback() override
    {
        const std::lock_guard<std::mutex> guard (lock);
        if (owner != nullptr)
            owner->takeHostValues();
    }

private:
    std::mutex lock;
    HostControlPorts* owner;
};

HostControlPorts::HostControlPorts (juce::AudioProcessor& processorToFollow, RawValues& soundReadsFrom, double sampleRate)
    : processor (processorToFollow),
      soundReads (soundReadsFrom),
      ownedByParameters (soundReadsFrom),
      echoWaitSamples (static_cast<uint64_t> (std::max (sampleRate, 1.0) * echoWaitSeconds)),
      ticker (std::make_unique<Ticker> (*this))
{
    const auto& all = processor.getParameters();
    for (int index = 0; index < numParams; ++index)
    {
        const auto i = static_cast<size_t> (index);
        parameters[i] = dynamic_cast<juce::RangedAudioParameter*> (all[index]);
        jassert (parameters[i] != nullptr);

        // A port the host has not touched holds its declared default.
        rows[i].lastSeen.store (static_cast<float> (paramInfos[index].defaultValue));
        rows[i].playing.store (ownedByParameters[i]->load());
        soundReads[i] = &rows[i].playing;
    }

    processor.addListener (this);
    ticker->startTimer (50);
}

HostControlPorts::~HostControlPorts()
{
    processor.removeListener (this);
    soundReads = ownedByParameters;
    ticker->detach();
    ticker->stopTimer();

    // A tick may be under way on the message thread: the ticker is deleted
    // there, after it. Should the message loop end before it gets there, the
    // message is dropped with its contents, and the ticker with them.
    if (juce::MessageManager::existsAndIsCurrentThread())
        return;

    std::shared_ptr<Ticker> leftover (ticker.release());
    juce::MessageManager::callAsync ([leftover] {});
}

// ------------------------------------------------------------ audio thread

void HostControlPorts::connect (int index, const float* port) noexcept
{
    if (! juce::isPositiveAndBelow (index, numParams))
        return;

    auto& row = rows[static_cast<size_t> (index)];
    row.port = port;
    row.connected.store (port != nullptr);
}

void HostControlPorts::applyHostChanges (uint32_t numSamples) noexcept
{
    const auto now = samplesRun.load (std::memory_order_relaxed);

    if (reviewPending.exchange (false, std::memory_order_acquire))
        reviewAfterRestore();

    for (int index = 0; index < numParams; ++index)
    {
        auto& row = rows[static_cast<size_t> (index)];
        if (row.port == nullptr)
            continue;

        const float value = *row.port;

        // Not a number: no value to set; the parameter keeps its own.
        if (std::isnan (value))
            continue;

        if (value == row.lastSeen.load (std::memory_order_relaxed))
        {
            settleUnansweredWrite (index, now);
            continue;
        }

        row.lastSeen.store (value, std::memory_order_relaxed);

        if (! isEchoOfOwnWrite (row, value, now))
            apply (index, value);
    }

    samplesRun.store (now + numSamples, std::memory_order_relaxed);
}

bool HostControlPorts::isEchoOfOwnWrite (Row& row, float value, uint64_t now) noexcept
{
    auto word = row.awaitedEcho.load (std::memory_order_acquire);
    if (word == 0)
        return false;

    if (isSameValue (value, awaitedValue (word)))
    {
        row.awaitedEcho.compare_exchange_strong (word, 0);
        return true;
    }

    // While the last value sent is on its way, what the port shows is one
    // sent before it.
    if (! isOverdue (word, now))
        return true;

    row.awaitedEcho.compare_exchange_strong (word, 0);
    return false;
}

void HostControlPorts::settleUnansweredWrite (int index, uint64_t now) noexcept
{
    auto& row = rows[static_cast<size_t> (index)];
    auto word = row.awaitedEcho.load (std::memory_order_acquire);
    if (word == 0 || ! isOverdue (word, now))
        return;

    // The host kept its own value (automation playing, say): it stands.
    if (row.awaitedEcho.compare_exchange_strong (word, 0))
        apply (index, row.lastSeen.load (std::memory_order_relaxed));
}

void HostControlPorts::apply (int index, float value) noexcept
{
    // Clamped and snapped to the interval. The sound takes at once the very
    // value the parameter's state will hold once the message thread has
    // handed the parameter its normalised form, so it never moves by a
    // rounding step when that happens.
    auto* parameter = parameters[static_cast<size_t> (index)];
    const float normalised = parameter->convertTo0to1 (value);
    const float held = parameter->convertFrom0to1 (parameter->convertTo0to1 (parameter->convertFrom0to1 (normalised)));

    auto& row = rows[static_cast<size_t> (index)];
    row.playing.store (held, std::memory_order_relaxed);
    row.hostValue.store (normalised, std::memory_order_relaxed);

    // The parameter holds the host's value at once too, without telling
    // anyone (a lock-free store), so that whatever compares with it before
    // the message thread hands it over (the mod wheel) sees what plays. The
    // hand-over then tells the value tree and the editor, which still hold
    // the value before.
    parameter->setValue (normalised);

    // The host's value is newer than a change made here and not yet sent.
    row.localChanges.fetch_and (~uint32_t (valueChanged), std::memory_order_acq_rel);
    rowsChangedByHost.fetch_or (uint32_t (1) << index, std::memory_order_release);
}

void HostControlPorts::stateRestored (bool carriedByEditor, const PortValues* portsWhenSaved) noexcept
{
    for (size_t i = 0; i < rows.size(); ++i)
    {
        // The state's values play, also where a parameter held the same
        // value already and so heard of no change.
        auto& row = rows[i];
        row.playing.store (ownedByParameters[i]->load());

        if (carriedByEditor)
        {
            if (row.port != nullptr && ! std::isnan (*row.port))
                row.lastSeen.store (*row.port, std::memory_order_relaxed);
            continue;
        }

        row.reviewAgainst.store (portsWhenSaved != nullptr ? (*portsWhenSaved)[i] : std::numeric_limits<float>::quiet_NaN(),
                                 std::memory_order_relaxed);
    }

    reviewPending.store (! carriedByEditor, std::memory_order_release);
}

void HostControlPorts::reviewAfterRestore() noexcept
{
    for (auto& row : rows)
    {
        if (row.port == nullptr || std::isnan (*row.port))
            continue;

        // A port left as it was when the state was saved keeps the state's
        // value; any other value is the host's, applied below as a change.
        // Hosts keep port values in their projects as text, rounded.
        const float value = *row.port;
        const bool leftAsSaved = isSameValue (value, row.reviewAgainst.load (std::memory_order_relaxed));
        row.lastSeen.store (leftAsSaved ? value : std::numeric_limits<float>::quiet_NaN(), std::memory_order_relaxed);
        if (! leftAsSaved)
            row.awaitedEcho.store (0, std::memory_order_relaxed);
    }
}

HostControlPorts::PortValues HostControlPorts::valuesPlaying() const noexcept
{
    PortValues values {};
    for (size_t i = 0; i < rows.size(); ++i)
        values[i] = rows[i].playing.load (std::memory_order_relaxed);
    return values;
}

void HostControlPorts::prepareForRestore()
{
    const std::lock_guard<std::mutex> guard (taking);
    rowsChangedByHost.store (0, std::memory_order_release);

    for (size_t i = 0; i < rows.size(); ++i)
        ownedByParameters[i]->store (rows[i].playing.load (std::memory_order_relaxed));
}

HostControlPorts::PortValues HostControlPorts::portValuesSeen() const noexcept
{
    // Saved again before the plug-in ran after a restore: the state is still
    // the one restored, and so is what its host held.
    const bool restoredOnly = reviewPending.load (std::memory_order_acquire);

    PortValues values {};
    for (size_t i = 0; i < rows.size(); ++i)
        values[i] = restoredOnly ? rows[i].reviewAgainst.load (std::memory_order_relaxed)
                                 : rows[i].lastSeen.load (std::memory_order_relaxed);
    return values;
}

// ---------------------------------------------------------- message thread

void HostControlPorts::takeHostValues()
{
    // One taker at a time, so that a state saved on one thread never misses
    // a value another thread is handing over.
    const std::lock_guard<std::mutex> guard (taking);
    const auto changed = rowsChangedByHost.exchange (0, std::memory_order_acquire);

    for (int index = 0; index < numParams; ++index)
    {
        if ((changed & (uint32_t (1) << index)) == 0)
            continue;

        auto& row = rows[static_cast<size_t> (index)];
        auto* parameter = parameters[static_cast<size_t> (index)];

        // A value of ours went to the host after this one reached the
        // sound: the host will hold ours, so the sound goes back to it.
        if (row.awaitedEcho.load (std::memory_order_acquire) != 0)
        {
            row.playing.store (currentValue (index));
            continue;
        }

        // Changed here since the host's value reached the sound (the mod
        // wheel, say): that change is the newer one, and goes to the host.
        if ((row.localChanges.load (std::memory_order_acquire) & valueChanged) != 0)
            continue;

        takerThread.store (std::this_thread::get_id());
        rowBeingTakenFromHost.store (index);
        parameter->setValueNotifyingHost (row.hostValue.load (std::memory_order_relaxed));
        rowBeingTakenFromHost.store (-1);
        takerThread.store (std::thread::id());
    }
}

void HostControlPorts::sendChangesTo (Host& host)
{
    for (int index = 0; index < numParams; ++index)
    {
        auto& row = rows[static_cast<size_t> (index)];
        const auto changes = row.localChanges.exchange (0, std::memory_order_acquire);
        if (changes == 0)
            continue;

        if ((changes & gestureBegan) != 0 && ! row.touching)
        {
            host.touch (index, true);
            row.touching = true;
        }

        if ((changes & valueChanged) != 0)
            sendValue (host, index);

        if ((changes & gestureEnded) != 0 && row.touching)
        {
            host.touch (index, false);
            row.touching = false;
        }
    }
}

void HostControlPorts::sendValue (Host& host, int index)
{
    auto& row = rows[static_cast<size_t> (index)];
    const float value = currentValue (index);
    if (isHeldByHost (row, value))
        return;

    // A change outside a gesture (a preset, undo, a restored state) is a
    // touch of its own, so hosts record it like a knob move.
    const bool alone = ! row.touching;
    if (alone)
        host.touch (index, true);

    // Awaited before it is sent: the host may pass it on at once. What the
    // host is told is what plays.
    row.playing.store (value);
    awaitEcho (row, value);
    host.write (index, value);

    if (alone)
        host.touch (index, false);
}

bool HostControlPorts::isHeldByHost (const Row& row, float value) const noexcept
{
    // Unless a value sent earlier is still on its way, which the host would
    // then hold instead.
    return row.connected.load() && row.awaitedEcho.load (std::memory_order_acquire) == 0
        && value == row.lastSeen.load (std::memory_order_relaxed);
}

void HostControlPorts::awaitEcho (Row& row, float value) noexcept
{
    if (row.connected.load())
        row.awaitedEcho.store (awaiting (value, samplesRun.load (std::memory_order_relaxed) + echoWaitSamples),
                               std::memory_order_release);
}

void HostControlPorts::finishWith (Host& host)
{
    sendChangesTo (host);

    for (int index = 0; index < numParams; ++index)
    {
        auto& row = rows[static_cast<size_t> (index)];
        if (row.touching)
            host.touch (index, false);
        row.touching = false;
    }
}

float HostControlPorts::currentValue (int index) const
{
    const auto* parameter = parameters[static_cast<size_t> (index)];
    return parameter->convertFrom0to1 (parameter->getValue());
}

// ------------------------------------------------------------ any thread

void HostControlPorts::markLocalChange (int index, uint32_t change) noexcept
{
    if (juce::isPositiveAndBelow (index, numParams))
        rows[static_cast<size_t> (index)].localChanges.fetch_or (change, std::memory_order_release);
}

void HostControlPorts::audioProcessorParameterChanged (juce::AudioProcessor*, int index, float)
{
    if (! juce::isPositiveAndBelow (index, numParams))
        return;

    // The host's own value, being handed to the parameter: it plays already
    // (or a newer one does) and is not a change to send back. Only a taker
    // of host values hands them over, holding the lock; a change on another
    // thread meanwhile (the mod wheel) is the plug-in's own.
    if (index == rowBeingTakenFromHost.load() && takerThread.load() == std::this_thread::get_id())
        return;

    // What the parameter's own raw value now holds, as the other formats
    // play it (it keeps its value where a change comes to the same).
    const auto i = static_cast<size_t> (index);
    rows[i].playing.store (ownedByParameters[i]->load());
    markLocalChange (index, valueChanged);
}

void HostControlPorts::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index)
{
    markLocalChange (index, gestureBegan);
}

void HostControlPorts::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index)
{
    markLocalChange (index, gestureEnded);
}

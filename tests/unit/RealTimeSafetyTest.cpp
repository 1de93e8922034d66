/*
 * Replaces the global allocation and deallocation operators so a test can count the heap
 * allocations its own thread makes, then checks that block processing, and the bridge that applies
 * host port values, allocate nothing. A scoped CountAllocations arms counting only around the
 * calls under test. Parameter changes, state loads, MIDI filling and buffer resizing therefore
 * stay outside the count. A last test proves that the counter sees an ordinary new.
 */
#include "formats/HostControlPorts.h"
#include "tests/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>

// Counts heap allocations made by the thread that armed the counter. The
// replacement operators serve the whole test binary; they only count while
// a test has switched counting on for its own thread.
namespace
{
std::atomic<long> allocationsWhileArmed { 0 };
// Thread-local, so allocations made meanwhile on threads that have not armed counting are not
// added.
thread_local bool armed = false;

void* allocate (std::size_t size)
{
    if (armed)
        allocationsWhileArmed.fetch_add (1, std::memory_order_relaxed);
    // Asking for at least one byte keeps a zero-size new from getting a null result, so null here
    // always means failure and becomes bad_alloc.
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    if (armed)
        allocationsWhileArmed.fetch_add (1, std::memory_order_relaxed);
    const auto a = static_cast<std::size_t> (alignment);
    // The size is rounded up to a multiple of the alignment, for example 20 bytes at alignment 16
    // become (20 + 15) / 16 * 16 = 32.
    if (void* p = std::aligned_alloc (a, (size + a - 1) / a * a))
        return p;
    throw std::bad_alloc();
}

struct CountAllocations
{
    // The count is reset before arming, so count() reports only what happened inside this object's
    // scope; the destructor ends counting when the scope closes.
    CountAllocations() { allocationsWhileArmed = 0; armed = true; }
    ~CountAllocations() { armed = false; }
    long count() const { return allocationsWhileArmed.load(); }
};
} // namespace

// The test programs are built with hidden visibility; the replacements must
// stay visible to the shared libraries too, or allocations made inside them
// would go uncounted.
#pragma GCC visibility push(default)
void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
// The nothrow forms go through the same counting path and turn bad_alloc into null.
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
// Every form frees with std::free, which releases memory from both malloc and aligned_alloc.
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
#pragma GCC visibility pop

TEST (RealTimeSafety, ProcessBlockNeverAllocates)
{
    ProcessorHarness h;
    h.prepare (48000.0, 512);
    h.switchEverythingOn();
    FakePlayHead head;
    head.setTempo (133.0);
    h.processor->setPlayHead (&head);

    juce::Random random (3);
    long allocations = 0;
    // Cycling through these sizes includes a single-sample block.
    const int blockSizes[] = { 512, 64, 2048, 1 }; // 2048: longer than announced

    for (int block = 0; block < 400; ++block)
    {
        const int n = blockSizes[block % 4];

        // Parameter changes every block, outside the counted call as a host does.
        h.set ("time", 40.0f + random.nextFloat() * 2940.0f);
        // Sync toggles every 50 blocks: block 120 gives 120 / 50 = 2, so 0.
        h.set ("sync", (float) (block / 50 % 2));
        h.set ("tilt", random.nextFloat() * 2.0f - 1.0f);
        h.set ("pre", (float) (block % 2));
        h.set ("up", (float) (block / 7 % 2));
        h.set ("ws", (float) (block / 30 % 2));
        // block % 13 runs from 0 to 12, so pitch steps through -24 to +24 in steps of 4.
        h.set ("pitch", -24.0f + 4.0f * (float) (block % 13));
        // Unreadable state is loaded on blocks 20, 60, 100 and so on.
        if (block % 40 == 20)
            h.processor->setStateInformation ("junk", 4);
        if (block == 200)
        {
            juce::MemoryBlock state;
            h.processor->getStateInformation (state);
            h.processor->setStateInformation (state.getData(), (int) state.getSize());
        }

        if (block % 3 == 0)
            h.noteOn (36 + random.nextInt (60), 0, (juce::uint8) (1 + random.nextInt (127)));
        // The note-off lands on the block's last sample, which is sample 0 when the block is one
        // sample long.
        if (block % 5 == 0)
            h.noteOff (36 + random.nextInt (60), n - 1);
        h.midi.addEvent (juce::MidiMessage::pitchWheel (1, random.nextInt (16384)), 0);
        h.midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, random.nextInt (128)), 0);

        h.buffer.setSize (2, n, false, false, true);
        h.buffer.clear();
        {
            CountAllocations counter;
            // Only processBlock runs while counting is armed.
            h.processor->processBlock (h.buffer, h.midi);
            allocations += counter.count();
        }
        // Without clearing, events would pile up from block to block.
        h.midi.clear();
    }

    EXPECT_EQ (allocations, 0);
    // The play head is declared after the harness and so is destroyed first; detaching it keeps
    // the processor from holding a dangling pointer.
    h.processor->setPlayHead (nullptr);
}

TEST (RealTimeSafety, ValuesFromTheHostsPortsAreAppliedWithoutAllocating)
{
    ProcessorHarness h;
    h.prepare (48000.0, 256);
    HostControlPorts bridge (*h.processor, h.processor->rawParamValues, 48000.0);
    std::array<float, numParams> ports {};
    for (int row = 0; row < numParams; ++row)
    {
        // Each port starts at its parameter's default before it is connected to its row.
        ports[static_cast<size_t> (row)] = static_cast<float> (paramInfos[row].defaultValue);
        bridge.connect (row, &ports[static_cast<size_t> (row)]);
    }

    // Every port moves every block, with the mod wheel answering on the
    // audio thread; the message thread takes the values between blocks.
    juce::Random random (5);
    long allocations = 0;
    for (int block = 0; block < 200; ++block)
    {
        for (int row = 0; row < numParams; ++row)
        {
            const auto& info = paramInfos[row];
            // Each value is drawn uniformly between the parameter's minimum and maximum.
            ports[static_cast<size_t> (row)] = static_cast<float> (info.minValue + random.nextDouble() * (info.maxValue - info.minValue));
        }
        h.midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, random.nextInt (128)), 0);

        h.buffer.clear();
        {
            CountAllocations counter;
            // Applying port values is counted together with processing, since both run on the
            // audio thread.
            bridge.applyHostChanges (256);
            h.processor->processBlock (h.buffer, h.midi);
            allocations += counter.count();
        }
        h.midi.clear();
        // Taken outside the counted scope, as the message thread does between blocks.
        bridge.takeHostValues();
    }

    EXPECT_EQ (allocations, 0);
}

TEST (RealTimeSafety, CounterSeesAllocations)
{
    CountAllocations counter;
    // Through a volatile pointer, so the compiler may not drop the pair.
    int* volatile p = new int (3);
    delete p;
    // The new counts once; delete adds nothing.
    EXPECT_EQ (counter.count(), 1);
}

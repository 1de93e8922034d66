#pragma once

#include <JuceHeader.h>

#include <cstdint>

// The sequence of juce::Random::nextFloat, worked out inline from the
// generator's seed: the same 48-bit linear congruential step and the same
// conversion, so a voice's noise stays the same numbers while no call into
// the generator sits in its per-sample work. The seed is taken from the
// generator before and given back after (getSeed, setSeed).
namespace NoiseSequence
{
    constexpr std::uint64_t multiplier = 0x5deece66dull;
    constexpr std::uint64_t increment = 11;
    constexpr std::uint64_t seedMask = 0xffffffffffffull;

    inline float next (juce::int64& seed) noexcept
    {
        const auto s = ((static_cast<std::uint64_t> (seed) * multiplier) + increment) & seedMask;
        seed = static_cast<juce::int64> (s);
        const auto bits = static_cast<std::uint32_t> (s >> 16);
        const float result = static_cast<float> (bits) / (static_cast<float> (0xffffffffu) + 1.0f);
        return result == 1.0f ? 1.0f - std::numeric_limits<float>::epsilon() : result;
    }
}

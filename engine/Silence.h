#pragma once

#include <cstdint>
#include <cmath>
#include <cstring>

// Checks for stretches of exact silence, the cheap ground on which idle
// stages can skip work that would give the same zeros.

// Every sample is +0 or -0.
inline bool isSilent (const float* samples, int numSamples) noexcept
{
    std::uint32_t bits = 0;
    for (int i = 0; i < numSamples; ++i)
    {
        std::uint32_t b;
        std::memcpy (&b, samples + i, sizeof b);
        bits |= b << 1; // all but the sign
    }
    return bits == 0;
}

// Every sample is +0 (all bits clear).
inline bool isPositiveZero (const float* samples, int numSamples) noexcept
{
    std::uint32_t bits = 0;
    for (int i = 0; i < numSamples; ++i)
    {
        std::uint32_t b;
        std::memcpy (&b, samples + i, sizeof b);
        bits |= b;
    }
    return bits == 0;
}

template <typename T>
bool isPositiveZero (T x) noexcept
{
    return x == T (0) && ! std::signbit (x);
}

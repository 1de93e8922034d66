#pragma once

#include <cstdint>

// In-place radix-2 complex FFT of 2048 interleaved (re, im) float pairs, as the
// octaver's phase vocoder needs it: bit-reversal permutation, then eleven
// butterfly passes whose twiddle factor advances by a single-precision complex
// rotation after each butterfly group. sign -1 is the forward transform, +1
// the inverse; neither scales.
//
// The permutation and each pass's sequence of twiddle factors are worked out
// once and kept in tables. They are produced by the very operations the
// running recurrence would perform, and every butterfly does the plain
// routine's operations whatever the vector width (SSE2, or AVX where the
// processor has it), so the results are bit-identical to computing them one
// by one on the fly.
namespace Fft2048
{
    constexpr int size = 2048;

    void transform (float* data, int sign) noexcept;

    // The same transform for data whose complex values already stand in
    // bit-reversed order: value k at position bitReversal()[k]. A caller that
    // writes its input that way saves the permutation.
    void transformBitReversed (float* data, int sign) noexcept;

    // The same transform for data in bit-reversed order that has already
    // been through the first pass, whose butterflies pair places 2m and
    // 2m + 1 with the twiddle (1, +0). A caller whose input is simple there
    // (real values, or every odd place empty) can do that pass by hand.
    void transformFromSecondPass (float* data, int sign) noexcept;

    // The first pass's butterfly on the pair of complex values at pair[0..3].
    void firstPassButterfly (float* pair) noexcept;

    // The 11-bit reversal of every index 0..2047. Indices below 1024 go to
    // even positions, those from 1024 on to odd ones.
    const std::uint16_t* bitReversal() noexcept;
}

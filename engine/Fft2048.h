#pragma once

// In-place radix-2 complex FFT of 2048 interleaved (re, im) float pairs, as the
// octaver's phase vocoder needs it: bit-reversal permutation, then eleven
// butterfly passes whose twiddle factor advances by a single-precision complex
// rotation after each butterfly group. sign -1 is the forward transform, +1
// the inverse; neither scales.
//
// The permutation and each pass's sequence of twiddle factors are worked out
// once and kept in tables. They are produced by the very operations the
// running recurrence would perform, so the results are bit-identical to
// computing them on the fly.
namespace Fft2048
{
    constexpr int size = 2048;

    void transform (float* data, int sign) noexcept;
}

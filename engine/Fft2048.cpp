/*
 * Implements the 2048-point transform with tables built once at static initialisation: the
 * bit-reversal map and one twiddle table per direction. These feed a permutation step and a pass
 * routine. The pass routine is fixed once. It is an AVX version where the processor reports AVX,
 * otherwise the SSE2 one, or a scalar loop when SSE2 is not targeted. Every entry point ends in
 * that routine, given the forward table for a negative sign and the inverse table otherwise, so
 * calls need no setup and share only read-only state.
 */
#include "Fft2048.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
 // _M_X64 covers MSVC's x64 builds.
 #define VELMORA_FFT_SSE2 1
#endif

// AVX passes are built beside the SSE2 ones and chosen when the plug-in
// loads, where the processor has AVX.
#if VELMORA_FFT_SSE2 && defined(__GNUC__) && defined(__x86_64__) && ! defined(__SANITIZE_THREAD__) && ! defined(__SANITIZE_ADDRESS__)
 #include <immintrin.h>
 #define VELMORA_FFT_AVX 1
#endif

namespace
{
    // 2048 complex values of two floats each, so 4096 floats, which is also the span of the last
    // pass.
    constexpr int numFloats = 2 * Fft2048::size;
    constexpr int numPasses = 11; // log2 (2048)
    // Each pass of span s (4, 8, ..., 4096 floats) has s / 4 twiddles, each
    // stored twice (for the real and imaginary lane): s / 2 floats per pass.
    constexpr int numTwiddleFloats = numFloats - 2;

    // A pass with half h floats starts at table offset h - 2, the sum of all earlier halves (2 + 4
    // + ...). passesAvx addresses its passes by that offset.
    struct Twiddles
    {
        // Pass after pass, each factor duplicated: re0 re0 re1 re1 ...
        alignas (32) std::array<float, numTwiddleFloats> re {};
        alignas (32) std::array<float, numTwiddleFloats> im {};

        // The running recurrence of the plain routine, in single precision;
        // the table holds exactly the values it passes through.
        explicit Twiddles (int sign) noexcept
        {
            size_t index = 0;
            for (int pass = 0, span = 2; pass < numPasses; ++pass)
            {
                // span runs 4, 8, ..., 4096 floats, and half is the distance in floats between a
                // butterfly's two inputs.
                span <<= 1;
                const int half = span >> 1;
                // The step angle is pi over the number of complex values in half, rounded to float
                // before cos and sin are taken in double. For span 8, half 4 gives pi/2, so wr is
                // a tiny nonzero value and wi rounds to sign * 1.
                const auto arg = static_cast<float> (M_PI / static_cast<double> (half >> 1));
                const auto wr = static_cast<float> (std::cos (static_cast<double> (arg)));
                const auto wi = static_cast<float> (sign * std::sin (static_cast<double> (arg)));
                float ur = 1.0f;
                float ui = 0.0f;
                // Each factor is stored before it is advanced, so every pass begins with (1, +0)
                // and the last rotation's result is never stored. Writing it twice lets a vector
                // load its (re, im) lane pair with the same factor.
                for (int j = 0; j < half; j += 2)
                {
                    re[index] = re[index + 1] = ur;
                    im[index] = im[index + 1] = ui;
                    index += 2;
                    // tr holds the new real part so that the imaginary update still reads the old
                    // ur.
                    const float tr = ur * wr - ui * wi;
                    ui = ur * wi + ui * wr;
                    ur = tr;
                }
            }
        }
    };

    struct BitReversal
    {
        std::array<std::uint16_t, Fft2048::size> of {};

        BitReversal() noexcept
        {
            for (int i = 0; i < Fft2048::size; ++i)
            {
                int j = 0;
                // Eleven bits, 1 to 1024, are shifted in from the low end, so i = 1 maps to 1024
                // and i = 3 to 1536.
                for (int bit = 1; bit < Fft2048::size; bit <<= 1)
                    j = (j << 1) | ((i & bit) != 0 ? 1 : 0);
                of[static_cast<size_t> (i)] = static_cast<std::uint16_t> (j);
            }
        }
    };

    // Namespace-scope constants, filled by their constructors at static initialisation and only
    // read afterwards.
    const BitReversal bitReversalTable;
    const Twiddles forwardTwiddles (-1);
    const Twiddles inverseTwiddles (1);

    void permute (float* data) noexcept
    {
        for (int i = 0; i < Fft2048::size; ++i)
        {
            const int j = bitReversalTable.of[static_cast<size_t> (i)];
            // Swapping only when i < j moves each pair once, and an index that reverses to itself
            // stays put.
            if (i < j)
            {
                // Each complex value moves as one 8-byte block, so its re and im travel together.
                std::uint64_t a, b;
                std::memcpy (&a, data + 2 * i, sizeof (a));
                std::memcpy (&b, data + 2 * j, sizeof (b));
                std::memcpy (data + 2 * i, &b, sizeof (b));
                std::memcpy (data + 2 * j, &a, sizeof (a));
            }
        }
    }

#if VELMORA_FFT_SSE2
    // Butterflies on two neighbouring complex values at once. Each lane does
    // the scalar routine's operations (a - b computed as a + (-b), which IEEE
    // arithmetic defines to be the same), so results are bit-identical.
    inline void butterflies (__m128& top, __m128& bottom, __m128 ur, __m128 ui) noexcept
    {
        // Sign bit in lanes 0 and 2, the real lanes, since _mm_set_epi32 lists its lanes from
        // highest to lowest.
        const __m128 negateReal = _mm_castsi128_ps (_mm_set_epi32 (0, static_cast<int> (0x80000000u), 0, static_cast<int> (0x80000000u)));
        const __m128 swapped = _mm_shuffle_ps (bottom, bottom, _MM_SHUFFLE (2, 3, 0, 1)); // im re im re
        const __m128 straight = _mm_mul_ps (bottom, ur); // re*ur, im*ur
        const __m128 crossed = _mm_xor_ps (_mm_mul_ps (swapped, ui), negateReal); // -(im*ui), re*ui
        // Per complex value, t = (re*ur - im*ui, im*ur + re*ui), the scalar routine's tr and ti.
        const __m128 t = _mm_add_ps (straight, crossed);
        bottom = _mm_sub_ps (top, t);
        top = _mm_add_ps (top, t);
    }

    void passesSse2 (float* data, const Twiddles& tw, bool fromSecondPass) noexcept
    {
        // Span 4: one twiddle, butterflies between neighbouring pairs; two
        // butterflies per step after regrouping the lanes.
        if (! fromSecondPass)
        {
            const __m128 ur = _mm_set1_ps (tw.re[0]);
            const __m128 ui = _mm_set1_ps (tw.im[0]);
            for (int i = 0; i < numFloats; i += 8)
            {
                const __m128 v0 = _mm_loadu_ps (data + i);
                const __m128 v1 = _mm_loadu_ps (data + i + 4);
                // Tops gather complex values 0 and 2 of the four and bottoms 1 and 3. The stores
                // undo this regrouping.
                __m128 top = _mm_shuffle_ps (v0, v1, _MM_SHUFFLE (1, 0, 1, 0));
                __m128 bottom = _mm_shuffle_ps (v0, v1, _MM_SHUFFLE (3, 2, 3, 2));
                butterflies (top, bottom, ur, ui);
                _mm_storeu_ps (data + i, _mm_shuffle_ps (top, bottom, _MM_SHUFFLE (1, 0, 1, 0)));
                _mm_storeu_ps (data + i + 4, _mm_shuffle_ps (top, bottom, _MM_SHUFFLE (3, 2, 3, 2)));
            }
        }

        // Skips the first pass's two floats; each later pass's factors follow, reached by adding
        // half after the pass.
        const float* re = tw.re.data() + 2;
        const float* im = tw.im.data() + 2;
        for (int span = 8; span <= numFloats; span <<= 1)
        {
            const int half = span >> 1;
            for (int i = 0; i < numFloats; i += span)
            {
                // Two complex values per step. The duplicated table gives exactly the four floats
                // a register needs, without shuffling.
                for (int j = 0; j < half; j += 4)
                {
                    float* p1 = data + i + j;
                    float* p2 = p1 + half;
                    __m128 top = _mm_loadu_ps (p1);
                    __m128 bottom = _mm_loadu_ps (p2);
                    butterflies (top, bottom, _mm_loadu_ps (re + j), _mm_loadu_ps (im + j));
                    _mm_storeu_ps (p1, top);
                    _mm_storeu_ps (p2, bottom);
                }
            }
            re += half;
            im += half;
        }
    }
#else
    // Plain scalar butterflies. The factor loop is outermost and reads every second float, since
    // each factor is stored twice. Each factor then serves every group of the pass.
    void passesSse2 (float* data, const Twiddles& tw, bool fromSecondPass) noexcept
    {
        const float* re = tw.re.data() + (fromSecondPass ? 2 : 0);
        const float* im = tw.im.data() + (fromSecondPass ? 2 : 0);
        for (int span = fromSecondPass ? 8 : 4; span <= numFloats; span <<= 1)
        {
            const int half = span >> 1;
            for (int j = 0; j < half; j += 2)
            {
                const float ur = re[j];
                const float ui = im[j];
                for (int i = j; i < numFloats; i += span)
                {
                    float* p1 = data + i;
                    float* p2 = p1 + half;
                    const float tr = p2[0] * ur - p2[1] * ui;
                    const float ti = p2[0] * ui + p2[1] * ur;
                    p2[0] = p1[0] - tr;
                    p2[1] = p1[1] - ti;
                    p1[0] += tr;
                    p1[1] += ti;
                }
            }
            re += half;
            im += half;
        }
    }
#endif

#if VELMORA_FFT_AVX
    // The same butterflies on four complex values at once.
    __attribute__ ((target ("avx"), always_inline)) inline void butterflies (__m256& top, __m256& bottom, __m256 ur, __m256 ui) noexcept
    {
        // Each 64-bit lane holds 0x80000000 in its low half, which puts the sign bit on real lanes
        // 0, 2, 4 and 6.
        const __m256 negateReal = _mm256_castsi256_ps (_mm256_set1_epi64x (static_cast<long long> (0x80000000u)));
        // Swaps re and im within each pair, in both 128-bit halves.
        const __m256 swapped = _mm256_permute_ps (bottom, _MM_SHUFFLE (2, 3, 0, 1));
        const __m256 straight = _mm256_mul_ps (bottom, ur);
        const __m256 crossed = _mm256_xor_ps (_mm256_mul_ps (swapped, ui), negateReal);
        const __m256 t = _mm256_add_ps (straight, crossed);
        bottom = _mm256_sub_ps (top, t);
        top = _mm256_add_ps (top, t);
    }

    // With fromSecondPass set, only the span-4 shuffle is skipped; span 8 still runs in the first
    // block.
    __attribute__ ((target ("avx"))) void passesAvx (float* data, const Twiddles& tw, bool fromSecondPass) noexcept
    {
        // Spans 4 and 8 on eight complex values at a time, in registers.
        // Span 4 pairs neighbours: tops (0 4 2 6), bottoms (1 5 3 7). Span 8
        // pairs neighbouring pairs: tops (0 1 4 5), bottoms (2 3 6 7).
        {
            const __m256 ur4 = _mm256_set1_ps (tw.re[0]);
            const __m256 ui4 = _mm256_set1_ps (tw.im[0]);
            const float* re = tw.re.data() + 2;
            const float* im = tw.im.data() + 2;
            // Span 8's two factors, duplicated, fill four floats. They repeat in both halves
            // because each half holds complex values that take factor 0 then factor 1.
            const __m256 ur8 = _mm256_setr_ps (re[0], re[1], re[2], re[3], re[0], re[1], re[2], re[3]);
            const __m256 ui8 = _mm256_setr_ps (im[0], im[1], im[2], im[3], im[0], im[1], im[2], im[3]);
            for (int i = 0; i < numFloats; i += 16)
            {
                __m256 w0 = _mm256_loadu_ps (data + i);
                __m256 w1 = _mm256_loadu_ps (data + i + 8);
                if (! fromSecondPass)
                {
                    __m256 top = _mm256_shuffle_ps (w0, w1, _MM_SHUFFLE (1, 0, 1, 0));
                    __m256 bottom = _mm256_shuffle_ps (w0, w1, _MM_SHUFFLE (3, 2, 3, 2));
                    butterflies (top, bottom, ur4, ui4);
                    w0 = _mm256_shuffle_ps (top, bottom, _MM_SHUFFLE (1, 0, 1, 0));
                    w1 = _mm256_shuffle_ps (top, bottom, _MM_SHUFFLE (3, 2, 3, 2));
                }

                // 0x20 joins the low halves of w0 and w1, values 0 1 4 5, and 0x31 the high
                // halves, values 2 3 6 7. The same selectors applied to top and bottom restore the
                // order 0 to 7.
                __m256 top = _mm256_permute2f128_ps (w0, w1, 0x20);
                __m256 bottom = _mm256_permute2f128_ps (w0, w1, 0x31);
                butterflies (top, bottom, ur8, ui8);
                _mm256_storeu_ps (data + i, _mm256_permute2f128_ps (top, bottom, 0x20));
                _mm256_storeu_ps (data + i + 8, _mm256_permute2f128_ps (top, bottom, 0x31));
            }
        }

        // Then two spans at a time: quarters a, b, c, d of a group of the
        // larger span; the smaller span pairs (a, b) and (c, d), the larger
        // (a, c) and (b, d). Each butterfly still sees exactly the values it
        // would see pass after pass.
        int half = 8; // floats
        // half takes 8, 32, 128 and 512 floats, covering spans 16 and 32, 64 and 128, 256 and 512,
        // and 1024 and 2048. At 2048 the test fails, leaving only span 4096.
        for (; 2 * half <= numFloats / 2; half *= 4)
        {
            // re1 and im1 point at the smaller span's factors (offset half - 2), re2 and im2 at
            // the larger span's (offset 2 * half - 2).
            const float* re1 = tw.re.data() + half - 2;
            const float* im1 = tw.im.data() + half - 2;
            const float* re2 = tw.re.data() + 2 * half - 2;
            const float* im2 = tw.im.data() + 2 * half - 2;
            for (int i = 0; i < numFloats; i += 4 * half)
            {
                // Four complex values per step; since half is a multiple of 8 floats, no load
                // crosses a quarter.
                for (int j = 0; j < half; j += 8)
                {
                    float* a = data + i + j;
                    __m256 va = _mm256_loadu_ps (a);
                    __m256 vb = _mm256_loadu_ps (a + half);
                    __m256 vc = _mm256_loadu_ps (a + 2 * half);
                    __m256 vd = _mm256_loadu_ps (a + 3 * half);
                    const __m256 ur1 = _mm256_loadu_ps (re1 + j);
                    const __m256 ui1 = _mm256_loadu_ps (im1 + j);
                    butterflies (va, vb, ur1, ui1);
                    butterflies (vc, vd, ur1, ui1);
                    // The larger span's factor index runs across its first two quarters, so a and
                    // c use the factors at j and b and d those at j + half.
                    butterflies (va, vc, _mm256_loadu_ps (re2 + j), _mm256_loadu_ps (im2 + j));
                    butterflies (vb, vd, _mm256_loadu_ps (re2 + j + half), _mm256_loadu_ps (im2 + j + half));
                    _mm256_storeu_ps (a, va);
                    _mm256_storeu_ps (a + half, vb);
                    _mm256_storeu_ps (a + 2 * half, vc);
                    _mm256_storeu_ps (a + 3 * half, vd);
                }
            }
        }

        // The last span on its own.
        for (; half < numFloats; half *= 2)
        {
            const float* re = tw.re.data() + half - 2;
            const float* im = tw.im.data() + half - 2;
            for (int i = 0; i < numFloats; i += 2 * half)
            {
                for (int j = 0; j < half; j += 8)
                {
                    float* p1 = data + i + j;
                    float* p2 = p1 + half;
                    __m256 top = _mm256_loadu_ps (p1);
                    __m256 bottom = _mm256_loadu_ps (p2);
                    butterflies (top, bottom, _mm256_loadu_ps (re + j), _mm256_loadu_ps (im + j));
                    _mm256_storeu_ps (p1, top);
                    _mm256_storeu_ps (p2, bottom);
                }
            }
        }
    }

    using Passes = void (*) (float*, const Twiddles&, bool) noexcept;

    // Runs during static initialisation, so it sets up the CPU feature data itself before querying
    // it.
    Passes choosePasses() noexcept
    {
        __builtin_cpu_init();
        return __builtin_cpu_supports ("avx") ? passesAvx : passesSse2;
    }

    // Every transform calls through this pointer, which stays fixed for the life of the process.
    const Passes passes = choosePasses();
#else
    void passes (float* data, const Twiddles& tw, bool fromSecondPass) noexcept
    {
        passesSse2 (data, tw, fromSecondPass);
    }
#endif
}

void Fft2048::transform (float* data, int sign) noexcept
{
    // Puts value k at position bitReversal()[k], so the passes can work in place.
    permute (data);
    transformBitReversed (data, sign);
}

void Fft2048::transformBitReversed (float* data, int sign) noexcept
{
    // A negative sign selects the forward table, and zero or any positive sign the inverse one.
    passes (data, sign < 0 ? forwardTwiddles : inverseTwiddles, false);
}

void Fft2048::transformFromSecondPass (float* data, int sign) noexcept
{
    passes (data, sign < 0 ? forwardTwiddles : inverseTwiddles, true);
}

void Fft2048::firstPassButterfly (float* pair) noexcept
{
    // The first pass's twiddle is (1, +0) in both directions; the plain
    // routine's operations, in its order.
    const float ur = forwardTwiddles.re[0];
    const float ui = forwardTwiddles.im[0];
    // For finite inputs with ui = +0 this gives (p0 + p1, p0 - p1) up to the sign of zeros. The
    // products are kept so that zeros and non-finite values come out exactly as they do in the
    // passes.
    const float tr = pair[2] * ur + -(pair[3] * ui);
    const float ti = pair[3] * ur + pair[2] * ui;
    pair[2] = pair[0] - tr;
    pair[3] = pair[1] - ti;
    pair[0] = pair[0] + tr;
    pair[1] = pair[1] + ti;
}

const std::uint16_t* Fft2048::bitReversal() noexcept
{
    // Points into the static table, which lasts for the life of the program.
    return bitReversalTable.of.data();
}

#include "Fft2048.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
 #define VELMORA_FFT_SSE2 1
#endif

namespace
{
    constexpr int numFloats = 2 * Fft2048::size;
    constexpr int numPasses = 11; // log2 (2048)
    constexpr int numSwaps = (Fft2048::size - 32) / 2; // pairs whose 11-bit index is no palindrome
    // Each pass of span s (4, 8, ..., 4096 floats) has s / 4 twiddles, each
    // stored twice (for the real and imaginary lane): s / 2 floats per pass.
    constexpr int numTwiddleFloats = numFloats - 2;

    struct Twiddles
    {
        // Pass after pass, each factor duplicated: re0 re0 re1 re1 ...
        alignas (16) std::array<float, numTwiddleFloats> re {};
        alignas (16) std::array<float, numTwiddleFloats> im {};

        // The running recurrence of the plain routine, in single precision;
        // the table holds exactly the values it passes through.
        explicit Twiddles (int sign) noexcept
        {
            size_t index = 0;
            for (int pass = 0, span = 2; pass < numPasses; ++pass)
            {
                span <<= 1;
                const int half = span >> 1;
                const auto arg = static_cast<float> (M_PI / static_cast<double> (half >> 1));
                const auto wr = static_cast<float> (std::cos (static_cast<double> (arg)));
                const auto wi = static_cast<float> (sign * std::sin (static_cast<double> (arg)));
                float ur = 1.0f;
                float ui = 0.0f;
                for (int j = 0; j < half; j += 2)
                {
                    re[index] = re[index + 1] = ur;
                    im[index] = im[index + 1] = ui;
                    index += 2;
                    const float tr = ur * wr - ui * wi;
                    ui = ur * wi + ui * wr;
                    ur = tr;
                }
            }
        }
    };

    struct BitReversal
    {
        // Float offsets of the complex pairs the permutation exchanges.
        std::array<std::pair<std::uint16_t, std::uint16_t>, numSwaps> swaps {};

        BitReversal() noexcept
        {
            int count = 0;
            for (int i = 2; i < numFloats - 2; i += 2)
            {
                int j = 0;
                for (int bit = 2; bit < numFloats; bit <<= 1)
                {
                    if ((i & bit) != 0)
                        ++j;
                    j <<= 1;
                }
                if (i < j && count < numSwaps)
                    swaps[static_cast<size_t> (count++)] = { static_cast<std::uint16_t> (i), static_cast<std::uint16_t> (j) };
            }
        }
    };

    const BitReversal bitReversal;
    const Twiddles forwardTwiddles (-1);
    const Twiddles inverseTwiddles (1);

    void permute (float* data) noexcept
    {
        for (const auto& [a, b] : bitReversal.swaps)
        {
            std::uint64_t pa, pb;
            std::memcpy (&pa, data + a, sizeof (pa));
            std::memcpy (&pb, data + b, sizeof (pb));
            std::memcpy (data + a, &pb, sizeof (pb));
            std::memcpy (data + b, &pa, sizeof (pa));
        }
    }

#if VELMORA_FFT_SSE2
    // Butterflies on two neighbouring complex values at once. Each lane does
    // the scalar routine's operations (a - b computed as a + (-b), which IEEE
    // arithmetic defines to be the same), so results are bit-identical.
    inline void butterflies (__m128& top, __m128& bottom, __m128 ur, __m128 ui) noexcept
    {
        const __m128 negateReal = _mm_castsi128_ps (_mm_set_epi32 (0, static_cast<int> (0x80000000u), 0, static_cast<int> (0x80000000u)));
        const __m128 swapped = _mm_shuffle_ps (bottom, bottom, _MM_SHUFFLE (2, 3, 0, 1)); // im re im re
        const __m128 straight = _mm_mul_ps (bottom, ur); // re*ur, im*ur
        const __m128 crossed = _mm_xor_ps (_mm_mul_ps (swapped, ui), negateReal); // -(im*ui), re*ui
        const __m128 t = _mm_add_ps (straight, crossed);
        bottom = _mm_sub_ps (top, t);
        top = _mm_add_ps (top, t);
    }

    void passes (float* data, const Twiddles& tw) noexcept
    {
        // Span 4: one twiddle, butterflies between neighbouring pairs; two
        // butterflies per step after regrouping the lanes.
        {
            const __m128 ur = _mm_set1_ps (tw.re[0]);
            const __m128 ui = _mm_set1_ps (tw.im[0]);
            for (int i = 0; i < numFloats; i += 8)
            {
                const __m128 v0 = _mm_loadu_ps (data + i);
                const __m128 v1 = _mm_loadu_ps (data + i + 4);
                __m128 top = _mm_shuffle_ps (v0, v1, _MM_SHUFFLE (1, 0, 1, 0));
                __m128 bottom = _mm_shuffle_ps (v0, v1, _MM_SHUFFLE (3, 2, 3, 2));
                butterflies (top, bottom, ur, ui);
                _mm_storeu_ps (data + i, _mm_shuffle_ps (top, bottom, _MM_SHUFFLE (1, 0, 1, 0)));
                _mm_storeu_ps (data + i + 4, _mm_shuffle_ps (top, bottom, _MM_SHUFFLE (3, 2, 3, 2)));
            }
        }

        const float* re = tw.re.data() + 2;
        const float* im = tw.im.data() + 2;
        for (int span = 8; span <= numFloats; span <<= 1)
        {
            const int half = span >> 1;
            for (int i = 0; i < numFloats; i += span)
            {
                for (int j = 0; j < half; j += 4)
                {
                    float* p1 = data + i + j;
                    float* p2 = p1 + half;
                    __m128 top = _mm_loadu_ps (p1);
                    __m128 bottom = _mm_loadu_ps (p2);
                    butterflies (top, bottom, _mm_load_ps (re + j), _mm_load_ps (im + j));
                    _mm_storeu_ps (p1, top);
                    _mm_storeu_ps (p2, bottom);
                }
            }
            re += half;
            im += half;
        }
    }
#else
    void passes (float* data, const Twiddles& tw) noexcept
    {
        const float* re = tw.re.data();
        const float* im = tw.im.data();
        for (int span = 4; span <= numFloats; span <<= 1)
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
}

void Fft2048::transform (float* data, int sign) noexcept
{
    permute (data);
    passes (data, sign < 0 ? forwardTwiddles : inverseTwiddles);
}

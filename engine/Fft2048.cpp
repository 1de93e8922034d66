#include "Fft2048.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <utility>

namespace
{
    constexpr int numPasses = 11; // log2 (2048)
    constexpr int numTwiddles = Fft2048::size - 1; // 1 + 2 + 4 + ... + 1024
    constexpr int numSwaps = (Fft2048::size - 32) / 2; // pairs whose 11-bit index is no palindrome

    struct Tables
    {
        // Float offsets of the complex pairs exchanged by the bit reversal.
        std::array<std::pair<std::uint16_t, std::uint16_t>, numSwaps> swaps {};
        // Forward twiddles, pass after pass; pass p holds 2^p of them starting
        // at 2^p - 1. The inverse transform's are their exact conjugates.
        std::array<float, numTwiddles> twiddleRe {};
        std::array<float, numTwiddles> twiddleIm {};

        Tables() noexcept
        {
            constexpr int n2 = 2 * Fft2048::size;
            int count = 0;
            for (int i = 2; i < n2 - 2; i += 2)
            {
                int j = 0;
                for (int bit = 2; bit < n2; bit <<= 1)
                {
                    if ((i & bit) != 0)
                        ++j;
                    j <<= 1;
                }
                if (i < j && count < numSwaps)
                    swaps[static_cast<size_t> (count++)] = { static_cast<std::uint16_t> (i), static_cast<std::uint16_t> (j) };
            }

            int index = 0;
            for (int pass = 0, span = 2; pass < numPasses; ++pass)
            {
                span <<= 1;
                const int half = span >> 1;
                const auto arg = static_cast<float> (M_PI / static_cast<double> (half >> 1));
                const auto wr = static_cast<float> (std::cos (static_cast<double> (arg)));
                const auto wi = static_cast<float> (-1.0 * std::sin (static_cast<double> (arg)));
                float ur = 1.0f;
                float ui = 0.0f;
                for (int j = 0; j < half; j += 2)
                {
                    twiddleRe[static_cast<size_t> (index)] = ur;
                    twiddleIm[static_cast<size_t> (index)] = ui;
                    ++index;
                    const float tr = ur * wr - ui * wi;
                    ui = ur * wi + ui * wr;
                    ur = tr;
                }
            }
        }
    };

    const Tables tables;
}

void Fft2048::transform (float* data, int sign) noexcept
{
    for (const auto& [a, b] : tables.swaps)
    {
        std::swap (data[a], data[b]);
        std::swap (data[a + 1], data[b + 1]);
    }

    constexpr int n2 = 2 * size;
    const float imSign = sign < 0 ? 1.0f : -1.0f;
    const float* twRe = tables.twiddleRe.data();
    const float* twIm = tables.twiddleIm.data();

    for (int span = 4; span <= n2; span <<= 1)
    {
        const int half = span >> 1;
        for (int j = 0; j < half; j += 2)
        {
            const float ur = *twRe++;
            const float ui = imSign * *twIm++;
            for (int i = j; i < n2; i += span)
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
    }
}

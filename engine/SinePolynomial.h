#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

// Sine and cosine from a three-part reduction by pi/2 and polynomials on
// [-pi/4, pi/4], within a few units in the last place of a double for
// arguments up to sineLimit. Written once for plain doubles and for the
// vector types of SimdTrig: every step is an operation both understand, in
// the same order, with no fused multiply-add asked for, so every build and
// every lane rounds the same way.
#if defined(__GNUC__)
 #define VELMORA_SINE_INLINE inline __attribute__ ((always_inline))
#else
 #define VELMORA_SINE_INLINE inline
#endif

namespace SinePolynomial
{
    // Beyond this (or not a number) the reduction below is no longer exact:
    // callers leave such arguments to the library.
    constexpr double sineLimit = 1.0e8;

    // Adding and taking away 1.5 x 2^52 rounds a double of smaller size to
    // the nearest integer.
    constexpr double shifter = 6755399441055744.0;

    // x / (pi/2) rounded to the nearest integer.
    template <typename T>
    VELMORA_SINE_INLINE T quarterTurns (const T& x) noexcept
    {
        return (x * 0.6366197723675814 + shifter) - shifter;
    }

    // n mod 4 of an integer n, from n - 4 floor (n / 4); n / 4 - 3/8 is never
    // a tie, so rounding it to the nearest integer floors n / 4.
    template <typename T>
    VELMORA_SINE_INLINE T quadrantOf (const T& n) noexcept
    {
        const T quarter = ((n * 0.25 - 0.375) + shifter) - shifter;
        return n - 4.0 * quarter;
    }

    // x - n pi/2, with pi/2 split so that the first two products are exact.
    template <typename T>
    VELMORA_SINE_INLINE T reduce (const T& x, const T& n) noexcept
    {
        return ((x - n * 1.5707963407039642) - n * -1.3909067675399456e-08) - n * 6.123233995736766e-17;
    }

    // sin (r) and cos (r) for r in [-pi/4, pi/4], rr = r^2.
    template <typename T>
    VELMORA_SINE_INLINE T sineNearZero (const T& r, const T& rr) noexcept
    {
        return r + r * rr * (((((1.58962301576546568060e-10 * rr - 2.50507477628578072866e-8) * rr
                                + 2.75573136213857245213e-6) * rr - 1.98412698295895385996e-4) * rr
                              + 8.33333333332211858878e-3) * rr - 1.66666666666666307295e-1);
    }

    template <typename T>
    VELMORA_SINE_INLINE T cosineNearZero (const T& rr) noexcept
    {
        return (1.0 - 0.5 * rr) + rr * rr * (((((-1.13585365213876817300e-11 * rr + 2.08757008419747316778e-9) * rr
                                                - 2.75573141792967388112e-7) * rr + 2.48015872888517045348e-5) * rr
                                              - 1.38888888888730564116e-3) * rr + 4.16666666666665929218e-2);
    }

    // sin (x) for one double, without a call into the library within the
    // limit (beyond it the library's). No branch depends on the argument's
    // quadrant, which a sweeping argument changes unpredictably.
    VELMORA_SINE_INLINE double sine (double x) noexcept
    {
        if (! (std::abs (x) <= sineLimit))
            return std::sin (x);

        // The shifted sum's low mantissa bits are those of n, in two's
        // complement for a negative n, so they give n mod 4 directly.
        const double shifted = x * 0.6366197723675814 + shifter;
        const double n = shifted - shifter;
        const double r = reduce (x, n);
        const double rr = r * r;

        std::uint64_t quadrant, s, c;
        std::memcpy (&quadrant, &shifted, sizeof (quadrant));
        const double sineOfR = sineNearZero (r, rr);
        const double cosineOfR = cosineNearZero (rr);
        std::memcpy (&s, &sineOfR, sizeof (s));
        std::memcpy (&c, &cosineOfR, sizeof (c));

        // Quadrants 1 and 3 take the cosine; 2 and 3 negate.
        const std::uint64_t takeCosine = 0 - (quadrant & 1);
        const std::uint64_t negate = (quadrant & 2) << 62;
        const std::uint64_t bits = ((s & ~takeCosine) | (c & takeCosine)) ^ negate;

        double result;
        std::memcpy (&result, &bits, sizeof (result));
        return result;
    }

    // sin (x)^2, the same bits as sine (x) squared: only the one polynomial
    // the quadrant needs, as the square has no sign.
    VELMORA_SINE_INLINE double sineSquared (double x) noexcept
    {
        if (! (std::abs (x) <= sineLimit))
            return std::sin (x) * std::sin (x);

        const double shifted = x * 0.6366197723675814 + shifter;
        const double n = shifted - shifter;
        const double r = reduce (x, n);
        const double rr = r * r;

        std::uint64_t quadrant;
        std::memcpy (&quadrant, &shifted, sizeof (quadrant));
        const double v = (quadrant & 1) != 0 ? cosineNearZero (rr) : sineNearZero (r, rr);
        return v * v;
    }
}

#pragma once

// Arctangent, sine and cosine of four doubles at a time, in portable GCC
// vector types: compiled into a function built for AVX they use its 256-bit
// registers, in a baseline build pairs of SSE2 registers.
//
// Accuracy is that of a careful scalar library: the arctangent is within
// about one unit in the last place of a double (a rational approximation on
// [0, 0.66] and a reduction of larger ratios by pi/4), the sine and cosine
// within a few (three-part reduction by pi/2 and polynomials on
// [-pi/4, pi/4]). The octaver needs that much: its phases are accumulated
// frame after frame, where larger errors would add up to audible ones.
//
// No fused multiply-add is asked for, so every build rounds the same way.

#if defined(__GNUC__)
 #define VELMORA_SIMD_TRIG 1

// The vector types below are only ever passed between inlined functions, so
// the calling convention GCC warns about never comes into play.
#pragma GCC diagnostic ignored "-Wpsabi"

#include "SinePolynomial.h"

namespace SimdTrig
{
    typedef double Doubles __attribute__ ((vector_size (32)));
    typedef long long Masks __attribute__ ((vector_size (32))); // all bits set where true

    #define VELMORA_SIMD_INLINE inline __attribute__ ((always_inline))

    VELMORA_SIMD_INLINE Doubles splat (double x) noexcept { return Doubles { x, x, x, x }; }

    VELMORA_SIMD_INLINE Masks bitsOf (const Doubles& x) noexcept { return (Masks) x; }
    VELMORA_SIMD_INLINE Doubles fromBits (const Masks& x) noexcept { return (Doubles) x; }

    constexpr long long signBit = static_cast<long long> (0x8000000000000000ull);

    VELMORA_SIMD_INLINE Doubles select (const Masks& m, const Doubles& a, const Doubles& b) noexcept
    {
        return m ? a : b;
    }

    // All bits set where the sign bit is (-0 included). Compares of doubles
    // rather than 64-bit integer operations, which AVX lacks.
    VELMORA_SIMD_INLINE Masks isNegative (const Doubles& x) noexcept
    {
        return fromBits ((bitsOf (x) & signBit) | bitsOf (splat (1.0))) < 0.0;
    }

    VELMORA_SIMD_INLINE bool anyLane (const Masks& m) noexcept
    {
        const Masks halves = m | __builtin_shufflevector (m, m, 2, 3, 0, 1);
        return (halves[0] | halves[1]) != 0;
    }

    // atan2 (y, x) for every lane, with the library's signs at zeros: the
    // result has the sign of y, and a negative x (-0 included) gives a
    // result beyond pi/2.
    VELMORA_SIMD_INLINE Doubles atan2 (const Doubles& y, const Doubles& x) noexcept
    {
        const Masks ySign = bitsOf (y) & signBit;
        const Masks xNegative = isNegative (x);
        const Doubles ax = fromBits (bitsOf (x) & ~signBit);
        const Doubles ay = fromBits (bitsOf (y) & ~signBit);

        // atan of t = smaller / larger in [0, 1]; 0 / 0 counts as 0. Beyond
        // 0.66, atan (t) = pi/4 + atan ((t - 1) / (t + 1)), that ratio formed
        // from the two magnitudes directly: one rounding, one division.
        const Masks swapped = ay > ax;
        const Doubles smaller = select (swapped, ax, ay);
        const Doubles larger = select (swapped, ay, ax);
        const Masks reduced = smaller > 0.66 * larger;
        const Doubles num = select (reduced, smaller - larger, smaller);
        const Doubles den = select (reduced, smaller + larger, larger);
        const Doubles z = select (larger == 0.0, splat (0.0), num / den);
        const Doubles zz = z * z;
        const Doubles p = (((-8.750608600031904122785e-1 * zz - 1.615753718733365076637e1) * zz
                            - 7.500855792314704667340e1) * zz - 1.228866684490136173410e2) * zz
                          - 6.485021904942025371773e1;
        const Doubles q = ((((zz + 2.485846490142306297962e1) * zz + 1.650270098316988542046e2) * zz
                            + 4.328810604912902668951e2) * zz + 4.853903996359136964868e2) * zz
                          + 1.945506571482613964425e2;
        Doubles a = z * (zz * p / q) + z;
        a = select (reduced, 7.85398163397448309616e-1 + (a + 0.5 * 6.123233995736765886130e-17), a);

        // Into the quadrant: a, pi/2 - a, pi - a or pi/2 + a, each with the
        // low part of the constant added before the rounding of the sum.
        const Masks subtract = swapped ^ xNegative;
        const Doubles signedA = fromBits (bitsOf (a) ^ (subtract & signBit));
        const Doubles baseHigh = select (xNegative & ~swapped, splat (3.141592653589793), select (swapped, splat (1.5707963267948966), splat (0.0)));
        const Doubles baseLow = select (xNegative & ~swapped, splat (1.2246467991473532e-16), select (swapped, splat (6.123233995736766e-17), splat (0.0)));
        const Doubles r = baseHigh + (signedA + baseLow);
        return fromBits (bitsOf (r) | ySign);
    }

    // Lanes whose argument is beyond this (or not a number) are left to the
    // library: the reduction is exact only for fewer than 2^26 quarter turns.
    constexpr double sinCosLimit = SinePolynomial::sineLimit;

    VELMORA_SIMD_INLINE Masks sinCosNeedsLibrary (const Doubles& x) noexcept
    {
        return ! (fromBits (bitsOf (x) & ~signBit) <= sinCosLimit);
    }

    // sin (x) and cos (x) for every lane within the limit.
    VELMORA_SIMD_INLINE void sinCos (const Doubles& x, Doubles& sine, Doubles& cosine) noexcept
    {
        const Doubles n = SinePolynomial::quarterTurns (x);
        const Doubles quadrant = SinePolynomial::quadrantOf (n);
        const Doubles r = SinePolynomial::reduce (x, n);
        const Doubles rr = r * r;
        const Doubles s = SinePolynomial::sineNearZero (r, rr);
        const Doubles c = SinePolynomial::cosineNearZero (rr);

        // Quadrants 1 and 3 swap the two; 1 and 2 negate the cosine, 2 and 3
        // the sine.
        const Masks swap = (quadrant == 1.0) | (quadrant == 3.0);
        const Masks negateSine = (quadrant >= 2.0) & signBit;
        const Masks negateCosine = ((quadrant == 1.0) | (quadrant == 2.0)) & signBit;
        sine = fromBits (bitsOf (select (swap, c, s)) ^ negateSine);
        cosine = fromBits (bitsOf (select (swap, s, c)) ^ negateCosine);
    }

    #undef VELMORA_SIMD_INLINE
}
#endif

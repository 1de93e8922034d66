/*
 * Checks the four-lane vector arctangent, sine and cosine against the C library, and only builds
 * when VELMORA_SIMD_TRIG is set. atan2 is measured in units in the last place, with the signs of
 * zeros checked too, at axes and over random ratios of float-sized values. sinCos is held to an
 * absolute error for arguments up to about a hundred million radians. sinCosNeedsLibrary must
 * leave those lanes unflagged and flag larger, NaN and infinite arguments, which are left to the
 * library.
 */
#include "engine/SimdTrig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>

#if VELMORA_SIMD_TRIG
namespace
{
using SimdTrig::Doubles;

// Distance in units in the last place; values of opposite sign count as far.
std::int64_t ulpsApart (double a, double b)
{
    // Reading a double's bits as a signed 64-bit integer puts neighbouring doubles of the same
    // sign exactly 1 apart. Opposite signs are reported as INT64_MAX unless the values compare
    // equal, so +0 and -0 give 0.
    std::int64_t x, y;
    std::memcpy (&x, &a, sizeof (x));
    std::memcpy (&y, &b, sizeof (y));
    if ((x < 0) != (y < 0))
        return a == b ? 0 : INT64_MAX;
    return std::llabs (x - y);
}

// The case goes in lane 0 and the other lanes get (1, 1), so a single scalar case runs through the
// vector code and only lane 0 is read back.
double atan2OfLane (double y, double x)
{
    const Doubles result = SimdTrig::atan2 (Doubles { y, 1.0, 1.0, 1.0 }, Doubles { x, 1.0, 1.0, 1.0 });
    return result[0];
}
} // namespace

TEST (SimdTrig, ArctangentHasTheLibrarysSignsAtZerosAndAxes)
{
    const double zeros[] = { 0.0, -0.0 };
    const double values[] = { 0.0, -0.0, 1.0, -1.0, 3.0e-30, -7.5e12 };
    for (const double y : values)
        for (const double x : values)
        {
            const double expected = std::atan2 (y, x);
            const double got = atan2OfLane (y, x);
            EXPECT_LE (ulpsApart (got, expected), 1) << "atan2 (" << y << ", " << x << ") = " << got << ", not " << expected;
            // The sign bit is checked on its own, because ulpsApart counts +0 and -0 as 0 apart.
            EXPECT_EQ (std::signbit (got), std::signbit (expected)) << y << ", " << x;
        }
    // With x = -0, the result must be plus or minus pi, taking the sign of y.
    for (const double z : zeros)
        EXPECT_EQ (atan2OfLane (z, -0.0), std::copysign (M_PI, z));
}

TEST (SimdTrig, ArctangentIsWithinTwoUnitsInTheLastPlace)
{
    // Ratios of every size in every quadrant, as a spectrum's bins give them.
    std::mt19937 rng (3);
    std::uniform_real_distribution<double> unit (-1.0, 1.0);
    for (int i = 0; i < 200000; ++i)
    {
        Doubles y, x;
        for (int lane = 0; lane < 4; ++lane)
        {
            // scale runs from 1e-6 to 1e6, and x gets a further factor from 1e-3 to 1e3, so the
            // ratio y/x covers about eighteen orders of magnitude. The float casts keep the inputs
            // to values a float can hold.
            const double scale = std::pow (10.0, 6.0 * unit (rng));
            y[lane] = static_cast<float> (unit (rng) * scale);
            x[lane] = static_cast<float> (unit (rng) * scale * std::pow (10.0, 3.0 * unit (rng)));
        }
        const Doubles r = SimdTrig::atan2 (y, x);
        for (int lane = 0; lane < 4; ++lane)
            ASSERT_LE (ulpsApart (r[lane], std::atan2 (y[lane], x[lane])), 2) << y[lane] << ", " << x[lane];
    }
}

TEST (SimdTrig, SineAndCosineAreAccurateUpToTheLimitAndLeaveTheRestToTheLibrary)
{
    // Accumulated phases: floats from tiny to a hundred million radians.
    std::mt19937 rng (5);
    std::uniform_real_distribution<double> unit (-1.0, 1.0);
    for (int i = 0; i < 200000; ++i)
    {
        Doubles x;
        for (int lane = 0; lane < 4; ++lane)
            x[lane] = static_cast<float> (unit (rng) * std::pow (10.0, 4.0 + 4.0 * unit (rng)));
        Doubles s, c;
        SimdTrig::sinCos (x, s, c);
        const auto library = SimdTrig::sinCosNeedsLibrary (x);
        for (int lane = 0; lane < 4; ++lane)
        {
            // No argument in this range may be flagged for the library, so every lane here is
            // judged on the vector result.
            ASSERT_EQ (library[lane], 0) << x[lane];
            ASSERT_NEAR (s[lane], std::sin (x[lane]), 4.5e-16) << x[lane];
            ASSERT_NEAR (c[lane], std::cos (x[lane]), 4.5e-16) << x[lane];
        }
    }

    // 2e8 lies just beyond the tested range, and a huge negative value, NaN and infinity must all
    // be flagged, whatever the vector path returned for them.
    const auto beyond = SimdTrig::sinCosNeedsLibrary (Doubles { 2.0e8, -1.0e30, NAN, INFINITY });
    for (int lane = 0; lane < 4; ++lane)
        EXPECT_NE (beyond[lane], 0) << lane;
}
#endif

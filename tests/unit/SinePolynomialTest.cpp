#include "engine/SinePolynomial.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

TEST (SinePolynomial, SineIsAsAccurateAsTheLibrarysInEveryQuadrantAndLeavesTheRestToIt)
{
    // The delay's modulations sweep arguments of up to a few thousand
    // radians, of either sign; quarter-turn boundaries are where a wrong
    // quadrant would show.
    std::mt19937 rng (17);
    std::uniform_real_distribution<double> unit (-1.0, 1.0);
    for (int i = 0; i < 200000; ++i)
    {
        const double x = unit (rng) * std::pow (10.0, 5.0 * std::abs (unit (rng)));
        ASSERT_NEAR (SinePolynomial::sine (x), std::sin (x), 4.5e-16) << x;

        // The square takes one polynomial where the sine picks one of two.
        const double s = SinePolynomial::sine (x);
        ASSERT_EQ (SinePolynomial::sineSquared (x), s * s) << x;
    }
    for (int k = -4000; k <= 4000; ++k)
        for (const double offset : { -1e-9, 0.0, 1e-9, 0.7853981633974483, -0.7853981633974483 })
        {
            const double x = k * 1.5707963267948966 + offset;
            ASSERT_NEAR (SinePolynomial::sine (x), std::sin (x), 4.5e-16) << x;
        }

    EXPECT_EQ (SinePolynomial::sine (0.0), 0.0);
    EXPECT_EQ (SinePolynomial::sine (3.0e8), std::sin (3.0e8));
    EXPECT_TRUE (std::isnan (SinePolynomial::sine (NAN)));
    EXPECT_TRUE (std::isnan (SinePolynomial::sine (INFINITY)));
}

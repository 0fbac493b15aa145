/*
 * Checks integer division that rounds down or up, the matching modulo, and rounding to the nearest
 * integer with ties going to the even one. Small arguments are compared with floating-point
 * results, while large ones use values worked out by hand because a double could not hold them
 * exactly. The last test changes the floating-point rounding mode of the thread and must put it
 * back before it ends.
 */
#include "dsp/util/IntegerMath.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

namespace
{
// Plain C++ division truncates towards zero, which differs for mixed signs: -7 / 4 gives -1, while
// the floor is -2 and the ceiling -1.
TEST (IntegerMath, DivisionRoundsTowardsMinusAndPlusInfinity)
{
    // Against the real quotient, over every sign combination and exact multiples.
    for (std::int64_t a = -50; a <= 50; ++a)
        for (std::int64_t b : {-7, -4, -1, 1, 3, 4, 512})
        {
            const double q = (double)a / (double)b;
            EXPECT_EQ (k4748dsp::floorDiv (a, b), (std::int64_t)std::floor (q)) << a << " / " << b;
            EXPECT_EQ (k4748dsp::ceilDiv (a, b), (std::int64_t)std::ceil (q)) << a << " / " << b;
        }

    // 2^60 + 1 does not fit a double, so a version that went through floating point would lose the
    // 1 and return exactly 2^48 in magnitude.
    constexpr std::int64_t big = std::int64_t{1} << 60;
    EXPECT_EQ (k4748dsp::floorDiv (-big - 1, std::int64_t{4096}), -(big >> 12) - 1);
    EXPECT_EQ (k4748dsp::ceilDiv (big + 1, 4096), (big >> 12) + 1);
}

TEST (IntegerMath, FloorModStaysInRangeForNegatives)
{
    // For -1 the result must be 255, where the % operator gives -1. The identity below then reads
    // -1 - 255 = 256 * -1.
    for (std::int64_t a = -1000; a <= 1000; ++a)
    {
        const auto m = k4748dsp::floorMod (a, 256);
        EXPECT_GE (m, 0);
        EXPECT_LT (m, 256);
        EXPECT_EQ (a - m, 256 * k4748dsp::floorDiv (a, 256)) << a;
    }
}

TEST (RoundHalfToEven, TiesNegativesAndLargeValues)
{
    // From 2^52 upwards doubles have no fractional part; just below it they are 0.5 apart, so the
    // last ties are there.
    constexpr double two52 = 4503599627370496.0;
    // 0.49999999999999994 is the largest double below 0.5; adding 0.5 and taking the floor would
    // wrongly give 1. The values around 2147483648 do not fit a 32-bit integer.
    const struct
    {
        double x, expected;
    } cases[] = {
        {0.5, 0.0},
        {1.5, 2.0},
        {2.5, 2.0},
        {3.5, 4.0},
        {-0.5, 0.0},
        {-1.5, -2.0},
        {-2.5, -2.0},
        {-3.5, -4.0},
        {0.49999999999999994, 0.0},
        {2.5000000000000004, 3.0},
        {-0.4, 0.0},
        {-0.6, -1.0},
        {-7.0, -7.0},
        {1234.5, 1234.0},
        {two52 - 0.5, two52},
        {-(two52 - 0.5), -two52},
        {two52 - 1.5, two52 - 2.0},
        {two52 + 1.0, two52 + 1.0},
        {1.0e300, 1.0e300},
        {-1.0e300, -1.0e300},
        {2147483648.5, 2147483648.0},
        {-2147483649.5, -2147483650.0},
    };
    // 0.0 and -0.0 compare equal, so the sign of a zero result is not checked.
    for (const auto& c : cases)
        EXPECT_EQ (k4748dsp::roundHalfToEven (c.x), c.expected) << c.x;

    EXPECT_EQ (k4748dsp::roundHalfToEven (std::numeric_limits<double>::infinity()), std::numeric_limits<double>::infinity());
    EXPECT_EQ (k4748dsp::roundHalfToEven (-std::numeric_limits<double>::infinity()), -std::numeric_limits<double>::infinity());
    EXPECT_TRUE (std::isnan (k4748dsp::roundHalfToEven (std::numeric_limits<double>::quiet_NaN())));
}

TEST (RoundHalfToEven, AgreesWithNearbyIntWhateverTheRoundingMode)
{
    // nearbyint in the default mode is the reference; the helper must not follow the mode.
    std::mt19937_64 random (47);
    std::uniform_real_distribution<double> spread (-1.0e6, 1.0e6);
    std::vector<double> values;
    for (int i = 0; i < 2000; ++i)
    {
        values.push_back (spread (random));
        // Exact ties have to be built, since random values would hardly ever hit one; at this size
        // a half is represented exactly.
        values.push_back (std::floor (spread (random)) + 0.5);
    }

    // Computed before the mode is changed, because nearbyint follows the current mode.
    std::vector<double> reference;
    for (double v : values)
        reference.push_back (std::nearbyint (v));

    const int saved = std::fegetround();
    for (int mode : {FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO})
    {
        std::fesetround (mode);
        // EXPECT rather than ASSERT matters here: an ASSERT would return on failure, skip the
        // restore below and leave later tests in a changed rounding mode.
        for (size_t i = 0; i < values.size(); ++i)
            EXPECT_EQ (k4748dsp::roundHalfToEven (values[i]), reference[i]) << values[i] << " mode " << mode;
    }
    std::fesetround (saved);
}
} // namespace

/*
 * Compares the fast log, exp, tanh and decibel conversions with the standard library. Each
 * function is run over chosen edge values or a dense sweep, with random arguments added for log
 * and exp, and its error is bounded by a few units of rounding. Separate checks cover arguments
 * beyond the normal range, where log and exp must give finite results instead of infinity or zero.
 */
#include "dsp/util/FastMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace
{
// The spacing of doubles just above 1. Multiplied by an expected value it gives a relative bound;
// used alone it is an absolute one.
constexpr double ulp = std::numeric_limits<double>::epsilon();

// Arguments spread over the whole range, with the awkward spots of a range reduction included.
std::vector<double> logArguments()
{
    // The smallest value is the smallest normal double; zero, subnormal and negative arguments are
    // not covered.
    std::vector<double> v = {std::numeric_limits<double>::min(),
                             1.0e-300,
                             1.0e-20,
                             0.5,
                             std::sqrt (0.5),
                             std::nextafter (std::sqrt (0.5), 1.0),
                             0.999999999,
                             1.0,
                             1.000000001,
                             std::sqrt (2.0),
                             std::nextafter (std::sqrt (2.0), 2.0),
                             1.5,
                             2.0,
                             10.0,
                             1.0e15,
                             std::numeric_limits<double>::max()};
    std::mt19937_64 rng (17);
    std::uniform_real_distribution<double> exponent (-300.0, 300.0);

    // Drawing the exponent spreads the arguments evenly over all magnitudes. Drawing the value
    // itself would put nearly all of them close to the upper end.
    for (int i = 0; i < 100000; ++i)
        v.push_back (std::pow (10.0, exponent (rng)));

    // Near 1 the logarithm passes through 0, where a relative error bound is hardest to keep.
    std::uniform_real_distribution<double> nearOne (0.5, 2.0);

    for (int i = 0; i < 100000; ++i)
        v.push_back (nearOne (rng));

    return v;
}
} // namespace

TEST (FastMath, LogMatchesTheLibraryWithinAFewUlp)
{
    for (const double x : logArguments())
    {
        const double expected = std::log (x);
        // The added 1.0e-300 keeps the bound above 0 at x = 1, where the relative part vanishes.
        ASSERT_NEAR (k4748dsp::fastmath::log (x), expected, 4.0 * ulp * std::abs (expected) + 1.0e-300) << x;
    }

    EXPECT_EQ (k4748dsp::fastmath::log (1.0), 0.0);
    EXPECT_NEAR (k4748dsp::fastmath::gainToDb (0.5), 20.0 * std::log10 (0.5), 1.0e-14);
}

TEST (FastMath, LogOfInfinityStaysFinite)
{
    const double y = k4748dsp::fastmath::log (std::numeric_limits<double>::infinity());
    EXPECT_TRUE (std::isfinite (y));
    // The bits of infinity, read as an ordinary number, are exponent 1024 and mantissa 1, which
    // gives 1024 * ln 2, about 709.78.
    EXPECT_NEAR (y, 1024.0 * std::log (2.0), 1.0e-12);
}

TEST (FastMath, ExpMatchesTheLibraryWithinAFewUlp)
{
    // Half of ln 2 on either side of 0 is where the nearest multiple of ln 2 changes. The ends,
    // -708 and 709, keep the result a normal, finite double.
    std::vector<double> v = {-708.0, -700.0, -1.0, -0.5 * std::log (2.0), -1.0e-300, 0.0, 1.0e-10, 0.5 * std::log (2.0), 1.0, 700.0, 709.0};
    std::mt19937_64 rng (23);
    std::uniform_real_distribution<double> wide (-708.0, 709.0);
    std::uniform_real_distribution<double> gains (-20.0, 0.0); // the gains the engine blocks apply

    for (int i = 0; i < 100000; ++i)
    {
        v.push_back (wide (rng));
        v.push_back (gains (rng));
    }

    for (const double x : v)
    {
        const double expected = std::exp (x);
        ASSERT_NEAR (k4748dsp::fastmath::exp (x), expected, 4.0 * ulp * expected) << x;
    }

    EXPECT_EQ (k4748dsp::fastmath::exp (0.0), 1.0);
    EXPECT_NEAR (k4748dsp::fastmath::dbToGain (-6.0), std::pow (10.0, -6.0 / 20.0), 4.0 * ulp);
}

TEST (FastMath, ExpSaturatesOutsideTheNormalRange)
{
    // Arguments are held to -708 to 709, so the smallest result is about 3.3e-308 and never 0.
    EXPECT_EQ (k4748dsp::fastmath::exp (-1.0e6), k4748dsp::fastmath::exp (-708.0));
    EXPECT_EQ (k4748dsp::fastmath::exp (1.0e6), k4748dsp::fastmath::exp (709.0));
    EXPECT_GT (k4748dsp::fastmath::exp (-1.0e6), 0.0);
    EXPECT_TRUE (std::isfinite (k4748dsp::fastmath::exp (std::numeric_limits<double>::infinity())));
    EXPECT_GT (k4748dsp::fastmath::exp (-std::numeric_limits<double>::infinity()), 0.0);
}

// The bound is absolute, so tiny results may have a larger relative error. The sweep takes about
// 54,700 points from 0 upwards and runs well past x = 20, where tanh already rounds to 1.
TEST (FastMath, TanhMatchesTheLibraryToRoundingOfOne)
{
    // The clipper adds tanh to its knee, so an error small against 1 is what counts.
    for (double x = 0.0; x < 40.0; x += 0.000731)
        ASSERT_NEAR (k4748dsp::fastmath::tanhPositive (x), std::tanh (x), 3.0 * ulp) << x;

    EXPECT_EQ (k4748dsp::fastmath::tanhPositive (0.0), 0.0);
    EXPECT_EQ (k4748dsp::fastmath::tanhPositive (std::numeric_limits<double>::infinity()), 1.0);
}

#include "dsp/util/FastMath.h"
#include "dsp/util/SimdLevel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace
{
using k4748dsp::simd::Level;

// Every level this CPU runs, widest first; the limit is lifted again when the test ends.
struct Levels
{
    std::vector<Level> available;
    Levels()
    {
        k4748dsp::simd::limit (Level::avx512);
        for (int l = (int) k4748dsp::simd::level(); l >= 0; --l)
            available.push_back ((Level) l);
    }
    ~Levels() { k4748dsp::simd::limit (Level::avx512); }
};

void expectSameBits (const std::vector<double>& got,
                     const std::vector<double>& expected,
                     const std::vector<double>& in,
                     const char* what,
                     Level level)
{
    for (size_t i = 0; i < got.size(); ++i)
        if (std::memcmp (&got[i], &expected[i], sizeof (double)) != 0)
        {
            ADD_FAILURE() << what << " at level " << (int) level << ", element " << i << " of " << got.size() << ": in " << in[i]
                          << " gives " << got[i] << ", plain form " << expected[i];
            return;
        }
}

// Runs the array form at each level over arrays of every length to 40 (so every vector width
// leaves every remainder) and one long array, comparing each element with the plain scalar form.
template <typename ArrayForm, typename Plain>
void compareLevels (const std::vector<double>& in, ArrayForm arrayForm, Plain plain, const char* what)
{
    std::vector<double> expected (in.size());
    for (size_t i = 0; i < in.size(); ++i)
        expected[i] = plain (in[i]);

    Levels levels;
    ASSERT_FALSE (levels.available.empty());
    for (const Level level : levels.available)
    {
        k4748dsp::simd::limit (level);
        ASSERT_EQ (k4748dsp::simd::level(), level);
        std::vector<double> out (in.size());
        size_t start = 0;
        for (int n = 1; n <= 40 && start + (size_t) n <= in.size(); ++n)
        {
            arrayForm (in.data() + start, out.data() + start, n);
            start += (size_t) n;
        }
        arrayForm (in.data() + start, out.data() + start, (int) (in.size() - start));
        expectSameBits (out, expected, in, what, level);

        // In place, as the callers use it.
        std::vector<double> inPlace (in);
        arrayForm (inPlace.data(), inPlace.data(), (int) inPlace.size());
        expectSameBits (inPlace, expected, in, what, level);
    }
}
} // namespace

// The conversions at every vector width, AVX-512F included, give the bits of the plain scalar form.
TEST (FastMathLevels, GainToDbGivesThePlainBitsAtEveryWidth)
{
    std::vector<double> in = {std::numeric_limits<double>::min(),
                              std::sqrt (0.5),
                              std::sqrt (2.0),
                              std::nextafter (std::sqrt (2.0), 2.0),
                              1.0,
                              std::numeric_limits<double>::max(),
                              std::numeric_limits<double>::infinity()};
    std::mt19937_64 random (23);
    std::uniform_real_distribution<double> exponent (-307.0, 307.0), nearOne (0.5, 2.0);
    for (int i = 0; i < 60000; ++i)
        in.push_back (i % 2 == 0 ? std::pow (10.0, exponent (random)) : nearOne (random));
    compareLevels (
        in, k4748dsp::fastmath::gainToDbArray, [] (double x) { return k4748dsp::fastmath::gainToDb (x); }, "gainToDb");
}

TEST (FastMathLevels, DbToGainGivesThePlainBitsAtEveryWidth)
{
    std::vector<double> in = {0.0, -0.0, -1.0e300, 1.0e300, -14000.0, 14000.0, 6.0206, -120.0};
    std::mt19937_64 random (29);
    std::uniform_real_distribution<double> wide (-15000.0, 15000.0), audio (-150.0, 30.0);
    for (int i = 0; i < 60000; ++i)
        in.push_back (i % 3 == 0 ? wide (random) : audio (random));
    compareLevels (
        in, k4748dsp::fastmath::dbToGainArray, [] (double x) { return k4748dsp::fastmath::dbToGain (x); }, "dbToGain");
}

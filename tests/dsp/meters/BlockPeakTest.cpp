#include "dsp/meters/MeterMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace
{
// The plain form: one sample after the other, bounded as the meters bound samples.
double plainBlockPeak (const std::vector<double>& x, int n)
{
    double peak = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double a = std::fabs (k4748dsp::metermath::meterable (x[(size_t) i]));
        peak = a > peak ? a : peak;
    }
    return peak;
}
} // namespace

// Every length up to a few register groups, with the loudest sample (or a NaN or an infinity)
// at every position: a lane or a tail the vector loops forget shows here.
TEST (BlockPeak, EqualsThePlainLoopForEveryLengthAndPosition)
{
    std::mt19937 random (7);
    std::uniform_real_distribution<double> noise (-0.5, 0.5);
    const double specials[] = {0.9,
                               -0.95,
                               std::numeric_limits<double>::quiet_NaN(),
                               std::numeric_limits<double>::infinity(),
                               -std::numeric_limits<double>::infinity(),
                               1.0e300};

    for (int n = 0; n <= 37; ++n)
        for (int at = 0; at < std::max (n, 1); ++at)
            for (const double special : specials)
            {
                std::vector<double> x ((size_t) std::max (n, 1));
                for (auto& v : x)
                    v = noise (random);
                if (n > 0)
                    x[(size_t) at] = special;

                EXPECT_EQ (k4748dsp::metermath::blockPeak (x.data(), n), plainBlockPeak (x, n))
                    << "length " << n << ", special " << special << " at " << at;
            }
}

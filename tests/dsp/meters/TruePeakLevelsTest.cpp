/*
 * Runs the interpolator's block maximum at each SIMD level, from the widest the CPU offers down to
 * 0, and requires exactly the plain per-sample peaks. The reference is computed once, then a fresh
 * interpolator walks the signal for each level and floor. The level is set through free functions
 * and not per interpolator, so it is set before each pass and raised again at the end.
 */
#include "dsp/meters/TruePeakInterpolator.h"
#include "dsp/util/SimdLevel.h"
#include "support/PlainTruePeak.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

// The block maximum at every vector width this CPU runs, AVX-512F included, gives the bits of the
// plain 32-tap sums: over noise, silence, steps, clipped noise and the quarter-rate pattern whose
// peaks lie between samples, in uneven calls.
TEST (TruePeakLevels, BlockMaximumGivesThePlainSumsAtEveryWidth)
{
    using Interpolator = k4748dsp::TruePeakInterpolator;
    using k4748dsp::simd::Level;
    const auto taps = Interpolator::designTaps();
    const auto reach = Interpolator::designReach (taps);

    std::mt19937 random (41);
    std::normal_distribution<double> white (0.0, 0.5);
    std::vector<double> x (12000);
    for (size_t i = 0; i < x.size(); ++i)
    {
        const size_t part = (i / 1500) % 4;
        x[i] = part == 0   ? white (random) * (i % 300 < 150 ? 1.0 : 0.02)
               : part == 1 ? (i % 500 < 250 ? 0.0 : 0.8)
               : part == 2 ? std::clamp (4.0 * white (random), -0.95, 0.95)
                           : ((i / 2) % 2 == 0 ? 0.5 : -0.5);
    }

    const auto plainPeak = testsupport::plainTruePeaks (x, taps);

    // Lifts any lower limit first, so that level() reports the widest level available here.
    k4748dsp::simd::limit (Level::avx512);
    const int widest = (int) k4748dsp::simd::level();
    for (int l = widest; l >= 0; --l)
    {
        k4748dsp::simd::limit ((Level) l);
        for (const double floor : {0.0, 0.4, 2.0})
        {
            Interpolator interpolator;
            for (size_t start = 0, call = 0; start < x.size(); ++call)
            {
                // Lengths run 1, 38, 11, 48 and so on up to 64, so calls often end partway through
                // a vector.
                const size_t n = std::min (x.size() - start, (size_t) (1 + (call * 37) % 64));
                double plain = floor;
                for (size_t i = start; i < start + n; ++i)
                    plain = std::max (plain, plainPeak[i]);
                ASSERT_EQ (interpolator.processBlockMaximum (x.data() + start, (int) n, floor, taps, reach), plain)
                    << "level " << l << ", floor " << floor << ", at " << start;
                start += n;
            }
        }
    }
    k4748dsp::simd::limit (Level::avx512);
}

#pragma once

#include "dsp/meters/TruePeakInterpolator.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace testsupport
{
/** What the interpolator's process gives for sample i of a signal that starts at x[0]: the
    sample's magnitude and, once warmed up, those of the seven 32-tap sums, taken as written. */
template <typename Sample> double plainTruePeak (const Sample& x, std::size_t i, const k4748dsp::TruePeakInterpolator::Taps& taps)
{
    using Interpolator = k4748dsp::TruePeakInterpolator;
    double peak = std::fabs (x[i]);
    if (i >= (std::size_t) Interpolator::warmUpSamples)
        for (int p = 1; p <= Interpolator::phaseCount; ++p)
        {
            double y = 0.0;
            for (int k = 0; k < Interpolator::tapCount; ++k)
                y += taps.tap (p, k) * (i >= (std::size_t) k ? x[i - (std::size_t) k] : 0.0);
            peak = std::max (peak, std::fabs (y));
        }
    return peak;
}

inline std::vector<double> plainTruePeaks (const std::vector<double>& x, const k4748dsp::TruePeakInterpolator::Taps& taps)
{
    std::vector<double> peaks (x.size());
    for (std::size_t i = 0; i < x.size(); ++i)
        peaks[i] = plainTruePeak (x, i, taps);
    return peaks;
}
} // namespace testsupport

/*
 * Accumulates short-term loudness in a histogram and derives the range from its bins on demand.
 * add() applies the absolute gate on entry; compute() places the relative gate and subtracts two
 * percentiles taken above it, leaving the counts untouched.
 */
#include "dsp/meters/LoudnessRange.h"

#include "dsp/meters/MeterMath.h"

#include <algorithm>
#include <cmath>

namespace k4748dsp
{

void LoudnessRange::prepare (double binWidthLu, int binCount, Percentiles style)
{
    histogram.prepare (absoluteGateLufs, binWidthLu, binCount);
    percentiles = style;
}

void LoudnessRange::add (double shortTermLufs, double shortTermPower) noexcept
{
    // The comparison is strict, so a value of exactly -70 LUFS is dropped, as is NaN.
    if (shortTermLufs > absoluteGateLufs)
        histogram.add (shortTermLufs, shortTermPower);
}

double LoudnessRange::compute() const noexcept
{
    const auto passed = histogram.getCount();
    if (passed <= 0)
        return 0.0;

    // The relative gate is taken from the mean power, not from the mean of the LUFS values.
    const double meanLufs = metermath::powerToLufs (histogram.getTotalPower() / static_cast<double> (passed));
    const int gateBin = histogram.binIndex (meanLufs + relativeGateLu);
    const auto gated = histogram.countFrom (gateBin);

    double low = 0.0;
    double high = 0.0;
    if (percentiles == Percentiles::interpolated)
    {
        if (gated < 2)
            return 0.0;
        low = histogram.interpolatedPercentile (gateBin, lowPercentile);
        high = histogram.interpolatedPercentile (gateBin, highPercentile);
    }
    else
    {
        if (gated < 1)
            return 0.0;
        // Ranks count from zero: with 10 gated values the 10th percentile is ceil (1.0) - 1 = 0
        // and the 95th is ceil (9.5) - 1 = 9.
        const auto rankOf = [gated] (double q)
        { return static_cast<std::int64_t> (std::ceil (q * static_cast<double> (gated))) - 1; };
        low = histogram.valueAtRank (gateBin, std::max<std::int64_t> (0, rankOf (lowPercentile)));
        high = histogram.valueAtRank (gateBin, std::max<std::int64_t> (0, rankOf (highPercentile)));
    }
    return std::max (0.0, high - low);
}

} // namespace k4748dsp

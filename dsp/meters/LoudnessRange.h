#pragma once

#include "dsp/meters/LoudnessHistogram.h"

namespace k4748dsp
{

// Loudness range of EBU Tech 3342 from short-term loudness values: absolute gate at -70 LUFS,
// relative gate 20 LU below the power mean of what passed, then the spread between the 10th
// and the 95th percentile. Values are counted in a histogram, so the range costs the same
// after ten hours as after ten seconds.
class LoudnessRange
{
public:
    enum class Percentiles
    {
        interpolated, // between neighbouring ranks, as over the sorted values
        nearestRank   // the first bin whose running count reaches the rank
    };

    static constexpr double absoluteGateLufs = -70.0;
    static constexpr double relativeGateLu = -20.0;
    static constexpr double lowPercentile = 0.10;
    static constexpr double highPercentile = 0.95;

    /** Allocates the bins: binCount bins of binWidthLu from the absolute gate up. */
    void prepare (double binWidthLu, int binCount, Percentiles style);

    void reset() noexcept { histogram.reset(); }

    /** Offers one short-term loudness value with the mean square it came from. */
    void add (double shortTermLufs, double shortTermPower) noexcept;

    /** Number of values that passed the absolute gate. */
    std::int64_t getCount() const noexcept { return histogram.getCount(); }

    /** The range in LU; 0 until at least two values pass both gates. */
    double compute() const noexcept;

private:
    LoudnessHistogram histogram;
    Percentiles percentiles = Percentiles::interpolated;
};

} // namespace k4748dsp

#pragma once

#include <cstdint>
#include <vector>

// Loudness values counted in fixed bins, with the power of each bin summed: gives gated
// means and percentiles in time independent of how many values were counted, with no
// history kept and nothing to sort.
class LoudnessHistogram
{
public:
    /** Allocates; bins cover lowestLufs .. lowestLufs + binWidth * binCount, values outside
        go to the first or last bin. */
    void prepare (double lowestLufs, double binWidthLu, int binCount);

    void reset() noexcept;

    int binIndex (double lufs) const noexcept;
    double binCentre (int bin) const noexcept;
    int getBinCount() const noexcept { return static_cast<int> (counts.size()); }

    /** Counts one value; power is the mean square it was measured from. */
    void add (double lufs, double power) noexcept;

    std::int64_t getCount() const noexcept { return totalCount; }
    double getTotalPower() const noexcept { return totalPower; }

    /** Number of values in bins from firstBin up. */
    std::int64_t countFrom (int firstBin) const noexcept;

    /** Mean power of the values in bins from firstBin up; 0 when there are none. */
    double meanPowerFrom (int firstBin) const noexcept;

    /** The value of the given rank (0 = smallest) among the values in bins from firstBin up,
        as its bin's centre; the last bin's centre past the end. */
    double valueAtRank (int firstBin, std::int64_t rank) const noexcept;

    /** Percentile q (0..1) among the values from firstBin up, interpolated between the two
        neighbouring ranks as for a sorted list of the values. */
    double interpolatedPercentile (int firstBin, double q) const noexcept;

private:
    std::vector<std::int64_t> counts;
    std::vector<double> powers;
    double lowest = -70.0;
    double width = 0.1;
    double totalPower = 0.0;
    std::int64_t totalCount = 0;
};

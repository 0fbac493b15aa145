#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace k4748dsp
{

// Loudness values counted in fixed bins, with the power of each bin summed: gives gated
// means and percentiles in time independent of how many values were counted, with no
// history kept and nothing to sort. Bins are also summed in groups, so a sum over many bins
// walks a few groups rather than every bin.
class LoudnessHistogram
{
public:
    static constexpr int binsPerGroup = 64;

    struct Sums
    {
        std::int64_t count = 0;
        double power = 0.0;
    };

    /** Allocates; bins cover lowestLufs .. lowestLufs + binWidth * binCount, values outside
        go to the first or last bin. */
    void prepare (double lowestLufs, double binWidthLu, int binCount);

    /** Clears only the bins that were used. */
    void reset() noexcept;

    int binIndex (double lufs) const noexcept;
    double binCentre (int bin) const noexcept;
    int getBinCount() const noexcept { return static_cast<int> (counts.size()); }

    /** Counts one value; power is the mean square it was measured from. */
    void add (double lufs, double power) noexcept { addToBin (binIndex (lufs), power); }
    void addToBin (int bin, double power) noexcept;

    std::int64_t getCount() const noexcept { return totalCount; }
    double getTotalPower() const noexcept { return totalPower; }
    std::int64_t countIn (int bin) const noexcept { return counts[static_cast<std::size_t> (bin)]; }
    double powerIn (int bin) const noexcept { return powers[static_cast<std::size_t> (bin)]; }

    /** Count and power of the values in bins from firstBin up. */
    Sums sumsFrom (int firstBin) const noexcept;

    /** Number of values in bins from firstBin up. */
    std::int64_t countFrom (int firstBin) const noexcept { return sumsFrom (firstBin).count; }

    /** Mean power of the values in bins from firstBin up; 0 when there are none. */
    double meanPowerFrom (int firstBin) const noexcept;

    /** The value of the given rank (0 = smallest) among the values in bins from firstBin up,
        as its bin's centre; the last bin's centre past the end. */
    double valueAtRank (int firstBin, std::int64_t rank) const noexcept;

    /** Percentile q (0..1) among the values from firstBin up, interpolated between the two
        neighbouring ranks as for a sorted list of the values. */
    double interpolatedPercentile (int firstBin, double q) const noexcept;

private:
    std::vector<std::int64_t> counts, groupCounts;
    std::vector<double> powers, groupPowers;
    double lowest = -70.0;
    double width = 0.1;
    double totalPower = 0.0;
    std::int64_t totalCount = 0;
    int lowestUsed = 0;
    int highestUsed = -1;
};

} // namespace k4748dsp

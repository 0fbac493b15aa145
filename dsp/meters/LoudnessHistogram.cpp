/*
 * Counts loudness values in equal bins and sums their powers, both per bin and per group of bins.
 * addToBin updates the two levels, the totals and the span of used bins together, and the queries
 * rely on them agreeing. Sums and rank searches stay inside the used span and step over whole
 * groups where they can. prepare sets the sizes and must come before any counting.
 */
#include "dsp/meters/LoudnessHistogram.h"

#include <algorithm>
#include <cmath>

namespace k4748dsp
{

void LoudnessHistogram::prepare (double lowestLufs, double binWidthLu, int binCount)
{
    lowest = lowestLufs;
    width = binWidthLu;
    const auto bins = static_cast<size_t> (std::max (1, binCount));
    // Rounds up so a last, partly filled group has a slot: 10000 bins need 157 groups.
    const auto groups = (bins + binsPerGroup - 1) / binsPerGroup;
    counts.assign (bins, 0);
    powers.assign (bins, 0.0);
    groupCounts.assign (groups, 0);
    groupPowers.assign (groups, 0.0);
    lowestUsed = 0;
    highestUsed = getBinCount() - 1;
    reset();
}

void LoudnessHistogram::reset() noexcept
{
    if (highestUsed >= lowestUsed)
    {
        std::fill (counts.begin() + lowestUsed, counts.begin() + highestUsed + 1, 0);
        std::fill (powers.begin() + lowestUsed, powers.begin() + highestUsed + 1, 0.0);
    }
    std::fill (groupCounts.begin(), groupCounts.end(), 0);
    std::fill (groupPowers.begin(), groupPowers.end(), 0.0);
    totalPower = 0.0;
    totalCount = 0;
    // An empty span is marked by lowest above highest. The min and max in addToBin then take the
    // first bin counted as both ends, and the queries find nothing to walk.
    lowestUsed = getBinCount();
    highestUsed = -1;
}

int LoudnessHistogram::binIndex (double lufs) const noexcept
{
    // With lowest -70 and width 0.01, -69.985 LUFS gives floor (1.5) = bin 1. The limit is applied
    // while the value is still a double, so a huge or infinite input never reaches the int
    // conversion.
    const double position = std::floor ((lufs - lowest) / width);
    const double last = static_cast<double> (counts.size()) - 1.0;
    // NaN compares false both ways and lands in the first bin.
    return position > 0.0 ? static_cast<int> (std::min (position, last)) : 0;
}

double LoudnessHistogram::binCentre (int bin) const noexcept
{
    return lowest + (static_cast<double> (bin) + 0.5) * width;
}

void LoudnessHistogram::addToBin (int bin, double power) noexcept
{
    if (counts.empty())
        return;
    bin = std::clamp (bin, 0, getBinCount() - 1);
    const auto i = static_cast<size_t> (bin);
    const auto g = i / binsPerGroup;
    ++counts[i];
    powers[i] += power;
    ++groupCounts[g];
    groupPowers[g] += power;
    totalPower += power;
    ++totalCount;
    lowestUsed = std::min (lowestUsed, bin);
    highestUsed = std::max (highestUsed, bin);
}

LoudnessHistogram::Sums LoudnessHistogram::sumsFrom (int firstBin) const noexcept
{
    Sums s;
    // Starting no lower than lowestUsed also makes a negative firstBin harmless.
    const int first = std::max (firstBin, lowestUsed);
    const int last = highestUsed;
    if (first > last)
        return s;

    const auto addBins = [this, &s] (int from, int to)
    {
        for (auto i = static_cast<size_t> (from); i <= static_cast<size_t> (to); ++i)
        {
            s.count += counts[i];
            s.power += powers[i];
        }
    };

    const int firstGroup = first / binsPerGroup;
    const int lastGroup = last / binsPerGroup;
    if (firstGroup == lastGroup)
    {
        addBins (first, last);
        return s;
    }
    // Single bins up to the end of the first group, then whole groups, then the start of the last
    // one. Bins 100 to 300 become bins 100..127, groups 2 and 3, and bins 256..300.
    addBins (first, (firstGroup + 1) * binsPerGroup - 1);
    for (auto g = static_cast<size_t> (firstGroup + 1); g < static_cast<size_t> (lastGroup); ++g)
    {
        s.count += groupCounts[g];
        s.power += groupPowers[g];
    }
    addBins (lastGroup * binsPerGroup, last);
    return s;
}

double LoudnessHistogram::meanPowerFrom (int firstBin) const noexcept
{
    const auto s = sumsFrom (firstBin);
    return s.count > 0 ? s.power / static_cast<double> (s.count) : 0.0;
}

double LoudnessHistogram::valueAtRank (int firstBin, std::int64_t rank) const noexcept
{
    std::int64_t seen = 0;
    int bin = std::max (firstBin, lowestUsed);
    while (bin <= highestUsed)
    {
        // The group skip is taken only on a group's first bin, so counts below firstBin never
        // enter seen.
        const auto g = static_cast<size_t> (bin / binsPerGroup);
        // A whole group that ends before the rank is passed at once.
        if (bin % binsPerGroup == 0 && seen + groupCounts[g] <= rank)
        {
            seen += groupCounts[g];
            bin += binsPerGroup;
            continue;
        }
        seen += counts[static_cast<size_t> (bin)];
        if (seen > rank)
            return binCentre (bin);
        ++bin;
    }
    return binCentre (getBinCount() - 1);
}

double LoudnessHistogram::interpolatedPercentile (int firstBin, double q) const noexcept
{
    const auto n = countFrom (firstBin);
    if (n <= 0)
        return 0.0;

    // Five values and q = 0.1 give position 0.4, which is 0.6 of rank 0 plus 0.4 of rank 1. At q =
    // 1 the upper rank is held at n - 1.
    const double position = static_cast<double> (n - 1) * std::clamp (q, 0.0, 1.0);
    const auto below = static_cast<std::int64_t> (std::floor (position));
    const double fraction = position - static_cast<double> (below);
    const double low = valueAtRank (firstBin, below);
    const double high = valueAtRank (firstBin, std::min (below + 1, n - 1));
    return low * (1.0 - fraction) + high * fraction;
}

} // namespace k4748dsp

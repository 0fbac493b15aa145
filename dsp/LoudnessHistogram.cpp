/*
 * Sorts loudness values into equal-width bins, adding to each bin's count and power sum, and
 * answers queries by walking upward from a given first bin. Means use the stored powers, while
 * ranks and percentiles use bin centres and so are only as fine as the bin width. Values added
 * before prepare are dropped.
 */
#include "dsp/LoudnessHistogram.h"

#include <algorithm>
#include <cmath>

void LoudnessHistogram::prepare (double lowestLufs, double binWidthLu, int binCount)
{
    lowest = lowestLufs;
    width = binWidthLu;
    counts.assign (static_cast<size_t> (std::max (1, binCount)), 0);
    powers.assign (counts.size(), 0.0);
    reset();
}

void LoudnessHistogram::reset() noexcept
{
    std::fill (counts.begin(), counts.end(), 0);
    std::fill (powers.begin(), powers.end(), 0.0);
    totalPower = 0.0;
    totalCount = 0;
}

int LoudnessHistogram::binIndex (double lufs) const noexcept
{
    // With lowest -70 and width 0.1, -69.75 is 2.5 widths up and falls in bin 2.
    const double position = std::floor ((lufs - lowest) / width);
    // Limiting while still a double lets +infinity or a huge value reach the last bin without
    // overflowing the int conversion.
    const double last = static_cast<double> (counts.size()) - 1.0;
    // NaN compares false both ways and lands in the first bin.
    return position > 0.0 ? static_cast<int> (std::min (position, last)) : 0;
}

double LoudnessHistogram::binCentre (int bin) const noexcept
{
    return lowest + (static_cast<double> (bin) + 0.5) * width;
}

void LoudnessHistogram::add (double lufs, double power) noexcept
{
    if (counts.empty())
        return;
    const auto bin = static_cast<size_t> (binIndex (lufs));
    ++counts[bin];
    powers[bin] += power;
    totalPower += power;
    ++totalCount;
}

std::int64_t LoudnessHistogram::countFrom (int firstBin) const noexcept
{
    std::int64_t n = 0;
    for (size_t i = static_cast<size_t> (std::max (0, firstBin)); i < counts.size(); ++i)
        n += counts[i];
    return n;
}

double LoudnessHistogram::meanPowerFrom (int firstBin) const noexcept
{
    std::int64_t n = 0;
    double sum = 0.0;
    for (size_t i = static_cast<size_t> (std::max (0, firstBin)); i < counts.size(); ++i)
    {
        n += counts[i];
        sum += powers[i];
    }
    return n > 0 ? sum / static_cast<double> (n) : 0.0;
}

double LoudnessHistogram::valueAtRank (int firstBin, std::int64_t rank) const noexcept
{
    std::int64_t seen = 0;
    for (size_t i = static_cast<size_t> (std::max (0, firstBin)); i < counts.size(); ++i)
    {
        seen += counts[i];
        // Ranks start at 0, so the count must exceed the rank: with counts 2 and 3, rank 1 is in
        // the first bin and rank 2 in the second.
        if (seen > rank)
            return binCentre (static_cast<int> (i));
    }
    return binCentre (getBinCount() - 1);
}

double LoudnessHistogram::interpolatedPercentile (int firstBin, double q) const noexcept
{
    const auto n = countFrom (firstBin);
    if (n <= 0)
        return 0.0;

    // Four values at q = 0.5 give position 1.5, halfway between ranks 1 and 2.
    const double position = static_cast<double> (n - 1) * std::clamp (q, 0.0, 1.0);
    const auto below = static_cast<std::int64_t> (std::floor (position));
    const double fraction = position - static_cast<double> (below);
    const double low = valueAtRank (firstBin, below);
    const double high = valueAtRank (firstBin, std::min (below + 1, n - 1));
    return low * (1.0 - fraction) + high * fraction;
}

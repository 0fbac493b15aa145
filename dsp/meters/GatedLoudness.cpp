/*
 * Keeps a running integrated loudness without storing any single block. add turns a block power
 * into LUFS, drops what fails the absolute gate and books the rest into a histogram bin, along
 * with that bin's least and greatest power. integrated derives the relative gate from the total
 * and averages what lies above it. prepare has to run first, because add ignores blocks until the
 * bins exist.
 */
#include "dsp/meters/GatedLoudness.h"

#include "dsp/meters/MeterMath.h"

#include <algorithm>

namespace k4748dsp
{

void GatedLoudness::prepare()
{
    histogram.prepare (absoluteGateLufs, binWidthLu, binCount);
    leastPower.assign (static_cast<size_t> (histogram.getBinCount()), 0.0);
    greatestPower.assign (leastPower.size(), 0.0);
    reset();
}

void GatedLoudness::reset() noexcept
{
    histogram.reset();
    count.store (0, std::memory_order_relaxed);
}

void GatedLoudness::add (double blockPower) noexcept
{
    const double lufs = metermath::powerToLufs (blockPower);
    // The negated comparison turns away NaN too, and a block at exactly -70 LUFS does not count.
    if (! (lufs > absoluteGateLufs) || leastPower.empty())
        return;

    const int bin = histogram.binIndex (lufs);
    const auto i = static_cast<size_t> (bin);
    // An empty bin's extremes are stale, so they need no clearing on reset.
    if (histogram.countIn (bin) == 0)
    {
        leastPower[i] = greatestPower[i] = blockPower;
    }
    else
    {
        leastPower[i] = std::min (leastPower[i], blockPower);
        greatestPower[i] = std::max (greatestPower[i], blockPower);
    }
    histogram.addToBin (bin, blockPower);
    count.store (histogram.getCount(), std::memory_order_relaxed);
}

double GatedLoudness::integrated() const noexcept
{
    const auto n = histogram.getCount();
    if (n <= 0)
        return metermath::meterFloorDb;

    const double ungated = metermath::powerToLufs (histogram.getTotalPower() / static_cast<double> (n));
    // An ungated mean of -65 LUFS puts the gate at -75, below the histogram. binIndex then gives
    // bin 0, whose least power is above the gate, so every counted block stays in.
    const double threshold = ungated + relativeGateLu;
    const double thresholdPower = threshold > metermath::meterFloorDb ? metermath::lufsToPower (threshold) : 0.0;

    // Bins above the gate's bin hold only blocks above the gate, bins below it only blocks under it.
    const int gateBin = histogram.binIndex (threshold);
    const auto above = histogram.sumsFrom (gateBin + 1);
    double gatedCount = static_cast<double> (above.count);
    double gatedPower = above.power;

    if (const auto inBin = histogram.countIn (gateBin); inBin > 0)
    {
        const double least = leastPower[static_cast<size_t> (gateBin)];
        const double greatest = greatestPower[static_cast<size_t> (gateBin)];
        // Assumes the bin's powers are spread evenly between its extremes. With least 1.0,
        // greatest 3.0 and a gate at 1.5 the share is 1.5 / 2.0 = 0.75. The division cannot be by
        // zero, since that branch needs least < gate <= greatest.
        double share = 0.0;
        if (least >= thresholdPower)
            share = 1.0;
        else if (greatest >= thresholdPower)
            share = (greatest - thresholdPower) / (greatest - least);
        gatedCount += share * static_cast<double> (inBin);
        gatedPower += share * histogram.powerIn (gateBin);
    }
    return gatedCount > 0.0 ? metermath::powerToLufs (gatedPower / gatedCount) : metermath::meterFloorDb;
}

} // namespace k4748dsp

/*
 * Stores the blocks that pass the absolute gate with their running sum, so integrated() has the
 * first mean at once and needs one pass for the relative gate. prepare() must come first: without
 * room, add() drops what it is offered.
 */
#include "dsp/GatedLoudness.h"

#include "dsp/MeterMath.h"

void GatedLoudness::prepare (int capacity)
{
    blocks.assign (static_cast<size_t> (capacity > 0 ? capacity : 0), 0.0);
    reset();
}

void GatedLoudness::reset() noexcept
{
    sum = 0.0;
    count.store (0, std::memory_order_relaxed);
}

void GatedLoudness::add (double blockPower) noexcept
{
    const int n = count.load (std::memory_order_relaxed);
    // Written as a negated "greater than" so that a NaN is refused too; it would spoil the sum for
    // good.
    if (! (metermath::powerToLufs (blockPower) > absoluteGateLufs) || n >= static_cast<int> (blocks.size()))
        return;

    blocks[static_cast<size_t> (n)] = blockPower;
    sum += blockPower;
    count.store (n + 1, std::memory_order_relaxed);
}

double GatedLoudness::integrated() const noexcept
{
    const int n = count.load (std::memory_order_relaxed);
    if (n <= 0)
        return metermath::silenceDb;

    // Two blocks at -20 and one at -60 average about -21.8, so the gate is at -31.8. The quiet
    // block drops out and the result is -20.
    const double ungated = metermath::powerToLufs (sum / static_cast<double> (n));
    const double threshold = ungated + relativeGateLu;
    const double thresholdPower = threshold > metermath::silenceDb ? metermath::lufsToPower (threshold) : 0.0;

    double gatedSum = 0.0;
    int gatedCount = 0;
    for (int i = 0; i < n; ++i)
    {
        const double p = blocks[static_cast<size_t> (i)];
        if (p >= thresholdPower)
        {
            gatedSum += p;
            ++gatedCount;
        }
    }
    return gatedCount > 0 ? metermath::powerToLufs (gatedSum / static_cast<double> (gatedCount)) : metermath::silenceDb;
}

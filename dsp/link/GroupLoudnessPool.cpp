/*
 * Sums the loudness entries of the linked instances block by block and pushes each sum into one
 * accumulator for the whole group. The next block to read is kept between calls, so successive
 * calls to pool continue where the last stopped. A reset, here or from a member's meter, clears
 * the accumulator and the maximum level.
 */
#include "dsp/link/GroupLoudnessPool.h"

#include "dsp/util/IntegerMath.h"

#include <algorithm>

namespace k4748dsp
{

void GroupLoudnessPool::reset() noexcept
{
    accumulator.reset();
    nextLoudnessBlock = -1;
    restartPending = true;
    maxLevelDb = -140.0f;
}

bool GroupLoudnessPool::pool (
    const InstanceLinkBus& bus, double fs, const LinkGroupSummary& s, std::int64_t a, const Timing& t) noexcept
{
    const bool meterReset = s.anyMeterReset;
    if (meterReset)
    {
        accumulator.reset();
        maxLevelDb = -140.0f;
    }

    maxLevelDb = std::max (maxLevelDb, s.maxGroupLevel);

    if (t.block100ms <= 0)
        return meterReset;

    // Entries are read well after every member wrote them: two host blocks and the link delay.
    const std::int64_t last =
        k4748dsp::floorDiv ((std::int64_t)InstanceLinkBus::blockLength * a - 2 * (std::int64_t)t.blockSize - t.appliedLinkDelay,
                  t.block100ms) -
        1;
    if ((meterReset || restartPending) && t.chunkStart != unknownPosition)
    {
        // A block that began before the reset holds audio from before it.
        const std::int64_t from = meterReset ? t.chunkStart + t.chunkLength : t.chunkStart;
        // Rounding up skips a block already under way: with 4800 samples per block, a start at
        // 5000 gives block 2, which begins at 9600.
        nextLoudnessBlock = k4748dsp::ceilDiv (from, t.block100ms);
        restartPending = false;
    }
    else if (nextLoudnessBlock < 0)
    {
        // With no known position, pooling starts at the newest block ready to read, without a
        // backlog.
        nextLoudnessBlock = last;
        restartPending = false;
    }
    if (last < nextLoudnessBlock)
        return meterReset;

    // Blocks beyond the cap wait for the next call.
    for (int taken = 0; taken < maxBlocksPerCall && nextLoudnessBlock <= last; ++taken, ++nextLoudnessBlock)
    {
        double sum = 0.0;
        bool found = false;
        for (int i = 0; i < InstanceLinkBus::numSlots; ++i)
        {
            const auto& slot = bus.slot (i);
            if (slot.claimed.load (std::memory_order_relaxed) == 0 || slot.linkOn.load (std::memory_order_relaxed) == 0 ||
                slot.sampleRate.load (std::memory_order_relaxed) != fs)
                continue;
            float p = 0.0f;
            if (bus.readLoudness (i, nextLoudnessBlock, p))
            {
                sum += p;
                found = true;
            }
        }
        // A block without any entry adds nothing, not even a zero, and is not retried.
        if (found)
            accumulator.push (sum);
    }
    return meterReset;
}

} // namespace k4748dsp

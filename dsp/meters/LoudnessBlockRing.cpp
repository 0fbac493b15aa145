/*
 * Stores finished block powers in a fixed ring and averages the most recent ones on demand.
 * Samples arrive through add, which calls push at each block end.
 */
#include "dsp/meters/LoudnessBlockRing.h"

#include <algorithm>

namespace k4748dsp
{

void LoudnessBlockRing::setBlockLength (int samplesPerBlock) noexcept
{
    // At least 1, so a block can always complete. Blocks of the old length are dropped by the
    // reset.
    blockLength = std::max (1, samplesPerBlock);
    reset();
}

void LoudnessBlockRing::reset() noexcept
{
    ring.fill (0.0);
    writeIndex = 0;
    fill = 0;
    count = 0;
    sum = 0.0;
}

void LoudnessBlockRing::push (double blockPower) noexcept
{
    ring[static_cast<size_t> (writeIndex)] = blockPower;
    writeIndex = (writeIndex + 1) % ringLength;
    fill = std::min (fill + 1, ringLength);
}

double LoudnessBlockRing::meanOfLast (int n) const noexcept
{
    // With 10 blocks stored, asking for 30 averages those 10.
    n = std::min (n, fill);
    if (n <= 0)
        return 0.0;

    // Summed afresh each time rather than kept running, so no rounding residue builds up.
    double total = 0.0;
    for (int k = 1; k <= n; ++k)
        total += ring[static_cast<size_t> ((writeIndex - k + ringLength) % ringLength)];
    return total / static_cast<double> (n);
}

} // namespace k4748dsp

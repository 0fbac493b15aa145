#pragma once

#include "dsp/meters/LoudnessHistogram.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace k4748dsp
{

// Integrated loudness of BS.1770 over any length of programme in fixed memory: the 400 ms
// gating blocks above the absolute gate are counted in 0.01 LU bins with their powers summed.
// The relative gate comes from the exact total; every bin wholly above it adds its exact power,
// and only the one bin the gate falls in is split, by where the gate lies between the least and
// the greatest power that bin holds.
class GatedLoudness
{
public:
    static constexpr double absoluteGateLufs = -70.0;
    static constexpr double relativeGateLu = -10.0;
    static constexpr double binWidthLu = 0.01;
    /** -70 .. +30 LUFS; louder blocks share the last bin. */
    static constexpr int binCount = 10000;

    /** Allocates; the only call that may. */
    void prepare();

    void reset() noexcept;

    /** Offers one gating block's mean power; counted when it passes the absolute gate. */
    void add (double blockPower) noexcept;

    /** Number of blocks counted; read by other threads. */
    std::int64_t getCount() const noexcept { return count.load (std::memory_order_relaxed); }

    /** Gated integrated loudness in LUFS, -140 while no block is counted. */
    double integrated() const noexcept;

private:
    LoudnessHistogram histogram;
    std::vector<double> leastPower, greatestPower; // per bin, valid while the bin is not empty
    std::atomic<std::int64_t> count{0};
};

} // namespace k4748dsp

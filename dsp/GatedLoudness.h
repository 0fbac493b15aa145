#pragma once

#include <atomic>
#include <vector>

// Integrated loudness of BS.1770: keeps every 400 ms gating block above the absolute gate
// (up to a fixed capacity, sized in prepare) and applies the relative gate over all of them.
class GatedLoudness
{
public:
    /** One hour of blocks at one every 100 ms. */
    static constexpr int defaultCapacity = 36000;
    static constexpr double absoluteGateLufs = -70.0;
    static constexpr double relativeGateLu = -10.0;

    /** Allocates; the only call that may. */
    void prepare (int capacity = defaultCapacity);

    void reset() noexcept;

    /** Offers one gating block's mean power; kept when it passes the absolute gate and there is room. */
    void add (double blockPower) noexcept;

    /** Number of blocks kept; read by other threads. */
    int getCount() const noexcept { return count.load (std::memory_order_relaxed); }

    /** Gated integrated loudness in LUFS, -140 while no block is kept. */
    double integrated() const noexcept;

private:
    std::vector<double> blocks;
    double sum = 0.0;
    std::atomic<int> count { 0 };
};

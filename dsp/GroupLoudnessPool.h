#pragma once

#include "dsp/InstanceLinkBus.h"
#include "dsp/LoudnessAccumulator.h"

/** The loudness of a link group as if its members were one programme: every member's 100 ms
    output power, summed block by block from the bus, through a LoudnessAccumulator. */
class GroupLoudnessPool
{
public:
    /** At most this many 100 ms blocks are taken per decided 512-sample block. */
    static constexpr int maxBlocksPerCall = 32;

    void prepare() { accumulator.prepare(); reset(); }

    void reset() noexcept;

    struct Timing
    {
        int block100ms = 0;        // samples per 100 ms block
        int blockSize = 1;         // the prepared host block
        int appliedLinkDelay = 0;  // samples
    };

    /** Pools what the group published up to decided block a. True when the group asked for a
        meter reset in that block (the caller resets its own meter bank). */
    bool pool (const InstanceLinkBus& bus, double fs, const LinkGroupSummary& summary, std::int64_t a, const Timing& timing) noexcept;

    float integrated() const noexcept { return accumulator.integrated(); }
    float range() const noexcept { return accumulator.range(); }
    float maxLevel() const noexcept { return maxLevelDb; }
    std::int64_t nextBlock() const noexcept { return nextLoudnessBlock; }

private:
    LoudnessAccumulator accumulator;
    std::int64_t nextLoudnessBlock = -1;
    float maxLevelDb = -140.0f;
};

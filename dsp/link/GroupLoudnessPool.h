#pragma once

#include "dsp/link/InstanceLinkBus.h"
#include "dsp/meters/LoudnessAccumulator.h"

#include <cstdint>
#include <limits>

namespace k4748dsp
{

/** The loudness of a link group as if its members were one programme: every member's 100 ms
    output power, summed block by block from the bus, through a LoudnessAccumulator. */
class GroupLoudnessPool
{
public:
    /** At most this many 100 ms blocks are taken per decided 512-sample block. */
    static constexpr int maxBlocksPerCall = 32;
    static constexpr std::int64_t unknownPosition = std::numeric_limits<std::int64_t>::min();

    void prepare()
    {
        accumulator.prepare();
        reset();
    }

    void reset() noexcept;

    struct Timing
    {
        int block100ms = 0;                        // samples per 100 ms block
        int blockSize = 1;                         // the prepared host block
        int appliedLinkDelay = 0;                  // samples
        std::int64_t chunkStart = unknownPosition; // the calling chunk's timeline position
        int chunkLength = 0;
    };

    /** Pools what the group published up to decided block a. True when the group asked for a
        meter reset in that block (the caller resets its own meter bank at the chunk's end). After
        any reset the measure takes only whole 100 ms blocks that begin after the reset: from the
        chunk's end for a reset asked for here, from the next chunk's start after reset(). */
    bool
    pool (const InstanceLinkBus& bus, double fs, const LinkGroupSummary& summary, std::int64_t a, const Timing& timing) noexcept;

    float integrated() const noexcept { return accumulator.integrated(); }
    float range() const noexcept { return accumulator.range(); }
    float maxLevel() const noexcept { return maxLevelDb; }
    std::int64_t nextBlock() const noexcept { return nextLoudnessBlock; }

private:
    LoudnessAccumulator accumulator;
    std::int64_t nextLoudnessBlock = -1;
    bool restartPending = true;
    float maxLevelDb = -140.0f;
};

} // namespace k4748dsp

#pragma once

#include "dsp/stabiliser/SustainFollower.h"

#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>

namespace k4748dsp
{

// Leader state of a group follower, as a joining instance adopts it.
using LinkLeaderState = SustainFollower::Motion;

// What one instance measured over one 512-sample block of the host timeline.
struct LinkBlockPayload
{
    float power = 0.0f;
    float limiterPeak = 0.0f;
    float foresight = 0.0f;
    float composure = 0.5f;
    float energy = 0.3f;
    float ceiling = -1.0f;
    bool gateOpen = false;
    LinkLeaderState leader;
    bool leaderValid = false;
    std::int64_t leaderBlock = std::numeric_limits<std::int64_t>::min();
    float groupLevel = -140.0f;
    bool meterReset = false;
};

// The pooled view of one block, computed alike by every member.
struct LinkGroupSummary
{
    int count = 0;
    bool selfIncluded = false;
    float sumPower = 0.0f;
    float maxLimiterPeak = 0.0f;
    float maxForesight = 0.0f;
    float avgComposure = 0.5f;
    float avgEnergy = 0.3f;
    float avgCeiling = -1.0f;
    bool anyGateOpen = false;
    bool leaderFound = false;
    LinkLeaderState leader;
    std::int64_t leaderBlock = std::numeric_limits<std::int64_t>::min();
    std::uint64_t memberMask = 0;
    float maxGroupLevel = -140.0f;
    bool anyMeterReset = false;
};

/** Lock-free shared memory through which the instances of one process link. Each instance
    writes only its own slot; everyone reads every slot. Records are guarded by a seqlock:
    the key goes to "none", the payload is written, then the key comes back with release.
    A reader copies the payload between an acquire load and an acquire fence plus a reload,
    and drops the copy when the key or the write count moved. */
class InstanceLinkBus
{
public:
    static constexpr int numSlots = 64;
    static constexpr int numRecords = 256;
    static constexpr int numLoudnessEntries = 32;
    static constexpr int blockLength = 512;
    static constexpr std::int64_t none = std::numeric_limits<std::int64_t>::min();
    static constexpr int startLookaheadBlocks = 8;

    struct BlockRecord
    {
        std::atomic<std::uint32_t> writes { 0 }; // odd while a write is under way
        std::atomic<std::int64_t> key { none };
        std::atomic<float> power { 0.0f };
        std::atomic<float> limiterPeak { 0.0f };
        std::atomic<float> foresight { 0.0f };
        std::atomic<float> composure { 0.5f };
        std::atomic<float> energy { 0.3f };
        std::atomic<float> ceiling { -1.0f };
        std::atomic<std::uint8_t> gateOpen { 0 };
        std::atomic<float> leaderPosition { 0.0f };
        std::atomic<float> leaderVelocity { 0.0f };
        std::atomic<std::uint8_t> leaderGliding { 0 };
        std::atomic<float> leaderGlideStart { 0.0f };
        std::atomic<float> leaderGlideEnd { 0.0f };
        std::atomic<int> leaderGlideCount { 0 };
        std::atomic<std::uint8_t> leaderValid { 0 };
        std::atomic<std::int64_t> leaderBlock { none };
        std::atomic<float> groupLevel { -140.0f };
        std::atomic<std::uint8_t> meterReset { 0 };
    };

    struct LoudnessEntry
    {
        std::atomic<std::uint32_t> writes { 0 };
        std::atomic<std::int64_t> key { none };
        std::atomic<float> power { 0.0f };
    };

    struct Slot
    {
        std::atomic<std::uint8_t> claimed { 0 };
        std::atomic<std::uint8_t> linkOn { 0 };
        std::atomic<double> sampleRate { 0.0 };
        std::atomic<int> chunkLength { 0 };
        std::atomic<std::int64_t> timelineEnd { none };
        std::atomic<int> lookaheadBlocks { startLookaheadBlocks };
        std::atomic<int> discontinuities { 0 };
        std::atomic<int> appliedDelay { 0 };
        std::atomic<int> forcedLookahead { 0 };
        BlockRecord records[numRecords];
        LoudnessEntry loudness[numLoudnessEntries];
    };

    /** The process-wide bus; it lives while any instance holds it. */
    static std::shared_ptr<InstanceLinkBus> getShared();

    /** The first free slot, claimed by compare-and-swap and cleaned; -1 when all are taken. */
    int claimSlot() noexcept;

    /** Cleans the slot, then clears its claimed flag last. */
    void releaseSlot (int slot) noexcept;

    /** Marks every record and loudness entry of a slot empty. Only its owner calls it. */
    void clearRecords (int slot) noexcept;

    /** Marks the own slot's records as offering no leader, each under the record protocol. */
    void withdrawLeaders (int slot) noexcept;

    void writeRecord (int slot, std::int64_t block, const LinkBlockPayload& payload) noexcept;

    /** True with a consistent copy of block's record; false when the slot holds another block. */
    bool readRecord (int slot, std::int64_t block, LinkBlockPayload& out) const noexcept;

    void writeLoudness (int slot, std::int64_t block100ms, float power) noexcept;
    bool readLoudness (int slot, std::int64_t block100ms, float& power) const noexcept;

    /** Claimed slots other than own with link on. */
    int countLinkedOthers (int own) const noexcept;

    /** Pools every linked slot at sample rate fs that published block a. */
    LinkGroupSummary summarise (int own, std::int64_t a, double fs) const noexcept;

    /** Record index of a block; negative blocks wrap as a floor modulo. */
    static int recordIndex (std::int64_t block) noexcept { return (int) (((block % numRecords) + numRecords) % numRecords); }
    static int loudnessIndex (std::int64_t block) noexcept { return (int) (((block % numLoudnessEntries) + numLoudnessEntries) % numLoudnessEntries); }

    Slot& slot (int index) noexcept { return slots[index]; }
    const Slot& slot (int index) const noexcept { return slots[index]; }

    std::atomic<int> generation { 0 };

private:
    Slot slots[numSlots];
};

} // namespace k4748dsp

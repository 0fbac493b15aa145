/*
 * Passes per-block measurements between linked instances through seqlocked ring records, one slot
 * per instance, without a reader ever blocking a writer. An instance claims a slot, its owner
 * alone then writes records and loudness entries there, and summarise pools the records that the
 * linked slots hold for one block. A write makes the count odd, sets the key to none, stores the
 * payload, then restores key and an even count; a reader keeps its copy only if both stayed put.
 * The counts are bumped by a plain load and store, so two threads must not write the same slot at
 * once.
 */
#include "dsp/link/InstanceLinkBus.h"

#include <algorithm>
#include <thread>

namespace k4748dsp
{

namespace
{
constexpr auto relaxed = std::memory_order_relaxed;
// Spins this often before each further attempt yields the processor.
constexpr int spinAttempts = 20;
// A record older than this many blocks never serves as a leader's block.
constexpr std::int64_t leaderWindowBlocks = 255;
// A reader that meets a write in progress tries again this often before it gives up on the record.
constexpr int readAttempts = 8;

// Scoped spin lock over an atomic flag. Acquire on entry and release on exit make what one holder
// wrote visible to the next. It may yield the processor, and in this file only getShared takes it,
// not the block reads and writes.
class BusGuard
{
public:
    explicit BusGuard (std::atomic_flag& f) noexcept : flag (f)
    {
        for (int attempt = 0; flag.test_and_set (std::memory_order_acquire); ++attempt)
            if (attempt >= spinAttempts)
                std::this_thread::yield();
    }

    ~BusGuard() { flag.clear (std::memory_order_release); }

private:
    std::atomic_flag& flag;
};

// Retires a record under the same protocol as a write. Most of the payload stays as it was,
// because a key of none already makes readRecord refuse the record; the count ends even, so the
// reader gives up at once instead of retrying.
void markEmpty (InstanceLinkBus::BlockRecord& r) noexcept
{
    const auto w = r.writes.load (relaxed);
    r.writes.store (w + 1, relaxed);
    r.key.store (InstanceLinkBus::none, relaxed);
    std::atomic_thread_fence (std::memory_order_release);
    r.leaderValid.store (0, relaxed);
    r.writes.store (w + 2, std::memory_order_release);
}
} // namespace

std::shared_ptr<InstanceLinkBus> InstanceLinkBus::getShared()
{
    static std::atomic_flag lock = ATOMIC_FLAG_INIT;
    // Weak, so that this static doesn't keep the bus alive: the instances' shared pointers own it,
    // and once the last one goes the next call builds a fresh bus.
    static std::weak_ptr<InstanceLinkBus> current;

    // Held across both the lookup and the creation. Otherwise two instances starting together
    // could each find no bus and end up on separate ones, unable to see each other.
    const BusGuard guard (lock);
    if (auto bus = current.lock())
        return bus;

    auto bus = std::make_shared<InstanceLinkBus>();
    current = bus;
    return bus;
}

int InstanceLinkBus::claimSlot() noexcept
{
    for (int i = 0; i < numSlots; ++i)
    {
        std::uint8_t expected = 0;
        // The acquire side pairs with the release store that ends releaseSlot, so the new owner
        // sees the previous owner's cleanup before it resets the fields itself.
        if (slots[i].claimed.compare_exchange_strong (expected, 1, std::memory_order_acq_rel))
        {
            auto& s = slots[i];
            s.linkOn.store (0, relaxed);
            s.sampleRate.store (0.0, relaxed);
            s.chunkLength.store (0, relaxed);
            s.timelineEnd.store (none, relaxed);
            s.lookaheadBlocks.store (startLookaheadBlocks, relaxed);
            s.discontinuities.store (0, relaxed);
            s.appliedDelay.store (0, relaxed);
            s.forcedLookahead.store (0, relaxed);
            clearRecords (i);
            return i;
        }
    }
    return -1;
}

void InstanceLinkBus::releaseSlot (int index) noexcept
{
    if (index < 0 || index >= numSlots)
        return;

    auto& s = slots[index];
    // Link goes off first, so that summarise and countLinkedOthers start skipping the slot while
    // its records are still being emptied.
    s.linkOn.store (0, relaxed);
    s.timelineEnd.store (none, relaxed);
    clearRecords (index);
    // Last, so that the next owner only ever finds a clean slot.
    s.claimed.store (0, std::memory_order_release);
}

void InstanceLinkBus::clearRecords (int index) noexcept
{
    auto& s = slots[index];
    for (auto& r : s.records)
        markEmpty (r);
    for (auto& e : s.loudness)
    {
        const auto w = e.writes.load (relaxed);
        e.writes.store (w + 1, relaxed);
        e.key.store (none, relaxed);
        e.writes.store (w + 2, std::memory_order_release);
    }
}

// Keeps each record's measurements readable for its block and drops only the leader offer. The key
// is taken away and put back so that a reader caught in the middle discards its copy; an empty
// record gets none back and stays empty.
void InstanceLinkBus::withdrawLeaders (int index) noexcept
{
    for (auto& r : slots[index].records)
    {
        const auto key = r.key.load (relaxed);
        const auto w = r.writes.load (relaxed);
        r.writes.store (w + 1, relaxed);
        r.key.store (none, relaxed);
        std::atomic_thread_fence (std::memory_order_release);
        r.leaderValid.store (0, relaxed);
        r.key.store (key, std::memory_order_release);
        r.writes.store (w + 2, std::memory_order_release);
    }
}

// Stores one block in a ring of numRecords, replacing whatever shared its index: block 300 lands
// at index 44, where block 44 was. The key tells the two apart for readers. Negative blocks are
// ignored, which also keeps none from being used as a real key.
void InstanceLinkBus::writeRecord (int index, std::int64_t block, const LinkBlockPayload& p) noexcept
{
    if (block < 0)
        return;

    auto& r = slots[index].records[recordIndex (block)];
    const auto w = r.writes.load (relaxed);
    r.writes.store (w + 1, relaxed);
    r.key.store (none, relaxed);
    // Orders the odd count and the none key before the payload stores. A reader that picks up a
    // new payload value then also sees, after its own acquire fence, that the record has moved.
    std::atomic_thread_fence (std::memory_order_release);

    r.power.store (p.power, relaxed);
    r.limiterPeak.store (p.limiterPeak, relaxed);
    r.foresight.store (p.foresight, relaxed);
    r.composure.store (p.composure, relaxed);
    r.energy.store (p.energy, relaxed);
    r.ceiling.store (p.ceiling, relaxed);
    r.gateOpen.store (p.gateOpen ? 1 : 0, relaxed);
    r.leaderPosition.store (p.leader.position, relaxed);
    r.leaderVelocity.store (p.leader.velocity, relaxed);
    r.leaderGliding.store (p.leader.gliding ? 1 : 0, relaxed);
    r.leaderGlideStart.store (p.leader.glideStart, relaxed);
    r.leaderGlideEnd.store (p.leader.glideEnd, relaxed);
    r.leaderGlideCount.store (p.leader.glideCount, relaxed);
    r.leaderValid.store (p.leaderValid ? 1 : 0, relaxed);
    r.leaderBlock.store (p.leaderBlock, relaxed);
    r.groupLevel.store (p.groupLevel, relaxed);
    r.meterReset.store (p.meterReset ? 1 : 0, relaxed);

    r.key.store (block, std::memory_order_release);
    r.writes.store (w + 2, std::memory_order_release);
}

// Copies the record and then checks that it held still. An even count with another key means the
// block isn't there, so it fails at once; an odd count means a write is under way and is retried,
// up to readAttempts times. On false, p may hold a partial mix of fields, so callers must use it
// only on true.
bool InstanceLinkBus::readRecord (int index, std::int64_t block, LinkBlockPayload& p) const noexcept
{
    if (block < 0)
        return false;

    const auto& r = slots[index].records[recordIndex (block)];
    for (int attempt = 0; attempt < readAttempts; ++attempt)
    {
        const auto w = r.writes.load (std::memory_order_acquire);
        if (r.key.load (std::memory_order_acquire) != block && (w & 1u) == 0)
            return false;
        if ((w & 1u) != 0)
            continue; // a write is under way: it takes a few stores

        p.power = r.power.load (relaxed);
        p.limiterPeak = r.limiterPeak.load (relaxed);
        p.foresight = r.foresight.load (relaxed);
        p.composure = r.composure.load (relaxed);
        p.energy = r.energy.load (relaxed);
        p.ceiling = r.ceiling.load (relaxed);
        p.gateOpen = r.gateOpen.load (relaxed) != 0;
        p.leader.position = r.leaderPosition.load (relaxed);
        p.leader.velocity = r.leaderVelocity.load (relaxed);
        p.leader.gliding = r.leaderGliding.load (relaxed) != 0;
        p.leader.glideStart = r.leaderGlideStart.load (relaxed);
        p.leader.glideEnd = r.leaderGlideEnd.load (relaxed);
        p.leader.glideCount = r.leaderGlideCount.load (relaxed);
        p.leaderValid = r.leaderValid.load (relaxed) != 0;
        p.leaderBlock = r.leaderBlock.load (relaxed);
        p.groupLevel = r.groupLevel.load (relaxed);
        p.meterReset = r.meterReset.load (relaxed) != 0;

        // Keeps the payload loads ahead of the recheck below; without it they could be reordered
        // past it and a torn copy could pass.
        std::atomic_thread_fence (std::memory_order_acquire);
        // The key alone wouldn't do: withdrawLeaders puts the same key back, and only the count
        // shows that the record changed in between.
        if (r.key.load (relaxed) == block && r.writes.load (relaxed) == w)
            return true;
    }
    return false;
}

// Same protocol as writeRecord, on a ring of numLoudnessEntries: entry 40 lands at index 8 and
// replaces entry 8. A reader more than 31 entries behind the newest therefore finds another key
// and gets false.
void InstanceLinkBus::writeLoudness (int index, std::int64_t k, float power) noexcept
{
    if (k < 0)
        return;

    auto& e = slots[index].loudness[loudnessIndex (k)];
    const auto w = e.writes.load (relaxed);
    e.writes.store (w + 1, relaxed);
    e.key.store (none, relaxed);
    std::atomic_thread_fence (std::memory_order_release);
    e.power.store (power, relaxed);
    e.key.store (k, std::memory_order_release);
    e.writes.store (w + 2, std::memory_order_release);
}

bool InstanceLinkBus::readLoudness (int index, std::int64_t k, float& power) const noexcept
{
    if (k < 0)
        return false;

    const auto& e = slots[index].loudness[loudnessIndex (k)];
    for (int attempt = 0; attempt < readAttempts; ++attempt)
    {
        const auto w = e.writes.load (std::memory_order_acquire);
        if (e.key.load (std::memory_order_acquire) != k && (w & 1u) == 0)
            return false;
        if ((w & 1u) != 0)
            continue;
        // Held in a local until the recheck passes, so the caller's power stays untouched when the
        // read fails.
        const float value = e.power.load (relaxed);
        std::atomic_thread_fence (std::memory_order_acquire);
        if (e.key.load (relaxed) == k && e.writes.load (relaxed) == w)
        {
            power = value;
            return true;
        }
    }
    return false;
}

int InstanceLinkBus::countLinkedOthers (int own) const noexcept
{
    int count = 0;
    for (int i = 0; i < numSlots; ++i)
        if (i != own && slots[i].claimed.load (relaxed) != 0 && slots[i].linkOn.load (relaxed) != 0)
            ++count;
    return count;
}

// Walks the slots in index order and pools those linked at exactly the rate fs that hold block a.
// Apart from selfIncluded, nothing depends on own, so members that read the same records get the
// same sums and the same leader. A slot without the block is left out rather than counted as
// silence.
LinkGroupSummary InstanceLinkBus::summarise (int own, std::int64_t a, double fs) const noexcept
{
    LinkGroupSummary s;
    if (a < 0)
        return s;

    float composureSum = 0.0f, energySum = 0.0f, ceilingSum = 0.0f;
    LinkBlockPayload p;
    for (int i = 0; i < numSlots; ++i)
    {
        const auto& slot = slots[i];
        if (slot.claimed.load (relaxed) == 0 || slot.linkOn.load (relaxed) == 0 || slot.sampleRate.load (relaxed) != fs)
            continue;
        if (! readRecord (i, a, p))
            continue;

        ++s.count;
        s.selfIncluded = s.selfIncluded || i == own;
        // The cast comes before the shift because slot indexes run to 63, beyond the width of an
        // int.
        s.memberMask |= (std::uint64_t) 1 << i;
        s.sumPower += p.power;
        s.maxLimiterPeak = std::max (s.maxLimiterPeak, p.limiterPeak);
        s.maxForesight = std::max (s.maxForesight, p.foresight);
        s.maxGroupLevel = std::max (s.maxGroupLevel, p.groupLevel);
        composureSum += p.composure;
        energySum += p.energy;
        ceilingSum += p.ceiling;
        s.anyGateOpen = s.anyGateOpen || p.gateOpen;
        s.anyMeterReset = s.anyMeterReset || p.meterReset;

        // The lowest slot with a usable leader wins. Its block must lie before a and at most
        // leaderWindowBlocks back: for a = 1000, blocks 745 to 999 qualify.
        if (! s.leaderFound && p.leaderValid && p.leaderBlock >= a - leaderWindowBlocks && p.leaderBlock < a)
        {
            s.leaderFound = true;
            s.leader = p.leader;
            s.leaderBlock = p.leaderBlock;
        }
    }

    // With no member the averages keep their defaults, which also avoids a division by zero.
    if (s.count > 0)
    {
        s.avgComposure = composureSum / (float) s.count;
        s.avgEnergy = energySum / (float) s.count;
        s.avgCeiling = ceilingSum / (float) s.count;
    }
    return s;
}

} // namespace k4748dsp

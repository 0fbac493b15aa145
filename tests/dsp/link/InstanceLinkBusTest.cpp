/*
 * Checks a bus of slots where an owner publishes one record per block and others read or pool
 * them. A slot is claimed, marked linked with a sample rate, then written by block number;
 * readRecord and readLoudness look a block up again, and summarise combines the linked slots of
 * one rate. Records wrap at 256 blocks, so an older block at the same index must not pass for the
 * wanted one. The fixture tests each get their own bus, while the last test goes through
 * getShared.
 */
#include "dsp/link/InstanceLinkBus.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
// For v = 3 this gives power 3, limiterPeak 4, leaderBlock 14, gateOpen and gliding true (bits 1
// and 2 set) and meterReset false (bit 4 clear). The flags follow the low bits of v, so they
// change between neighbouring payloads too.
k4748dsp::LinkBlockPayload payloadFor (float v)
{
    // Every field derives from one number, so a torn copy shows as disagreeing fields.
    k4748dsp::LinkBlockPayload p;
    p.power = v;
    p.limiterPeak = v + 1.0f;
    p.foresight = v + 2.0f;
    p.composure = v + 3.0f;
    p.energy = v + 4.0f;
    p.ceiling = v + 5.0f;
    p.gateOpen = ((int) v & 1) != 0;
    p.leader = { v + 6.0f, v + 7.0f, ((int) v & 2) != 0, v + 8.0f, v + 9.0f, (int) v + 10 };
    p.leaderValid = true;
    p.leaderBlock = (std::int64_t) v + 11;
    p.groupLevel = v + 12.0f;
    p.meterReset = ((int) v & 4) != 0;
    return p;
}

// Rebuilds the whole payload from power and compares field by field. Exact float equality holds
// because both sides run the same arithmetic on the same v. A field added to payloadFor must be
// compared here too, or a tear in it goes unnoticed.
bool consistent (const k4748dsp::LinkBlockPayload& p)
{
    const float v = p.power;
    const auto e = payloadFor (v);
    return p.limiterPeak == e.limiterPeak && p.foresight == e.foresight && p.composure == e.composure && p.energy == e.energy
           && p.ceiling == e.ceiling && p.gateOpen == e.gateOpen && p.leader.position == e.leader.position
           && p.leader.velocity == e.leader.velocity && p.leader.gliding == e.leader.gliding && p.leader.glideStart == e.leader.glideStart
           && p.leader.glideEnd == e.leader.glideEnd && p.leader.glideCount == e.leader.glideCount && p.leaderValid
           && p.leaderBlock == e.leaderBlock && p.groupLevel == e.groupLevel && p.meterReset == e.meterReset;
}

struct BusFixture : ::testing::Test
{
    std::unique_ptr<k4748dsp::InstanceLinkBus> bus = std::make_unique<k4748dsp::InstanceLinkBus>();

    // Needs a free slot: the result of claimSlot is used as an index without a check for -1. Both
    // stores matter, since summarise passes over a slot that is not linked or has another rate.
    int linkedSlot (double fs)
    {
        const int s = bus->claimSlot();
        bus->slot (s).linkOn.store (1);
        bus->slot (s).sampleRate.store (fs);
        return s;
    }
};
} // namespace

TEST_F (BusFixture, SlotsAreClaimedInOrderUntilFullAndAFreedSlotComesBackClean)
{
    for (int i = 0; i < k4748dsp::InstanceLinkBus::numSlots; ++i)
        ASSERT_EQ (bus->claimSlot(), i);
    EXPECT_EQ (bus->claimSlot(), -1);

    // Put a record, a loudness value, the link flag and a changed lookahead into slot 17, so the
    // release has something to clear in each.
    bus->writeRecord (17, 1000, payloadFor (3.0f));
    bus->writeLoudness (17, 40, 0.5f);
    bus->slot (17).linkOn.store (1);
    bus->slot (17).lookaheadBlocks.store (20);
    bus->releaseSlot (17);

    k4748dsp::LinkBlockPayload p;
    float power = 0.0f;
    EXPECT_FALSE (bus->readRecord (17, 1000, p));
    EXPECT_FALSE (bus->readLoudness (17, 40, power));
    EXPECT_EQ (bus->slot (17).linkOn.load(), 0);
    EXPECT_EQ (bus->slot (17).timelineEnd.load(), k4748dsp::InstanceLinkBus::none);

    // Slot 17 is the only free one, so the claim must return it, and the next claim finds the bus
    // full again.
    EXPECT_EQ (bus->claimSlot(), 17);
    EXPECT_EQ (bus->slot (17).lookaheadBlocks.load(), k4748dsp::InstanceLinkBus::startLookaheadBlocks);
    EXPECT_EQ (bus->claimSlot(), -1);
}

TEST_F (BusFixture, ASlotSeenFreeIsAlreadyClean)
{
    // The claimed flag is cleared last: whoever sees it free finds no record of the old owner.
    for (int round = 0; round < 50; ++round)
    {
        const int s = bus->claimSlot();
        ASSERT_GE (s, 0);
        // One block per record index, so each of the slot's records holds a key other than none
        // before the release.
        for (std::int64_t b = 0; b < k4748dsp::InstanceLinkBus::numRecords; ++b)
            bus->writeRecord (s, b, payloadFor ((float) b));

        std::atomic<bool> leftovers { false };
        std::thread watcher ([&]
        {
            // The acquire load keeps the relaxed key loads below from moving ahead of it. Without
            // it the watcher could see the slot free and still read old keys.
            while (bus->slot (s).claimed.load (std::memory_order_acquire) != 0)
                std::this_thread::yield();
            for (const auto& r : bus->slot (s).records)
                if (r.key.load (std::memory_order_relaxed) != k4748dsp::InstanceLinkBus::none)
                    leftovers = true;
        });
        bus->releaseSlot (s);
        watcher.join();
        ASSERT_FALSE (leftovers.load()) << "round " << round;
    }
}

TEST_F (BusFixture, NegativeBlocksAreNeverWrittenAndIndicesWrapAsAFloorModulo)
{
    const int s = bus->claimSlot();
    // 256 records: -1 wraps to 255, -256 to 0 and -257 to 255 again. A plain C++ remainder would
    // give -1 for the first and index outside the array.
    EXPECT_EQ (k4748dsp::InstanceLinkBus::recordIndex (-1), 255);
    EXPECT_EQ (k4748dsp::InstanceLinkBus::recordIndex (-256), 0);
    EXPECT_EQ (k4748dsp::InstanceLinkBus::recordIndex (-257), 255);
    EXPECT_EQ (k4748dsp::InstanceLinkBus::loudnessIndex (-1), 31);

    // Blocks 255 and -1 share index 255, so a write of -1 that got through would replace the 9
    // with a 1.
    bus->writeRecord (s, 255, payloadFor (9.0f));
    bus->writeRecord (s, -1, payloadFor (1.0f));
    bus->writeLoudness (s, -1, 2.0f);

    k4748dsp::LinkBlockPayload p;
    ASSERT_TRUE (bus->readRecord (s, 255, p));
    EXPECT_EQ (p.power, 9.0f);
    EXPECT_FALSE (bus->readRecord (s, -1, p));
    float power = 0.0f;
    EXPECT_FALSE (bus->readLoudness (s, -1, power));
    // Nothing outside the own slot moved.
    EXPECT_EQ (bus->slot (s + 1).records[255].key.load(), k4748dsp::InstanceLinkBus::none);
}

TEST_F (BusFixture, ReadersOnOtherThreadsNeverSeeATornRecord)
{
    const int s = linkedSlot (48000.0);
    constexpr std::int64_t block = 77;
    constexpr long wantedOverlapping = 1000;
    std::atomic<bool> writing { true };
    std::atomic<long> acceptedWhileWriting { 0 }, torn { 0 };

    // The same block is rewritten with new payloads, as a stopped transport does. The writer
    // keeps going until the readers have taken enough whole reads in the middle of its writes
    // (or a generous limit passes, which the count below then shows).
    std::thread writer ([&]
    {
        // At least 200000 writes; after that it goes on only while the readers have fewer than
        // 1000 overlapping reads, and stops at 50 million in any case.
        for (int v = 0; v < 200000 || (acceptedWhileWriting.load() < wantedOverlapping && v < 50000000); ++v)
        {
            // Values stay below 1000, where floats hold whole numbers exactly, so the equality
            // checks in the readers need no tolerance.
            bus->writeRecord (s, block, payloadFor ((float) (v % 1000)));
            bus->writeLoudness (s, block, (float) v);
        }
        writing = false;
    });

    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r)
        readers.emplace_back ([&]
        {
            k4748dsp::LinkBlockPayload p;
            while (writing.load())
            {
                // A refused read is no failure: the reader simply tries again. Only a read that
                // was accepted and still disagrees with itself counts as torn.
                if (bus->readRecord (s, block, p))
                {
                    if (! consistent (p))
                        ++torn;
                    else if (writing.load())
                        ++acceptedWhileWriting; // began and ended while the writer ran
                }
                // With -1 no slot is the caller's own. One slot is linked, so a count of 1 means
                // sumPower is v and maxLimiterPeak v + 1, for example 7 and 8; anything else mixes
                // two writes. A count of 0 is let through.
                const auto summary = bus->summarise (-1, block, 48000.0);
                if (summary.count == 1 && summary.maxLimiterPeak != summary.sumPower + 1.0f)
                    ++torn;
            }
        });

    writer.join();
    for (auto& t : readers)
        t.join();

    EXPECT_EQ (torn.load(), 0);
    EXPECT_GE (acceptedWhileWriting.load(), 1) << "no read overlapped the writes: the test proved nothing";

    // Once the writer is done the record is stable and reads whole.
    k4748dsp::LinkBlockPayload last;
    ASSERT_TRUE (bus->readRecord (s, block, last));
    EXPECT_TRUE (consistent (last));
}

TEST_F (BusFixture, SummaryPoolsLinkedMembersOfTheSameRateOnly)
{
    const int a = linkedSlot (48000.0);
    const int b = linkedSlot (48000.0);
    const int otherRate = linkedSlot (44100.0);
    const int unlinked = bus->claimSlot();
    // Same rate as a and b but linkOn is never set, so only the missing link can keep this slot
    // out.
    bus->slot (unlinked).sampleRate.store (48000.0);
    const int stale = linkedSlot (48000.0);

    constexpr std::int64_t block = 1000;
    auto pa = payloadFor (1.0f), pb = payloadFor (2.0f);
    pa.leaderValid = false;              // a offers no leader, so b leads
    // Block 990 lies within the 255 blocks before 1000. The 13 that payloadFor(2) sets would be
    // too old, and no leader would be found.
    pb.leaderBlock = block - 10;
    pa.composure = 0.2f, pb.composure = 0.6f;
    pa.ceiling = -1.0f, pb.ceiling = -3.0f;
    pa.groupLevel = -6.0f, pb.groupLevel = -20.0f;
    bus->writeRecord (a, block, pa);
    bus->writeRecord (b, block, pb);
    bus->writeRecord (otherRate, block, payloadFor (50.0f));
    bus->writeRecord (unlinked, block, payloadFor (60.0f));
    // 744 and 1000 both leave 232 modulo 256, so this record sits where block 1000 would, and only
    // its block number tells them apart.
    bus->writeRecord (stale, block - 256, payloadFor (70.0f)); // same index, older block

    // Only a and b count: power 1 + 2 = 3, the larger peak of 2 and 3, composure (0.2 + 0.6) / 2 =
    // 0.4, ceiling (-1 - 3) / 2 = -2 and the louder group level, -6.
    const auto s = bus->summarise (b, block, 48000.0);
    EXPECT_EQ (s.count, 2);
    EXPECT_TRUE (s.selfIncluded);
    EXPECT_EQ (s.memberMask, ((std::uint64_t) 1 << a) | ((std::uint64_t) 1 << b));
    EXPECT_FLOAT_EQ (s.sumPower, 3.0f);
    EXPECT_FLOAT_EQ (s.maxLimiterPeak, 3.0f);
    EXPECT_FLOAT_EQ (s.avgComposure, 0.4f);
    EXPECT_FLOAT_EQ (s.avgCeiling, -2.0f);
    EXPECT_FLOAT_EQ (s.maxGroupLevel, -6.0f);
    ASSERT_TRUE (s.leaderFound);
    EXPECT_EQ (s.leaderBlock, block - 10);
    EXPECT_FLOAT_EQ (s.leader.position, pb.leader.position);

    EXPECT_FALSE (bus->summarise (otherRate + 10, block, 48000.0).selfIncluded);
    EXPECT_EQ (bus->summarise (a, -5, 48000.0).count, 0);
    // Counts b, otherRate and stale: here the link flag alone decides, not the rate or the block.
    EXPECT_EQ (bus->countLinkedOthers (a), 3);
}

TEST_F (BusFixture, LeadersOutsideTheRecordWindowAreRefused)
{
    struct Case
    {
        std::int64_t leaderBlock;
        bool found;
    };
    constexpr std::int64_t block = 5000;
    // For block 5000 a leader may come from 4745 to 4999. 4744 is one too old, and the block
    // itself is refused because a leader must lie before it.
    const Case cases[] = { { block - 1, true }, { block - 255, true }, { block - 256, false }, { block, false }, { k4748dsp::InstanceLinkBus::none, false } };

    const int s = linkedSlot (48000.0);
    for (const auto& c : cases)
    {
        auto p = payloadFor (1.0f);
        p.leaderBlock = c.leaderBlock;
        bus->writeRecord (s, block, p);
        EXPECT_EQ (bus->summarise (s, block, 48000.0).leaderFound, c.found) << c.leaderBlock;
    }

    bus->withdrawLeaders (s);
    k4748dsp::LinkBlockPayload read;
    ASSERT_TRUE (bus->readRecord (s, block, read)); // withdrawing keeps the record
    EXPECT_FALSE (read.leaderValid);
}

TEST (InstanceLinkBusShared, OneBusWhileAnyoneHoldsIt)
{
    auto first = k4748dsp::InstanceLinkBus::getShared();
    auto second = k4748dsp::InstanceLinkBus::getShared();
    EXPECT_EQ (first.get(), second.get());

    std::vector<std::thread> threads;
    // Each thread writes its own element, so no lock is needed. The raw pointers stay valid
    // because first and second hold the bus throughout.
    std::vector<k4748dsp::InstanceLinkBus*> seen (8, nullptr);
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back ([&seen, i] { seen[i] = k4748dsp::InstanceLinkBus::getShared().get(); });
    for (auto& t : threads)
        t.join();
    for (auto* p : seen)
        EXPECT_EQ (p, first.get());

    // With the last holder gone the bus goes, and the next instance starts a fresh one.
    first->generation.store (5);
    // A weak pointer sees the bus die without keeping it alive.
    std::weak_ptr<k4748dsp::InstanceLinkBus> watch = first;
    first.reset();
    second.reset();
    ASSERT_TRUE (watch.expired());
    // The mark of 5 is what tells the buses apart; a new bus could land at the old address, so
    // comparing pointers would prove nothing.
    EXPECT_EQ (k4748dsp::InstanceLinkBus::getShared()->generation.load(), 0);
}

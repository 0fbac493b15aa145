#include "engine/KeyLinkClient.h"

#include <gtest/gtest.h>

#include <array>

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 512;

/** One instance's client on the process-wide bus, without a processor around it. */
struct LinkedClient
{
    LinkedClient()
    {
        client.claimSlot();
        client.setLinkOn (true);
    }
    ~LinkedClient() { client.releaseSlot(); }

    void prepare() { client.prepare (rate, block, 2, false); }

    /** Pools and publishes one chunk at a timeline position, as the chain does. */
    void publishChunk (juce::int64 position)
    {
        const KeyLinkClient::ChunkFacts facts{position, true, true, false, block};
        const auto state = client.pool (facts);
        const KeyLinkClient::BlockFacts blockFacts{-20.0f, 0.0f, 0.5f, 0.0f, -1.0f, true, foresight.data()};
        client.publishBlocks (facts, blockFacts, state);
    }

    PublishedMeters published;
    KeyLinkClient client{published};
    std::array<float, 256> foresight{};
};
} // namespace

TEST (KeyLinkClient, APreparingMemberAdoptsTheGroupsLargestLookaheadAndReportsItsLatency)
{
    LinkedClient a;
    a.prepare();
    ASSERT_GE (a.client.getSlot(), 0);
    a.client.setLookaheadRequirement (20);
    a.publishChunk (0);

    // Two 512-sample blocks of look-ahead would do at this block size; the floor is eight.
    LinkedClient b;
    b.prepare();
    ASSERT_GE (b.client.getSlot(), 0);
    EXPECT_EQ (b.client.defaultLookaheadBlocks(), 8);
    EXPECT_EQ (b.client.getLookaheadRequirement(), 20);

    // The link delay is one host block plus the look-ahead; the oversampler adds 3 samples.
    const juce::ScopedLock sl (b.client.getLatencyLock());
    EXPECT_EQ (b.client.updateRequestedDelay(), 3 + block + 512 * 20);
    EXPECT_EQ (b.client.getRequestedLinkDelay(), block + 512 * 20);
    EXPECT_EQ (b.client.getAppliedDelay(), block + 512 * 20);

    // Switched off, only the oversampler's round trip is left.
    b.client.setLinkOn (false);
    EXPECT_EQ (b.client.updateRequestedDelay(), 3);
}

TEST (KeyLinkClient, ATimerServicesAMeterResetOnlyAfterThreeTicksWithoutABlock)
{
    LinkedClient a;
    a.prepare();
    a.published.meterResetRequested.store (true);

    for (int tick = 1; tick <= 3; ++tick)
    {
        a.client.serviceStalledMeterReset (false, false);
        EXPECT_FALSE (a.published.meterBankResetRequested.load()) << tick;
    }
    // A block arriving restarts the count.
    a.published.blockCounter.fetch_add (1);
    for (int tick = 1; tick <= 4; ++tick)
    {
        a.client.serviceStalledMeterReset (false, false);
        EXPECT_FALSE (a.published.meterBankResetRequested.load()) << tick;
    }
    a.client.serviceStalledMeterReset (false, false);
    EXPECT_TRUE (a.published.meterBankResetRequested.load());
    EXPECT_FALSE (a.published.meterResetRequested.load());
    EXPECT_EQ (a.published.linkMeterResetCount.load(), 1);
    EXPECT_EQ (a.published.groupIntegrated.load(), -140.0f);
}

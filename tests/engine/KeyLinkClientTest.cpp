#include "engine/KeyLinkClient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <vector>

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

// The displayed limiter peak of a chunk is the largest per-sample peak that left the link delay
// in it: the peak of the sample L earlier, nothing while the delay fills after a restart.
TEST (KeyLinkClient, TheDelayedDetectorPeakIsTheLargestOfThoseLeavingTheDelay)
{
    LinkedClient a;
    a.prepare();
    const int L = a.client.getAppliedDelay();
    ASSERT_GT (L, block);

    std::mt19937 rng (3);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    std::vector<float> history; // every base-rate sample's peak so far
    // Chunks shorter than, equal to and longer than the prepared block; some without per-sample reductions.
    const int sizes[] = {512, 1, 37, 512, 1500, 200, 512, 3, 2048};
    for (int round = 0; round < 8; ++round)
    {
        for (const int n : sizes)
        {
            const bool perSample = (n + round) % 3 != 0;
            const float limiterPeak = 6.0f * unit (rng);
            std::vector<float> grOut ((size_t) (8 * n));
            for (auto& g : grOut)
                g = unit (rng) < 0.3f ? 0.0f : 9.0f * unit (rng);

            float expected = 0.0f;
            for (int i = 0; i < n; ++i)
            {
                const float peak =
                    perSample ? *std::max_element (grOut.begin() + 8 * i, grOut.begin() + 8 * i + 8) : limiterPeak;
                const auto t = history.size();
                if ((int) t >= L)
                    expected = std::max (expected, history[t - (size_t) L]);
                history.push_back (peak);
            }

            EXPECT_EQ (a.client.delayDetectorPeaks (perSample ? grOut.data() : nullptr, limiterPeak, n), expected)
                << "chunk of " << n << " at " << history.size();
            a.client.advanceLinkRings (8 * n);
        }
    }
    EXPECT_GT (history.size(), (size_t) L + 10000);
}

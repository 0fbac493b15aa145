/*
 * Settles how far the group looks ahead and turns each pooled 512-sample block into gain steps and
 * loudness figures. A late peer is noted by detectJoiners with its lag; once its timeline passes
 * the noted block, scanPeers hands the lag to negotiateLookahead, which raises the look-ahead and
 * asks for a new sync. Gain steps go into a ring indexed by timeline step, written by
 * computeGroupBlock or holdGroupBlock and read through groupGainAt.
 */
#include "engine/KeyLinkClient.h"

#include "dsp/stabiliser/DriftGenerator.h"
#include "dsp/util/IntegerMath.h"
#include "processor/ProcessorConstants.h"

#include <cmath>

namespace
{
constexpr auto relaxed = std::memory_order_relaxed;
constexpr int blockLength = k4748dsp::InstanceLinkBus::blockLength;
// Catch-up after adopting a leader never reaches further back than the record ring.
constexpr juce::int64 maxCatchUpBlocks = k4748dsp::InstanceLinkBus::numRecords - 1;
// A peer counts as near while its timeline lies within this of ours (beyond two chunks).
constexpr juce::int64 nearPeerSlack = 32768;
constexpr int maxJoinLag = 64;
constexpr float silentPower = 1.0e-20f;
} // namespace

//==============================================================================
int KeyLinkClient::negotiateLookahead (juce::int64 p, int n, double fs) noexcept
{
    const int d = defaultLookaheadBlocks();
    int requirement = juce::jlimit (d, maxLookaheadBlocks, lookaheadRequirement.load (relaxed));
    lookaheadRequirement.store (requirement, relaxed);
    int e = requirement;
    const bool offline = offlineLookahead.load (relaxed);
    if (offline)
        e = juce::jmin (juce::jmax (e, forcedLookahead), maxLookaheadBlocks);

    // Lags noted in the other render mode no longer apply, so pending joins and the hold are
    // dropped.
    if (offline != offlineLookaheadBefore)
    {
        offlineLookaheadBefore = offline;
        for (auto& peer : peers)
            peer.pendingBlock = noPosition;
        pendingJoinLag = 0;
        lookaheadHoldUntil = noPosition;
    }

    bool joinCompleted = false;
    int result = scanPeers (p, n, fs, offline, e, joinCompleted);

    if (pendingJoinLag > result)
    {
        // At most one raise per second for a join, with four blocks to spare: a lag of 20 against
        // a look-ahead of 8 gives 24, a lag of 30 is capped at 32.
        if (lookaheadHoldUntil == noPosition || p >= lookaheadHoldUntil)
            result = juce::jmin (maxLookaheadBlocks, juce::jmax (result + 1, pendingJoinLag + 4));
        if (result >= pendingJoinLag)
            pendingJoinLag = 0;
    }
    else
    {
        pendingJoinLag = 0;
    }

    if (offline)
        forcedLookahead = result;

    // The result starts at e and can only grow, so a difference is always a raise.
    if (result != e)
    {
        // An offline raise stays in forcedLookahead and leaves the requirement for real time
        // alone.
        if (! offline)
            lookaheadRequirement.store (result, relaxed);
        lookaheadHoldUntil = p + (juce::int64) fs;
        for (auto& peer : peers)
            peer.pendingBlock = noPosition;
        if (result > e && (joinCompleted || joinState))
        {
            // The raise moves the point at which blocks are pooled, so the group state has to be
            // synced afresh after a wait of one second.
            groupSynced = false;
            waitUntil = p + (juce::int64) fs;
            joinState = false;
            resyncRequested = true;
        }
    }
    return result;
}

// The largest look-ahead among the near, moving peers; completes the joins their records now cover.
int KeyLinkClient::scanPeers (juce::int64 p, int n, double fs, bool offline, int result, bool& joinCompleted) noexcept
{
    for (int i = 0; i < k4748dsp::InstanceLinkBus::numSlots; ++i)
    {
        if (i == linkSlot)
            continue;
        auto& peer = peers[(size_t) i];
        const auto& s = linkBus->slot (i);
        const auto end = s.timelineEnd.load (relaxed);
        if (s.claimed.load (relaxed) == 0 || s.linkOn.load (relaxed) == 0 || s.sampleRate.load (relaxed) != fs ||
            end == k4748dsp::InstanceLinkBus::none)
        {
            // A peer that left, changed its rate or lost its timeline starts from nothing if it
            // comes back.
            peer = PeerState{};
            continue;
        }

        // The first sighting does not count as movement; a peer must be seen at two different
        // positions before its look-ahead matters.
        if (peer.lastTimeline != noPosition && peer.lastTimeline != end)
            peer.advancedAt = p;
        peer.lastTimeline = end;

        const int peerChunk = s.chunkLength.load (relaxed);
        if (peer.pendingBlock != noPosition)
        {
            // A changed count means that the peer's timeline jumped, so the noted lag is
            // worthless.
            if (s.discontinuities.load (relaxed) != peer.pendingDiscontinuities)
            {
                peer.pendingBlock = noPosition;
            }
            else if (peer.pendingBlock * blockLength < end)
            {
                pendingJoinLag = juce::jmax (pendingJoinLag, peer.pendingLag);
                peer.pendingBlock = noPosition;
                // The join is given up when the peer takes too long. With a peer chunk of 1024, a
                // lag of 12 and a look-ahead of 8, that is after more than 4 + 12 + 4 + 8 = 28
                // blocks.
                joinCompleted = true;
            }
            else if (k4748dsp::floorDiv (p, blockLength) - peer.pendingBlock >
                     (2 * peerChunk) / blockLength + peer.pendingLag + 4 + result)
            {
                peer.pendingBlock = noPosition;
            }
        }

        if (peer.advancedAt != noPosition)
        {
            const juce::int64 span = juce::jmax (1, peerChunk) + n;
            // With both chunks at 512 samples the span is 1024: the peer must have moved within
            // the last 2048 samples and lie within 33792 of this position.
            if (p - peer.advancedAt <= 2 * span && std::abs (p - end) <= span + nearPeerSlack)
            {
                const int theirs = offline ? s.forcedLookahead.load (relaxed) : s.lookaheadBlocks.load (relaxed);
                result = juce::jmax (result, juce::jmin (maxLookaheadBlocks, theirs));
            }
        }
    }
    return result;
}

void KeyLinkClient::detectJoiners (
    const k4748dsp::LinkGroupSummary& summary, juce::int64 decided, juce::int64 current, int h, double fs) noexcept
{
    bool pending = false;
    for (int i = 0; i < k4748dsp::InstanceLinkBus::numSlots; ++i)
    {
        if (i == linkSlot)
            continue;
        auto& peer = peers[(size_t) i];
        if (peer.pendingBlock != noPosition)
        {
            pending = true;
            continue;
        }
        const auto& s = linkBus->slot (i);
        const auto end = s.timelineEnd.load (relaxed);
        // Only a peer outside the pooled group that runs the same rate and the same applied delay
        // can be measured, as another delay would distort its lag.
        if ((summary.memberMask & ((std::uint64_t) 1 << i)) != 0 || s.claimed.load (relaxed) == 0 ||
            s.linkOn.load (relaxed) == 0 || s.sampleRate.load (relaxed) != fs || joinSettle > 0 ||
            s.appliedDelay.load (relaxed) != appliedLinkDelay || end == k4748dsp::InstanceLinkBus::none)
            continue;

        // The peer's newest sample is end - 1: an end of 5120 lies in block 9, so against current
        // block 22 the lag is 13. A lag up to h is already covered by the look-ahead and needs no
        // join.
        const auto lag = current - k4748dsp::floorDiv (end - 1, blockLength);
        if (lag > h && lag <= maxJoinLag)
        {
            peer.pendingBlock = decided;
            peer.pendingLag = (int) lag;
            peer.pendingDiscontinuities = s.discontinuities.load (relaxed);
            pending = true;
        }
    }

    if (pending || pendingJoinLag > 0)
    {
        // While a join is negotiated, no record offers a leader.
        if (! joinState)
            linkBus->withdrawLeaders (linkSlot);
        joinState = true;
    }
    else
    {
        joinState = false;
    }
}

//==============================================================================
void KeyLinkClient::computeGroupBlock (const k4748dsp::LinkGroupSummary& s, juce::int64 a, double fs) noexcept
{
    const int b = groupFollower.stepLengthSamples();
    if (b < 1 || fs <= 0.0)
        return;

    groupFollower.setComposure (s.avgComposure);

    float excess = 0.0f;
    // The power test keeps log10 away from zero. The excess is the summed level in dB plus the
    // head room, less the average ceiling, and never negative.
    if (s.anyGateOpen && s.sumPower > silentPower)
        excess = juce::jmax (0.0f, 10.0f * std::log10 (s.sumPower) + procconst::stabiliserHeadroomDb - s.avgCeiling);

    // Steps sit on multiples of b on the timeline, not at the block's start, so all members
    // compute the same ones. With b = 48, block 1 covers 512 to 1023 and gets steps at 528 to
    // 1008.
    for (juce::int64 pos = k4748dsp::ceilDiv (a * blockLength, b) * b; pos < a * blockLength + blockLength; pos += b)
    {
        float target = 0.0f;
        if (s.anyGateOpen)
        {
            // The phase is timeline time, so every member drifts alike.
            const double e = juce::jlimit (0.0f, 1.0f, s.avgEnergy);
            const double phase = juce::MathConstants<double>::twoPi * (double) pos / fs;
            const double drift =
                k4748dsp::driftDb (phase, k4748dsp::DriftGenerator::depthAFor (e), k4748dsp::DriftGenerator::depthBFor (e));
            target = juce::jmax (0.0f, (float) (drift + excess) + s.maxForesight);
        }
        // With the gates closed the follower still steps, towards a target of 0, so the gain does
        // not freeze.
        groupGr = groupFollower.step (s.maxLimiterPeak, target);

        storeGroupStep (pos / b);
    }
    lastGroupBlock = a;
}

void KeyLinkClient::storeGroupStep (juce::int64 step) noexcept
{
    const auto size = (juce::int64) groupGainRing.size();
    // After a gap the valid range starts again at this step, otherwise groupGainAt could return
    // entries from before the jump.
    if (groupRingLast == noPosition || step != groupRingLast + 1)
        groupRingFirst = step;
    groupRingLast = step;
    // The double modulo keeps negative timeline steps in range: step -3 in a ring of 512 lands on
    // entry 509.
    if (size > 0)
        groupGainRing[(size_t) (((step % size) + size) % size)] = groupGr;
}

// Repeats the last gain without moving the follower, which keeps the ring's steps contiguous.
void KeyLinkClient::holdGroupBlock (juce::int64 a) noexcept
{
    const int b = groupFollower.stepLengthSamples();
    if (b < 1)
        return;
    for (juce::int64 pos = k4748dsp::ceilDiv (a * blockLength, b) * b; pos < a * blockLength + blockLength; pos += b)
        storeGroupStep (pos / b);
    lastGroupBlock = a;
}

float KeyLinkClient::groupGainAt (juce::int64 k) const noexcept
{
    const auto size = (juce::int64) groupGainRing.size();
    if (groupRingLast == noPosition || size == 0)
        return groupGr;
    // Steps outside the stored range take the nearest one still held. With first 100, last 700 and
    // 512 entries, readable steps run from 189 to 700.
    k = juce::jlimit (juce::jmax (groupRingFirst, groupRingLast - size + 1), groupRingLast, k);
    return groupGainRing[(size_t) (((k % size) + size) % size)];
}

//==============================================================================
void KeyLinkClient::resetGroupLoudness() noexcept
{
    groupLoudness.reset();
    published.groupIntegrated.exchange (-140.0f);
    published.groupRange.exchange (0.0f);
    published.groupMaxShown.exchange (-140.0f);
}

void KeyLinkClient::poolGroupLoudness (const k4748dsp::LinkGroupSummary& summary, juce::int64 a, LinkChunkState& state) noexcept
{
    k4748dsp::GroupLoudnessPool::Timing timing;
    timing.block100ms = linkMeterFeed.block100ms;
    timing.blockSize = blockSizeShared.load (relaxed);
    timing.appliedLinkDelay = appliedLinkDelay;
    // The timing describes the previous chunk, not the one being processed. Before there is one,
    // both bounds are noPosition and the length is 0.
    timing.chunkStart = previousChunkStart;
    timing.chunkLength = (int) (previousChunkEnd - previousChunkStart);
    // The flag is only ever set here, so a reset asked for earlier in the same chunk is kept.
    if (groupLoudness.pool (*linkBus, sampleRate, summary, a, timing))
        state.resetMeters = true;
    published.groupMaxShown.store (groupLoudness.maxLevel(), relaxed);
    published.groupIntegrated.store (groupLoudness.integrated(), relaxed);
    published.groupRange.store (groupLoudness.range(), relaxed);
}

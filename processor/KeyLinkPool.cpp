/*
 * Turns the block records that linked instances publish on a shared bus into one common gain
 * reduction. For each chunk poolKeyLink agrees on a lookahead, summarises the block lying that far
 * back and steps the group follower up to it; publishLinkBlocks then writes this instance's own
 * records, using the state poolKeyLink returned. Steps and blocks sit at fixed timeline positions,
 * so members with different chunk sizes compute the same values. An instance that joins late
 * copies a leader's follower motion and replays the blocks since. A jump in the timeline withdraws
 * the records and starts the synchronisation again.
 */
#include "processor/PluginProcessor.h"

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
// A peer more blocks behind than this is not taken up as a joiner.
constexpr int maxJoinLag = 64;
// Keeps the logarithm in computeGroupBlock away from zero; this power corresponds to -200 dB.
constexpr float silentPower = 1.0e-20f;
constexpr float quietLoudness = -130.0f;
constexpr float maxForesightDb = 2.0f;
} // namespace

//==============================================================================
int PluginProcessor::negotiateLookahead (juce::int64 p, int n, double fs) noexcept
{
    // Returns how many blocks back the group decides. The result starts at the own requirement and
    // is only raised from there, by nearby peers or by a joiner that lags further behind.
    const int d = defaultLookaheadBlocks();
    int requirement = juce::jlimit (d, maxLookaheadBlocks, lookaheadRequirement.load (relaxed));
    lookaheadRequirement.store (requirement, relaxed);
    int e = requirement;
    const bool offline = offlineLookahead.load (relaxed);
    // Offline the raised value lives in forcedLookahead, so the stored realtime requirement isn't
    // changed by a render.
    if (offline)
        e = juce::jmin (juce::jmax (e, forcedLookahead), maxLookaheadBlocks);

    if (offline != offlineLookaheadBefore)
    {
        offlineLookaheadBefore = offline;
        // Lags measured in the other mode no longer apply, so unfinished joins are dropped.
        for (auto& peer : peers)
            peer.pendingBlock = noPosition;
        pendingJoinLag = 0;
        lookaheadHoldUntil = noPosition;
    }

    int result = e;
    bool joinCompleted = false;
    for (int i = 0; i < k4748dsp::InstanceLinkBus::numSlots; ++i)
    {
        if (i == linkSlot)
            continue;
        auto& peer = peers[(size_t) i];
        const auto& s = linkBus->slot (i);
        const auto end = s.timelineEnd.load (relaxed);
        if (s.claimed.load (relaxed) == 0 || s.linkOn.load (relaxed) == 0 || s.sampleRate.load (relaxed) != fs || end == k4748dsp::InstanceLinkBus::none)
        {
            // An unusable peer loses its whole history and has to be seen moving again before it
            // counts.
            peer = PeerState {};
            continue;
        }

        // The first sighting is not an advance. Only a timeline end that differs from the last one
        // seen shows that the peer is running.
        if (peer.lastTimeline != noPosition && peer.lastTimeline != end)
            peer.advancedAt = p;
        peer.lastTimeline = end;

        const int peerChunk = s.chunkLength.load (relaxed);
        if (peer.pendingBlock != noPosition)
        {
            if (s.discontinuities.load (relaxed) != peer.pendingDiscontinuities)
            {
                // The peer has jumped, so the block it was expected to reach says nothing about
                // its lag any more.
                peer.pendingBlock = noPosition;
            }
            else if (peer.pendingBlock * blockLength < end)
            {
                // The peer's timeline has now passed the start of the awaited block. Its lag
                // becomes a request for more lookahead, and the largest one wins when several
                // peers finish together.
                pendingJoinLag = juce::jmax (pendingJoinLag, peer.pendingLag);
                peer.pendingBlock = noPosition;
                joinCompleted = true;
            }
            else if (k4748dsp::floorDiv (p, blockLength) - peer.pendingBlock > (2 * peerChunk) / blockLength + peer.pendingLag + 4 + result)
            {
                // Gives up on a peer that doesn't arrive. With a peer chunk of 2 blocks, a lag of
                // 6 and a result of 4, that is after more than 4 + 6 + 4 + 4 = 18 blocks.
                peer.pendingBlock = noPosition;
            }
        }

        if (peer.advancedAt != noPosition)
        {
            const juce::int64 span = juce::jmax (1, peerChunk) + n;
            // With chunks of 512 and 256 samples the span is 768: the peer must have moved within
            // the last 1536 samples and lie within 33536 of our position. A stopped or distant
            // peer thus can't raise the lookahead.
            if (p - peer.advancedAt <= 2 * span && std::abs (p - end) <= span + nearPeerSlack)
            {
                // A peer in realtime publishes a forced lookahead of 0, which leaves the result as
                // it is.
                const int theirs = offline ? s.forcedLookahead.load (relaxed) : s.lookaheadBlocks.load (relaxed);
                result = juce::jmax (result, juce::jmin (maxLookaheadBlocks, theirs));
            }
        }
    }

    if (pendingJoinLag > result)
    {
        // A lag of 7 against a result of 4 asks for 11, within the maximum. During the hold after
        // an earlier change the lag stays pending and is tried again with a later chunk.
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

    if (result != e)
    {
        if (! offline)
            lookaheadRequirement.store (result, relaxed);
        // Holds off further raises for joiners for one second. Awaited blocks are dropped too,
        // because they were chosen with the old lookahead.
        lookaheadHoldUntil = p + (juce::int64) fs;
        for (auto& peer : peers)
            peer.pendingBlock = noPosition;
        if (result > e && (joinCompleted || joinState))
        {
            // The raise lets a joiner in, so the group synchronises afresh. poolKeyLink waits up
            // to a second for a leader and fades if it was pooled before.
            groupSynced = false;
            waitUntil = p + (juce::int64) fs;
            joinState = false;
            resyncRequested = true;
        }
    }
    return result;
}

// Looks for linked peers that the summary missed only because they run too far behind, and notes
// the block each must reach. negotiateLookahead picks the result up with a later chunk.
void PluginProcessor::detectJoiners (const k4748dsp::LinkGroupSummary& summary, juce::int64 decided, juce::int64 current, int h, double fs) noexcept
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
        // The mask has one bit for each slot, so numSlots must not exceed 64. Peers with another
        // link delay are passed over, as are all newcomers while the own delay settles.
        if ((summary.memberMask & ((std::uint64_t) 1 << i)) != 0 || s.claimed.load (relaxed) == 0 || s.linkOn.load (relaxed) == 0
            || s.sampleRate.load (relaxed) != fs || joinSettle > 0 || s.appliedDelay.load (relaxed) != appliedLinkDelay || end == k4748dsp::InstanceLinkBus::none)
            continue;

        // The end is exclusive, hence the minus one. A peer whose last block is 90 while we are in
        // block 100 lags by 10; with h = 6 we decide block 94, which it hasn't reached.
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
void PluginProcessor::computeGroupBlock (const k4748dsp::LinkGroupSummary& s, juce::int64 a, double fs) noexcept
{
    const int b = groupFollower.stepLengthSamples();
    // A step length of 0 would divide by zero and never end the loop below.
    if (b < 1 || fs <= 0.0)
        return;

    groupFollower.setComposure (s.avgComposure);

    float excess = 0.0f;
    // A summed power of 0.1 is -10 dB; against an average ceiling of -12 that leaves 2 dB plus the
    // headroom constant. Negative results count as 0.
    if (s.anyGateOpen && s.sumPower > silentPower)
        excess = juce::jmax (0.0f, 10.0f * std::log10 (s.sumPower) + procconst::stabiliserHeadroomDb - s.avgCeiling);

    // Steps fall on multiples of b counted from timeline zero, not from the block. If blockLength
    // were 256 and b 48, block 1 would step at 288, 336, 384, 432 and 480, so each step belongs to
    // exactly one block.
    for (juce::int64 pos = k4748dsp::ceilDiv (a * blockLength, b) * b; pos < a * blockLength + blockLength; pos += b)
    {
        float target = 0.0f;
        if (s.anyGateOpen)
        {
            // The phase is timeline time, so every member drifts alike.
            const double e = juce::jlimit (0.0f, 1.0f, s.avgEnergy);
            const double phase = juce::MathConstants<double>::twoPi * (double) pos / fs;
            const double drift = k4748dsp::driftDb (phase, k4748dsp::DriftGenerator::depthAFor (e), k4748dsp::DriftGenerator::depthBFor (e));
            target = juce::jmax (0.0f, (float) (drift + excess) + s.maxForesight);
        }
        // With the gate closed the target is 0, but the follower still steps and still receives
        // the limiter peak.
        groupGr = groupFollower.step (s.maxLimiterPeak, target);

        storeGroupStep (pos / b);
    }
    lastGroupBlock = a;
}

// Stores the current groupGr under its step number. A step that doesn't follow the last one starts
// a new valid range, so groupGainAt can't read across a gap.
void PluginProcessor::storeGroupStep (juce::int64 step) noexcept
{
    const auto size = (juce::int64) groupGainRing.size();
    if (groupRingLast == noPosition || step != groupRingLast + 1)
        groupRingFirst = step;
    groupRingLast = step;
    // The double remainder keeps negative steps in range: step -3 in a ring of 512 goes to slot
    // 509.
    if (size > 0)
        groupGainRing[(size_t) (((step % size) + size) % size)] = groupGr;
}

// Repeats the last gain for a block without records. The follower stands still, while the ring
// stays free of gaps.
void PluginProcessor::holdGroupBlock (juce::int64 a) noexcept
{
    const int b = groupFollower.stepLengthSamples();
    if (b < 1)
        return;
    for (juce::int64 pos = k4748dsp::ceilDiv (a * blockLength, b) * b; pos < a * blockLength + blockLength; pos += b)
        storeGroupStep (pos / b);
    lastGroupBlock = a;
}

// Steps outside the stored range give the nearest stored one. With 512 slots, a first step of 0
// and a last of 1000, the range is 489 to 1000. With nothing stored, the current gain is returned.
float PluginProcessor::groupGainAt (juce::int64 k) const noexcept
{
    const auto size = (juce::int64) groupGainRing.size();
    if (groupRingLast == noPosition || size == 0)
        return groupGr;
    k = juce::jlimit (juce::jmax (groupRingFirst, groupRingLast - size + 1), groupRingLast, k);
    return groupGainRing[(size_t) (((k % size) + size) % size)];
}

//==============================================================================
void PluginProcessor::resetGroupLoudness() noexcept
{
    groupLoudness.reset();
    groupIntegrated.exchange (-140.0f);
    groupRange.exchange (0.0f);
    groupMaxShown.exchange (-140.0f);
}

// Needs the chunk bounds that poolKeyLink has already set for the current chunk. A reset reported
// by the pool is passed on to the local meters through the state.
void PluginProcessor::poolGroupLoudness (const k4748dsp::LinkGroupSummary& summary, juce::int64 a, LinkChunkState& state) noexcept
{
    k4748dsp::GroupLoudnessPool::Timing timing;
    timing.block100ms = linkMeterFeed.block100ms;
    timing.blockSize = blockSizeShared.load (relaxed);
    timing.appliedLinkDelay = appliedLinkDelay;
    timing.chunkStart = previousChunkStart;
    timing.chunkLength = (int) (previousChunkEnd - previousChunkStart);
    if (groupLoudness.pool (*linkBus, currentSampleRate, summary, a, timing))
        state.resetMeters = true;
    groupMaxShown.store (groupLoudness.maxLevel(), relaxed);
    groupIntegrated.store (groupLoudness.integrated(), relaxed);
    groupRange.store (groupLoudness.range(), relaxed);
}

//==============================================================================
void PluginProcessor::localMeterReset (LinkChunkState& state, juce::int64 p, int n) noexcept
{
    // Outside a group the reset acts at once. Inside one it travels with the first record that
    // starts in this chunk.
    if (! state.pooled)
        state.resetMeters = true;
    else if (k4748dsp::ceilDiv (p, blockLength) * blockLength < p + n)
        state.meterReset = true;
    else
        meterResetRequested.store (true); // no block starts here: the next chunk carries it
}

// Call once per chunk before publishLinkBlocks, which needs the returned state. The order inside
// matters: check continuity, negotiate the lookahead, summarise the decided block, then look for
// joiners against that summary.
PluginProcessor::LinkChunkState PluginProcessor::poolKeyLink (int n) noexcept
{
    LinkChunkState state;
    const double fs = currentSampleRate;
    metersRunningShown.store (metersActive, relaxed);
    state.active = linkSlot >= 0 && linkOn.load (relaxed) && timelineValid && n > 0 && fs > 0.0;

    if (linkSlot >= 0)
    {
        const int g = linkBus->generation.load (relaxed);
        // The first value seen is only remembered, so resets made before this instance took part
        // don't clear its meters.
        if (! generationSeen.load (relaxed))
        {
            seenGeneration.store (g, relaxed);
            generationSeen.store (true, relaxed);
        }
        else if (g != seenGeneration.load (relaxed))
        {
            seenGeneration.store (g, relaxed);
            if (state.active)
            {
                state.resetMeters = true;
                resetGroupLoudness();
            }
        }
    }

    int members = 0;
    if (state.active)
    {
        auto& own = linkBus->slot (linkSlot);
        const juce::int64 p = timelinePosition;
        // A chunk may repeat the last start or follow on from its end. Anything else is a jump:
        // the old records go, and the raised counter tells peers to drop what they were waiting
        // for.
        if (p != previousChunkStart && p != previousChunkEnd)
        {
            linkBus->clearRecords (linkSlot);
            own.timelineEnd.store (k4748dsp::InstanceLinkBus::none, relaxed);
            own.discontinuities.fetch_add (1, relaxed);
            groupSynced = false;
            peers.fill (PeerState {});
            lookaheadHoldUntil = waitUntil = noPosition;
            pendingJoinLag = 0;
        }
        // Must be read before the next line overwrites the previous start.
        state.positionRepeated = p == previousChunkStart;
        previousChunkStart = p;
        previousChunkEnd = p + n;
        joinSettle = juce::jmax (0, joinSettle - n);

        const int h = negotiateLookahead (p, n, fs);
        const juce::int64 c = k4748dsp::floorDiv (p, blockLength);
        // In block 100 with a lookahead of 6, the group decides block 94, which gives members
        // running behind time to publish it.
        const juce::int64 decided = c - h;
        const auto summary = linkBus->summarise (linkSlot, decided, fs);
        detectJoiners (summary, decided, c, h, fs);

        for (int i = 0; i < linkMeterFeed.numBlocks; ++i)
            if (linkMeterFeed.blockIndices[i] >= 0)
                linkBus->writeLoudness (linkSlot, linkMeterFeed.blockIndices[i], (float) linkMeterFeed.blockPowers[i]);

        // After a resync, pooling pauses until a leader turns up or the second is over.
        const bool waiting = ! groupSynced && ! summary.leaderFound && waitUntil != noPosition && p < waitUntil;
        members = summary.count;
        if (summary.count < 2 || ! summary.selfIncluded || waiting)
        {
            groupSynced = false;
        }
        else
        {
            // Taken before the follower moves, so groupStart and groupEnd span the whole change
            // within this chunk.
            const float start = groupGr;
            if (! groupSynced)
            {
                if (summary.leaderFound)
                {
                    // Resumes from the leader's motion. With a leader block of 90 and a decided
                    // block of 94, blocks 91 to 93 are replayed here and 94 is done by the loop
                    // below.
                    groupFollower.setMotion (summary.leader);
                    waitUntil = noPosition;
                    groupRingLast = noPosition;
                    lastGroupBlock = summary.leaderBlock;
                    for (auto a = summary.leaderBlock + 1; a < decided; ++a)
                    {
                        const auto earlier = linkBus->summarise (linkSlot, a, fs);
                        if (earlier.count == 0)
                            holdGroupBlock (a);
                        else
                            computeGroupBlock (earlier, a, fs);
                    }
                }
                else
                {
                    // No leader to copy: the follower starts from rest, and only the decided block
                    // is computed.
                    groupFollower.setMotion ({});
                    lastGroupBlock = decided - 1;
                    groupGr = 0.0f;
                    groupRingLast = noPosition;
                }
                groupSynced = true;
            }

            // Older records may have been overwritten, so the catch-up is limited. If the decided
            // block is the one already done, nothing runs and the gain stays.
            for (auto a = juce::jmax (lastGroupBlock + 1, decided - maxCatchUpBlocks); a <= decided; ++a)
            {
                const auto s = a == decided ? summary : linkBus->summarise (linkSlot, a, fs);
                if (s.count == 0)
                {
                    holdGroupBlock (a);
                }
                else
                {
                    computeGroupBlock (s, a, fs);
                    poolGroupLoudness (s, a, state);
                }
            }

            state.groupStart = start;
            state.groupEnd = groupGr;
            state.pooled = true;
            // The group gain is read at least one host block plus the lookahead late, even when
            // the link delay is shorter.
            if (appliedLinkDelay > 0)
                state.groupDelay = juce::jmax (appliedLinkDelay, blockSizeShared.load (relaxed) + blockLength * h);
        }

        if (meterResetRequested.exchange (false))
        {
            const bool offline = isNonRealtime();
            const bool idle = ! metersActive && ! offline;
            const bool stopped = lastMeterResetTimelineValid && lastMeterResetPosition == p && ! offline;
            // Raising the generation reaches the linked partners even when the timeline stands
            // still. This instance sees the new number on its next call and resets then too.
            if ((idle || stopped) && linkedPartners.load (relaxed) > 0)
                linkBus->generation.fetch_add (1);
            else
                localMeterReset (state, p, n);
        }
        lastMeterResetPosition = p;
        lastMeterResetTimelineValid = timelineValid;
    }
    else
    {
        groupSynced = false;
        previousChunkStart = previousChunkEnd = noPosition;
        if (linkSlot >= 0)
        {
            auto& own = linkBus->slot (linkSlot);
            // Withdraws from the group, so peers stop counting this slot.
            own.timelineEnd.store (k4748dsp::InstanceLinkBus::none, relaxed);
            own.forcedLookahead.store (0, relaxed);
        }
        if (meterResetRequested.exchange (false))
        {
            state.resetMeters = true;
            resetGroupLoudness();
            pooledWhenActive = false;
        }
    }

    // A 200 ms crossfade whenever the source of the applied gain reduction changes.
    const bool resync = std::exchange (resyncRequested, false);
    if ((resync && wasPooled) || state.pooled != wasPooled || (state.pooled && members != lastMemberCount))
    {
        // The fade starts from the gain last applied, so the level doesn't jump.
        grFadeFrom = lastAppliedGr;
        grFadeProgress = 0.0f;
        if (metersActive)
            resetGroupLoudness();
    }
    else if (state.pooled && wasPooled && state.groupDelay != previousGroupDelay)
    {
        // Only the read position has moved, so the group loudness is kept.
        grFadeFrom = lastAppliedGr;
        grFadeProgress = 0.0f;
    }
    previousGroupDelay = state.groupDelay;
    lastMemberCount = members;
    wasPooled = state.pooled;

    // While the meters are idle, the link display stays on if the group was pooled when they last
    // ran and partners remain.
    const bool idleHeld = ! metersActive && linkOn.load (relaxed) && pooledWhenActive && linkedPartners.load (relaxed) > 0;
    if (metersActive)
        pooledWhenActive = state.pooled;
    linkIdleHeld.exchange (idleHeld);
    linkPooled.exchange (state.pooled);
    linkShown.exchange (state.pooled || idleHeld);

    if (state.resetMeters)
        linkMeterResetCount.fetch_add (1, relaxed);
    groupGrShown.store (groupGr, relaxed);
    lastGroupBlockShown.store (state.pooled ? lastGroupBlock : noPosition, relaxed);
    return state;
}

//==============================================================================
void PluginProcessor::publishLinkBlocks (int n, float loudness, float limiterPeak, float composure, float ceiling, bool gateOpen,
                                         const LinkChunkState& state) noexcept
{
    if (! state.active)
        return;

    k4748dsp::LinkBlockPayload payload;
    // A loudness of -10 dB becomes a power of 0.1. At or below the quiet limit a plain 0 is sent,
    // which adds nothing to the group.
    payload.power = loudness > quietLoudness ? std::pow (10.0f, loudness * 0.1f) : 0.0f;
    payload.limiterPeak = limiterPeak;
    payload.composure = composure;
    payload.energy = juce::jlimit (0.0f, 1.0f, slotValue (k4748dsp::ParamSmootherBank::energy) / 100.0f);
    payload.ceiling = ceiling;
    payload.gateOpen = gateOpen;
    payload.groupLevel = linkMeterFeed.trimmedPeakDb > -140.0f ? linkMeterFeed.trimmedPeakDb : -140.0f;
    if (state.pooled)
    {
        payload.leader = groupFollower.getMotion();
        payload.leaderValid = ! joinState;
        // Tells an adopting instance which block the motion belongs to, so it can replay from the
        // next one.
        payload.leaderBlock = lastGroupBlock;
    }

    auto& own = linkBus->slot (linkSlot);
    const juce::int64 p = timelinePosition;
    // Only blocks that start within the chunk are written, so a short chunk may write none. The
    // first one alone carries a meter reset.
    bool first = true;
    // Blocks before the timeline's start are never published.
    for (auto b = juce::jmax ((juce::int64) 0, k4748dsp::ceilDiv (p, blockLength)); b * blockLength < p + n; ++b)
    {
        own.sampleRate.store (currentSampleRate, relaxed);
        own.chunkLength.store (n, relaxed);
        // Uses the record's own index, so the foresight belongs to the same block as the record.
        payload.foresight = juce::jmin (maxForesightDb, foresightRing[(size_t) k4748dsp::InstanceLinkBus::recordIndex (b)]);
        payload.meterReset = first && state.meterReset;
        first = false;
        linkBus->writeRecord (linkSlot, b, payload);
    }

    own.lookaheadBlocks.store (lookaheadRequirement.load (relaxed), relaxed);
    own.appliedDelay.store (appliedLinkDelay, relaxed);
    own.forcedLookahead.store (offlineLookahead.load (relaxed) ? forcedLookahead : 0, relaxed);
    // The end is exclusive. Peers compare it with an awaited block to see whether this instance
    // has got there.
    own.timelineEnd.store (p + n, relaxed);
}

void PluginProcessor::refreshLinkSlotState() noexcept
{
    if (linkSlot < 0)
        return;

    const bool on = linkOn.load (relaxed);
    linkBus->slot (linkSlot).linkOn.store (on ? 1 : 0, relaxed);
    linkedPartners.store (on ? linkBus->countLinkedOthers (linkSlot) : 0, relaxed);

    bool mismatch = false;
    if (on)
    {
        for (int i = 0; i < k4748dsp::InstanceLinkBus::numSlots && ! mismatch; ++i)
        {
            if (i == linkSlot)
                continue;
            const auto& s = linkBus->slot (i);
            const double rate = s.sampleRate.load (relaxed);
            // A slot without a sample rate yet is no mismatch; the rate is published with the
            // first block.
            mismatch = s.claimed.load (relaxed) != 0 && s.linkOn.load (relaxed) != 0 && rate > 0.0 && rate != currentSampleRate;
        }
    }
    sampleRateMismatch.exchange (mismatch);
}

// Leaves the records in place. The next active chunk finds no previous position and clears them
// then.
void PluginProcessor::withdrawLinkTimeline() noexcept
{
    groupSynced = false;
    previousChunkStart = previousChunkEnd = noPosition;
    if (linkSlot >= 0)
    {
        auto& own = linkBus->slot (linkSlot);
        own.timelineEnd.store (k4748dsp::InstanceLinkBus::none, relaxed);
        own.forcedLookahead.store (0, relaxed);
    }
}

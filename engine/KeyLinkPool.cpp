/*
 * Advances one link slot's part in a group's gain reduction, chunk by chunk. pool decides whether
 * the chunk can take part: poolActive reads summaries of the members' block records from the
 * shared bus and steps a follower up to a decided block, while poolInactive withdraws the slot's
 * timeline. finishPooling compares the outcome with the preceding chunk's and publishes it.
 * publishBlocks and beginGroupRead take the LinkChunkState that pool returns, so pool has to run
 * first.
 */
#include "engine/KeyLinkClient.h"

#include "dsp/util/IntegerMath.h"

#include "dsp/oversampling/Oversampler.h"

#include <cmath>

namespace
{
constexpr auto relaxed = std::memory_order_relaxed;
constexpr int blockLength = k4748dsp::InstanceLinkBus::blockLength;
// Catch-up after adopting a leader never reaches further back than the record ring.
constexpr juce::int64 maxCatchUpBlocks = k4748dsp::InstanceLinkBus::numRecords - 1;
constexpr float quietLoudness = -130.0f;
constexpr float maxForesightDb = 2.0f;
} // namespace

//==============================================================================
KeyLinkClient::LinkChunkState KeyLinkClient::pool (const ChunkFacts& facts) noexcept
{
    LinkChunkState state;
    published.metersRunningShown.store (facts.metersActive, relaxed);
    state.active = linkSlot >= 0 && linkOn.load (relaxed) && facts.timelineValid && facts.numSamples > 0 && sampleRate > 0.0;

    trackGeneration (state);

    int members = 0;
    if (state.active)
        members = poolActive (facts, state);
    else
        poolInactive (state);

    finishPooling (facts, members, state);
    return state;
}

// Another member reset the group's meters: this one follows.
void KeyLinkClient::trackGeneration (LinkChunkState& state) noexcept
{
    if (linkSlot < 0)
        return;

    const int g = linkBus->generation.load (relaxed);
    // The first look only adopts the bus's count. Joining while it stands at 7 stores 7 and resets
    // nothing; a later 8 does.
    if (! generationSeen.load (relaxed))
    {
        seenGeneration.store (g, relaxed);
        generationSeen.store (true, relaxed);
    }
    else if (g != seenGeneration.load (relaxed))
    {
        // Stored even while inactive, so an old reset is not replayed when the slot becomes active
        // again.
        seenGeneration.store (g, relaxed);
        if (state.active)
        {
            state.resetMeters = true;
            resetGroupLoudness();
        }
    }
}

int KeyLinkClient::poolActive (const ChunkFacts& facts, LinkChunkState& state) noexcept
{
    const double fs = sampleRate;
    const int n = facts.numSamples;
    const juce::int64 p = facts.position;
    // Two starts count as continuous: the same one again, or the end of the last chunk. After 512
    // samples at 1024, both 1024 and 1536 go on, while 1600 restarts.
    if (p != previousChunkStart && p != previousChunkEnd)
        restartOnJump();
    state.positionRepeated = p == previousChunkStart;
    previousChunkStart = p;
    previousChunkEnd = p + n;
    joinSettle = juce::jmax (0, joinSettle - n);

    const int h = negotiateLookahead (p, n, fs);
    const juce::int64 c = k4748dsp::floorDiv (p, blockLength);
    // The newest block the group works out now lies h blocks behind the one holding p: in block 40
    // with a lookahead of 3 it is 37.
    const juce::int64 decided = c - h;
    const auto summary = linkBus->summarise (linkSlot, decided, fs);
    detectJoiners (summary, decided, c, h, fs);

    for (int i = 0; i < linkMeterFeed.numBlocks; ++i)
        if (linkMeterFeed.blockIndices[i] >= 0)
            linkBus->writeLoudness (linkSlot, linkMeterFeed.blockIndices[i], (float) linkMeterFeed.blockPowers[i]);

    const bool waiting = ! groupSynced && ! summary.leaderFound && waitUntil != noPosition && p < waitUntil;
    if (summary.count < 2 || ! summary.selfIncluded || waiting)
    {
        groupSynced = false;
    }
    else
    {
        // Taken before syncGroup, which can set groupGr to zero, so groupStart is still the value
        // the previous chunk left.
        const float start = groupGr;
        if (! groupSynced)
            syncGroup (summary, decided, fs);

        for (auto a = juce::jmax (lastGroupBlock + 1, decided - maxCatchUpBlocks); a <= decided; ++a)
        {
            // The decided block reuses the summary that passed the membership test above, so it is
            // not judged on one set of records and computed on another.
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
        // Must be set before takeMeterReset, since localMeterReset branches on it. With an applied
        // delay in use, groupDelay is the larger of that and the block size plus lookahead: 512
        // plus 2048 samples gives 2560, which beats 2000 but not 3000.
        state.pooled = true;
        if (appliedLinkDelay > 0)
            state.groupDelay = juce::jmax (appliedLinkDelay, blockSizeShared.load (relaxed) + blockLength * h);
    }

    takeMeterReset (facts, state);
    lastMeterResetPosition = p;
    lastMeterResetTimelineValid = facts.timelineValid;
    return summary.count;
}

// The timeline jumped: this member's records and every negotiation start again.
void KeyLinkClient::restartOnJump() noexcept
{
    auto& own = linkBus->slot (linkSlot);
    linkBus->clearRecords (linkSlot);
    own.timelineEnd.store (k4748dsp::InstanceLinkBus::none, relaxed);
    own.discontinuities.fetch_add (1, relaxed);
    groupSynced = false;
    peers.fill (PeerState{});
    lookaheadHoldUntil = waitUntil = noPosition;
    pendingJoinLag = 0;
}

// Adopts the group's leader and catches up to it, or starts the group follower afresh.
void KeyLinkClient::syncGroup (const k4748dsp::LinkGroupSummary& summary, juce::int64 decided, double fs) noexcept
{
    if (summary.leaderFound)
    {
        groupFollower.setMotion (summary.leader);
        waitUntil = noPosition;
        groupRingLast = noPosition;
        lastGroupBlock = summary.leaderBlock;
        // Stops short of decided, which the loop in poolActive handles together with its loudness.
        // With the leader at 30 and decided at 37, this covers 31 to 36.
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
        groupFollower.setMotion ({});
        lastGroupBlock = decided - 1;
        groupGr = 0.0f;
        groupRingLast = noPosition;
    }
    groupSynced = true;
}

// Turns a pending request into a group or a local reset. With partners present and the meters idle
// or the transport still, it raises the shared generation. trackGeneration sees that in a later
// chunk, in this instance too, as its check for this chunk has already run.
void KeyLinkClient::takeMeterReset (const ChunkFacts& facts, LinkChunkState& state) noexcept
{
    if (! published.meterResetRequested.exchange (false))
        return;

    const juce::int64 p = facts.position;
    const bool idle = ! facts.metersActive && ! facts.offline;
    const bool stopped = lastMeterResetTimelineValid && lastMeterResetPosition == p && ! facts.offline;
    if ((idle || stopped) && published.linkedPartners.load (relaxed) > 0)
        linkBus->generation.fetch_add (1);
    else
        localMeterReset (state, p, facts.numSamples);
}

void KeyLinkClient::poolInactive (LinkChunkState& state) noexcept
{
    groupSynced = false;
    // No real position equals noPosition, so the next active chunk goes through restartOnJump and
    // clears its old records.
    previousChunkStart = previousChunkEnd = noPosition;
    if (linkSlot >= 0)
    {
        auto& own = linkBus->slot (linkSlot);
        own.timelineEnd.store (k4748dsp::InstanceLinkBus::none, relaxed);
        own.forcedLookahead.store (0, relaxed);
    }
    if (published.meterResetRequested.exchange (false))
    {
        state.resetMeters = true;
        resetGroupLoudness();
        pooledWhenActive = false;
    }
}

void KeyLinkClient::finishPooling (const ChunkFacts& facts, int members, LinkChunkState& state) noexcept
{
    // A 200 ms crossfade whenever the source of the applied gain reduction changes.
    const bool resync = std::exchange (resyncRequested, false);
    // A new source or member count starts a fade and, with the meters active, resets the group
    // loudness; a change of delay alone only fades. Going from 3 members to 2 counts while pooled,
    // but not while unpooled.
    if ((resync && wasPooled) || state.pooled != wasPooled || (state.pooled && members != lastMemberCount))
    {
        state.restartGrFade = true;
        if (facts.metersActive)
            resetGroupLoudness();
    }
    else if (state.pooled && wasPooled && state.groupDelay != previousGroupDelay)
    {
        state.restartGrFade = true;
    }
    previousGroupDelay = state.groupDelay;
    lastMemberCount = members;
    wasPooled = state.pooled;

    // pooledWhenActive is refreshed only while the meters run, so during idling it still tells how
    // the last active chunk ended. That keeps linkShown on as long as a partner remains.
    const bool idleHeld =
        ! facts.metersActive && linkOn.load (relaxed) && pooledWhenActive && published.linkedPartners.load (relaxed) > 0;
    if (facts.metersActive)
        pooledWhenActive = state.pooled;
    published.linkIdleHeld.exchange (idleHeld);
    published.linkPooled.exchange (state.pooled);
    published.linkShown.exchange (state.pooled || idleHeld);

    if (state.resetMeters)
        published.linkMeterResetCount.fetch_add (1, relaxed);
    published.groupGrShown.store (groupGr, relaxed);
    published.lastGroupBlockShown.store (state.pooled ? lastGroupBlock : noPosition, relaxed);
}

// Picks how a reset reaches the meters: at once when unpooled, with a block record when pooled, or
// by asking again. If blocks were 64 samples, a 32-sample chunk at 100 would hold the block start
// at 128, while one at 70 ends at 102 and would pass the request on.
void KeyLinkClient::localMeterReset (LinkChunkState& state, juce::int64 p, int n) noexcept
{
    if (! state.pooled)
        state.resetMeters = true;
    else if (k4748dsp::ceilDiv (p, blockLength) * blockLength < p + n)
        state.meterReset = true;
    else
        published.meterResetRequested.store (true); // no block starts here: the next chunk carries it
}

//==============================================================================
void KeyLinkClient::publishBlocks (const ChunkFacts& facts, const BlockFacts& block, const LinkChunkState& state) noexcept
{
    if (! state.active)
        return;

    k4748dsp::LinkBlockPayload payload;
    // Decibels to power: -20 becomes 0.01. Anything at or below the quiet limit, and a NaN too,
    // becomes exactly zero.
    payload.power = block.loudness > quietLoudness ? std::pow (10.0f, block.loudness * 0.1f) : 0.0f;
    payload.limiterPeak = block.limiterPeak;
    payload.composure = block.composure;
    payload.energy = block.energy;
    payload.ceiling = block.ceiling;
    payload.gateOpen = block.gateOpen;
    payload.groupLevel = linkMeterFeed.trimmedPeakDb > -140.0f ? linkMeterFeed.trimmedPeakDb : -140.0f;
    if (state.pooled)
    {
        payload.leader = groupFollower.getMotion();
        payload.leaderValid = ! joinState;
        payload.leaderBlock = lastGroupBlock;
    }

    auto& own = linkBus->slot (linkSlot);
    const juce::int64 p = facts.position;
    const int n = facts.numSamples;
    bool first = true;
    // Blocks before the timeline's start are never published.
    for (auto b = juce::jmax ((juce::int64) 0, k4748dsp::ceilDiv (p, blockLength)); b * blockLength < p + n; ++b)
    {
        own.sampleRate.store (sampleRate, relaxed);
        own.chunkLength.store (n, relaxed);
        payload.foresight = juce::jmin (maxForesightDb, block.foresightRing[(size_t) k4748dsp::InstanceLinkBus::recordIndex (b)]);
        payload.meterReset = first && state.meterReset;
        first = false;
        linkBus->writeRecord (linkSlot, b, payload);
    }

    own.lookaheadBlocks.store (lookaheadRequirement.load (relaxed), relaxed);
    own.appliedDelay.store (appliedLinkDelay, relaxed);
    own.forcedLookahead.store (offlineLookahead.load (relaxed) ? forcedLookahead : 0, relaxed);
    own.timelineEnd.store (p + n, relaxed);
}

// The scan for a linked slot at another rate stops at the first hit: 44100 against 48000 sets the
// flag, while a rate of 0 is passed over. With the link off, the partner count and the flag are
// both cleared.
void KeyLinkClient::refreshSlotState() noexcept
{
    if (linkSlot < 0)
        return;

    const bool on = linkOn.load (relaxed);
    linkBus->slot (linkSlot).linkOn.store (on ? 1 : 0, relaxed);
    published.linkedPartners.store (on ? linkBus->countLinkedOthers (linkSlot) : 0, relaxed);

    bool mismatch = false;
    if (on)
    {
        for (int i = 0; i < k4748dsp::InstanceLinkBus::numSlots && ! mismatch; ++i)
        {
            if (i == linkSlot)
                continue;
            const auto& s = linkBus->slot (i);
            const double rate = s.sampleRate.load (relaxed);
            mismatch = s.claimed.load (relaxed) != 0 && s.linkOn.load (relaxed) != 0 && rate > 0.0 && rate != sampleRate;
        }
    }
    published.sampleRateMismatch.exchange (mismatch);
}

void KeyLinkClient::withdrawTimeline() noexcept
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

// Places the read position in oversampled samples, behind the chunk by groupDelay. Rounding down
// keeps the offset within one step even before the timeline's start: with steps of 64, r = -10
// gives step -1 and offset 54.
KeyLinkClient::GroupCursor
KeyLinkClient::beginGroupRead (juce::int64 position, const LinkChunkState& state, int N, int stepLength8x) noexcept
{
    GroupCursor cursor;
    juce::int64 r = (position - state.groupDelay) * k4748dsp::Oversampler::factor;
    // While a position repeats, reading goes on from where it ended, so the cursor keeps moving
    // instead of replaying the same span.
    if (state.positionRepeated && groupReadPos != noPosition)
        r = groupReadPos;
    groupReadPos = r + N;
    cursor.step = k4748dsp::floorDiv (r, stepLength8x);
    cursor.offset = r - cursor.step * stepLength8x;
    cursor.a = groupGainAt (cursor.step - 1);
    cursor.b = groupGainAt (cursor.step);
    return cursor;
}

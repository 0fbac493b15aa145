/*
 * Keeps one instance's place on the shared link bus and turns the group's look-ahead into a delay
 * the chain can run and a latency the host can be told. The switch, latency and timer services
 * leave their results in atomics; updateRequestedDelay derives the delay from them, and
 * updateLinkDelay adopts it on the audio thread. Own reductions and detector peaks then pass
 * through delay rings that count as empty after a restart until one full delay has gone by. The
 * rings share one clock, so advanceLinkRings has to come last in a chunk, after every ring was
 * read or fed.
 */
#include "engine/KeyLinkClient.h"

#include "dsp/link/RingRuns.h"
#include "dsp/stabiliser/ReductionRuns.h"

#include "dsp/meters/LoudnessMeter.h"
#include "dsp/oversampling/Oversampler.h"

#include <cmath>

namespace
{
constexpr auto relaxed = std::memory_order_relaxed;
// Head room of the link delay beyond one host block: 32 blocks of 512 samples.
constexpr int linkDelayHeadroom = 16384;
// The group gain ring holds this many steps beyond what the delay needs.
constexpr int groupRingSpare = 64;
constexpr int groupRingBase = 18432;
// The group follower steps once per millisecond, as the own one does.
constexpr double followerStepsPerSecond = 1000.0;
// The AAX host accepts at most this many samples of latency per multiple of 48 kHz.
constexpr int aaxLatencyUnit = 8192;
// Ticks of 50 ms without a block before a meter reset is serviced from the timer.
constexpr int stallTicksBeforeReset = 3;
} // namespace

KeyLinkClient::KeyLinkClient (PublishedMeters& meters) : published (meters), linkBus (k4748dsp::InstanceLinkBus::getShared()) {}

//==============================================================================
void KeyLinkClient::claimSlot() noexcept
{
    // The first free slot; with all 64 taken this instance runs unlinked.
    linkSlot = linkBus->claimSlot();
}

// With the slot number back at -1 the range check turns a second call into a no-op, and the other
// methods skip the bus.
void KeyLinkClient::releaseSlot() noexcept
{
    // The slot is cleaned before it is freed for another instance.
    if (linkSlot >= 0 && linkSlot < k4748dsp::InstanceLinkBus::numSlots)
        linkBus->releaseSlot (linkSlot);
    linkSlot = -1;
}

// The atomic linkOn is this instance's own switch and holds without a slot; the slot's copy is
// what other instances read.
void KeyLinkClient::setLinkOn (bool on) noexcept
{
    // Only the step from off to on adopts the group's figure. It starts from the default, so an
    // older, larger requirement is dropped unless a linked peer still needs it.
    if (on && ! linkOn.load (relaxed))
        lookaheadRequirement.store (computeGroupLookahead (defaultLookaheadBlocks()), relaxed);

    linkOn.store (on, relaxed);
    if (linkSlot >= 0)
        linkBus->slot (linkSlot).linkOn.store (on ? 1 : 0, relaxed);
}

void KeyLinkClient::leaveOnHostBypass() noexcept
{
    // Only the slot's flag is cleared. linkOn keeps the user's choice, so the bypass does not
    // switch the link off for good.
    if (linkSlot >= 0)
        linkBus->slot (linkSlot).linkOn.store (0, relaxed);
    published.linkedPartners.store (0, relaxed);
    // updateLinkDelay takes this request on its next call and restarts the rings.
    published.relinkRequested.store (true);
}

//==============================================================================
int KeyLinkClient::countLinkedSlots() const noexcept
{
    if (linkSlot < 0 || linkBus == nullptr)
        return 0;
    int count = 0;
    for (int i = 0; i < k4748dsp::InstanceLinkBus::numSlots; ++i)
    {
        const auto& s = linkBus->slot (i);
        // The sample rate is not compared here, so a linked slot counts even if its rate keeps it
        // out of this instance's look-ahead.
        if (s.claimed.load (relaxed) != 0 && s.linkOn.load (relaxed) != 0)
            ++count;
    }
    return count;
}

int KeyLinkClient::defaultLookaheadBlocks() const noexcept
{
    // Two host blocks of look-ahead, so that every member has published the block we pool.
    const int b = juce::jmax (1, blockSizeShared.load (relaxed));
    // Adding blockLength - 1 rounds up: b = 3000 gives 6511 / 512 = 12 blocks, b = 512 gives 2,
    // which the clamp lifts to 8. From b = 8192 on the result stays at 32.
    const int blocks = (2 * b + k4748dsp::InstanceLinkBus::blockLength - 1) / k4748dsp::InstanceLinkBus::blockLength;
    return juce::jlimit (minLookaheadBlocks, maxLookaheadBlocks, blocks);
}

int KeyLinkClient::computeGroupLookahead (int minimum) const noexcept
{
    if (linkSlot < 0 || linkBus == nullptr)
        return minimum;
    const double fs = linkBus->slot (linkSlot).sampleRate.load (relaxed);
    // The slot's rate comes first, the prepared one stands in while the slot has none. The negated
    // test below also catches NaN.
    const double ownRate = fs > 0.0 ? fs : sampleRateShared.load (relaxed);
    if (! (ownRate > 0.0))
        return minimum;

    int result = minimum;
    for (int i = 0; i < k4748dsp::InstanceLinkBus::numSlots; ++i)
    {
        if (i == linkSlot)
            continue;
        const auto& s = linkBus->slot (i);
        // Peers count only at exactly the same rate and with a timeline; reset takes this
        // instance's own timeline off the bus in the same way.
        if (s.claimed.load (relaxed) == 0 || s.linkOn.load (relaxed) == 0 || s.sampleRate.load (relaxed) != ownRate ||
            s.timelineEnd.load (relaxed) == k4748dsp::InstanceLinkBus::none)
            continue;
        result = juce::jmax (result, juce::jmin (maxLookaheadBlocks, s.lookaheadBlocks.load (relaxed)));
    }
    return result;
}

void KeyLinkClient::setLookaheadRequirement (int blocks) noexcept
{
    lookaheadRequirement.store (juce::jlimit (minLookaheadBlocks, maxLookaheadBlocks, blocks), relaxed);
    // The delay itself is unchanged until the refresh runs updateRequestedDelay.
    latencyRefreshRequested.store (true);
}

int KeyLinkClient::updateRequestedDelay() noexcept
{
    int delay = 0;
    const int b = blockSizeShared.load (relaxed);
    if (linkSlot >= 0 && b > 0 && linkOn.load (relaxed))
    {
        // The stored requirement may lag behind a new block size, so the default is applied again
        // as a floor. With b = 512 and 8 blocks the delay is 512 + 4096 = 4608 samples and the
        // latency 4611.
        const int d = juce::jmax (lookaheadRequirement.load (relaxed), defaultLookaheadBlocks());
        int e = offlineLookahead.load (relaxed) || d > maxLookaheadBlocks ? maxLookaheadBlocks : d;
        if (aaxLimit)
        {
            const double fs = sampleRateShared.load (relaxed);
            const int k = fs > 100000.0 ? 4 : (fs > 50000.0 ? 2 : 1);
            // What the host's limit leaves after the block and the base latency is cut down to
            // whole blocks. At 48 kHz with b = 1024 that is (8192 - 1024 - 3) / 512 = 13 blocks, a
            // latency of 7683.
            e = juce::jmin (e, (k * aaxLatencyUnit - b - baseLatencySamples) / k4748dsp::InstanceLinkBus::blockLength);
        }
        // Under the AAX limit a large block can leave no room at all; the link delay is then 0,
        // not a bare host block.
        if (e > 0)
            delay = b + k4748dsp::InstanceLinkBus::blockLength * e;
    }
    delay = juce::jmin (delay, linkDelayCap.load (relaxed));
    requestedLinkDelay.store (delay, relaxed);
    // The audio path reads this copy; the host is told the same figure.
    reportedLatency.store (baseLatencySamples + delay, relaxed);
    return baseLatencySamples + delay;
}

// Only the flag changes here. The caller has to run updateRequestedDelay afterwards for the
// shorter delay to take effect.
bool KeyLinkClient::clearOfflineLookahead() noexcept
{
    if (! offlineLookahead.load (relaxed))
        return false;
    offlineLookahead.store (false, relaxed);
    return true;
}

void KeyLinkClient::serviceStalledMeterReset (bool offline, bool audioRunning) noexcept
{
    const int counter = published.blockCounter.load (relaxed);
    if (offline)
    {
        stallTicks = 0;
        stallBlockCounter = counter;
        return;
    }
    // A moving block counter means that the audio thread is alive and can take the reset request
    // itself.
    if (counter != stallBlockCounter)
    {
        stallBlockCounter = counter;
        stallTicks = 0;
        return;
    }
    if (audioRunning && published.metersRunningShown.load (relaxed))
    {
        stallTicks = 0;
        return;
    }
    // Ticks one to three return, the fourth goes on. The count is not cleared afterwards, so each
    // later tick of the same stall serves new requests at once.
    if (++stallTicks <= stallTicksBeforeReset)
        return;

    const bool linked = linkSlot >= 0 && linkOn.load (relaxed) && published.linkedPartners.load (relaxed) > 0;
    bool due = false;
    if (published.meterResetRequested.exchange (false))
    {
        // Raising the shared generation passes the reset on to the other linked instances.
        if (linked)
            linkBus->generation.fetch_add (1);
        due = true;
    }
    if (linkSlot >= 0 && generationSeen.load (relaxed))
    {
        const int g = linkBus->generation.load (relaxed);
        // This also picks up the step made just above, so an own reset is not mistaken for a
        // foreign one on the next tick. Without linked partners a new generation is noted but
        // resets nothing.
        if (g != seenGeneration.load (relaxed))
        {
            seenGeneration.store (g, relaxed);
            due = due || linked;
        }
    }

    if (due)
    {
        // The published values show the reset at once; the audio thread completes it with the next block.
        published.groupIntegrated.exchange (-140.0f);
        published.groupRange.exchange (0.0f);
        published.groupMaxShown.exchange (-140.0f);
        published.linkMeterResetCount.fetch_add (1, relaxed);
        published.meterBankResetRequested.store (true);
    }
}

//==============================================================================
void KeyLinkClient::prepare (double fs, int maxBlock, int upChannelCount, bool offline)
{
    const int b = juce::jmax (1, maxBlock);
    sampleRate = fs;
    sampleRateShared.store (fs, relaxed);
    const int upChannels = juce::jmax (1, upChannelCount);
    // The rings run at the oversampled rate and hold one host block plus 32 look-ahead blocks, the
    // largest delay updateRequestedDelay can ask for.
    const int ringLength = k4748dsp::Oversampler::factor * b + k4748dsp::Oversampler::factor * linkDelayHeadroom;

    lookAheadRing.prepare (upChannels, ringLength);
    engineInDryRing.prepare (upChannels, ringLength);
    grDelayRing.assign ((size_t) ringLength, 0.0f);
    detectorPeakRing.assign ((size_t) (b + linkDelayHeadroom), 0.0f);
    detectorPeakScratch.assign ((size_t) b, 0.0f);

    groupFollower.prepare (fs, followerStepsPerSecond);
    const int stepLength = juce::jmax (1, groupFollower.stepLengthSamples());
    // With b = 512 and a step of 48 samples this wants 20480 / 48 + 64 = 490 entries, and the loop
    // below rounds up to 512.
    const int wanted = (4 * b + groupRingBase) / stepLength + groupRingSpare;
    size_t ringSize = 1;
    while ((int) ringSize < wanted)
        ringSize <<= 1;
    groupGainRing.assign (ringSize, 0.0f);

    const int delayCap = b + linkDelayHeadroom;
    linkDelayCap.store (delayCap, relaxed);
    blockSizeShared.store (b, relaxed);
    groupLoudness.prepare();
    // As many finished 100 ms blocks as one host block can bring.
    const size_t finished = (size_t) (b / juce::jmax (1, (int) std::lround (fs * 0.1)) + 2);
    linkBlockIndices.assign (finished, -1);
    linkBlockPowers.assign (finished, 0.0);

    {
        // The latency services read and clear the offline flag under this lock too.
        const juce::ScopedLock sl (latencyLock);
        offlineLookahead.store (offline, relaxed);
        offlineLookaheadBefore = offline;
        forcedLookahead = maxLookaheadBlocks;
    }

    // Prepare may raise the requirement but does not lower one within the limit, so a restored
    // value survives.
    if (linkOn.load (relaxed))
    {
        const int current = lookaheadRequirement.load (relaxed);
        lookaheadRequirement.store (
            juce::jmin (maxLookaheadBlocks, computeGroupLookahead (juce::jmax (current, defaultLookaheadBlocks()))), relaxed);
    }

    {
        // Block size, delay cap, offline flag and requirement must all be stored by now, as the
        // new delay is worked out from them.
        const juce::ScopedLock sl (latencyLock);
        updateRequestedDelay();
    }
    // The delay is adopted directly, so the first updateLinkDelay sees no change unless a newer
    // request has come in.
    appliedLinkDelay =
        juce::jlimit (0, delayCap, juce::jmin (requestedLinkDelay.load (relaxed), ringLength / k4748dsp::Oversampler::factor));
    published.appliedLinkDelayShown.store (appliedLinkDelay, relaxed);
    linkClock.delay = k4748dsp::Oversampler::factor * appliedLinkDelay;
    reset();
}

// Clears the group's history and restarts the rings, but keeps the applied delay, the switch and
// the look-ahead requirement.
void KeyLinkClient::reset() noexcept
{
    groupFollower.reset();
    groupSynced = false;
    groupGr = 0.0f;
    lastGroupBlock = noPosition;
    groupRingFirst = groupRingLast = noPosition;
    groupReadPos = noPosition;
    wasPooled = false;
    lastMemberCount = 0;
    previousGroupDelay = 0;
    previousChunkStart = previousChunkEnd = noPosition;
    joinState = resyncRequested = false;
    pendingJoinLag = 0;
    lookaheadHoldUntil = waitUntil = noPosition;
    peers.fill (PeerState{});
    forcedLookahead = maxLookaheadBlocks;
    resetGroupLoudness();
    published.linkShown.store (false);
    published.linkPooled.store (false);
    published.linkIdleHeld.store (false);
    pooledWhenActive = false;

    // The chain restarts its base-rate delay lines too when the delay is on.
    linkClock.writePosition = peakRingPos = 0;
    // The rings are not wiped. A zero restart count marks their content as old, and the readers
    // leave it out until a full delay has passed.
    linkClock.restartCount = 0;
    linkClock.fadePending = true;
    relinkHold = 0;
    engageHold = 0;

    if (linkSlot >= 0)
    {
        auto& s = linkBus->slot (linkSlot);
        // Without a timeline the peers leave this slot out of their look-ahead until it publishes
        // a position again.
        s.timelineEnd.store (k4748dsp::InstanceLinkBus::none, relaxed);
        s.forcedLookahead.store (0, relaxed);
    }
}

void KeyLinkClient::release() noexcept
{
    groupFollower.reset();
    groupSynced = false;
    groupGr = 0.0f;
    groupRingFirst = groupRingLast = noPosition;
    resetGroupLoudness();
    published.linkShown.store (false);
    published.linkPooled.store (false);
    published.linkIdleHeld.store (false);
}

void KeyLinkClient::reprimeAfterBypass (int delay) noexcept
{
    linkClock.restartCount = 0;
    linkClock.fadePending = true;
    relinkHold = delay;
}

//==============================================================================
KeyLinkClient::DelayUpdate KeyLinkClient::updateLinkDelay() noexcept
{
    DelayUpdate update;
    const int requested = requestedLinkDelay.load (relaxed);
    const int ringCapacity = lookAheadRing.getLength() / k4748dsp::Oversampler::factor;
    const int L = requested >= 0 ? juce::jmin (requested, ringCapacity) : 0;
    update.delay = L;

    // The exchange takes each request exactly once. A relink restarts the rings without a fade and
    // drops both holds.
    if (published.relinkRequested.exchange (false))
    {
        linkClock.restartCount = 0;
        linkClock.fadePending = false;
        relinkMarker = true;
        relinkHold = 0;
        engageHold = 0;
        update.refill = L > 0;
    }

    const int a = appliedLinkDelay;
    if (L != a)
    {
        if (a == 0)
        {
            linkClock.restartCount = 0;
            // When the delay also comes on in the call that took a relink, the marker keeps this
            // branch from asking for the fade again.
            linkClock.fadePending = ! relinkMarker;
        }
        if (L == 0)
        {
            relinkHold = engageHold = 0;
        }
        else if (L > a)
        {
            // A longer delay brings the awaited audio out later by the same amount: going from
            // 4608 to 5120 samples turns a hold of 1000 into 1512. A shorter delay leaves the
            // holds as they are.
            if (relinkHold > 0)
                relinkHold += L - a;
            if (engageHold > 0)
                engageHold += L - a;
        }
        appliedLinkDelay = L;
        published.appliedLinkDelayShown.store (L, relaxed);
        linkClock.delay = k4748dsp::Oversampler::factor * L;
        // For one second's worth of samples detectJoiners takes no new joiner, since lags measured
        // across a delay change would mislead.
        joinSettle = (int) sampleRate;
        update.changed = true;
    }

    relinkMarker = false;
    return update;
}

void KeyLinkClient::delayOwnGainReductions (float* e, int N) noexcept
{
    k4748dsp::ringruns::delayInPlace (
        e, N, grDelayRing.data(), (int) grDelayRing.size(), linkClock.writePosition, linkClock.delay);
    // Values that entered before the restart are zeroed. With a delay of 36864 and a count of
    // 36800, the first 64 outputs are silent.
    const auto silent = juce::jlimit<juce::int64> (0, juce::jmax (0, N), (juce::int64) linkClock.delay - linkClock.restartCount);
    std::fill_n (e, (size_t) silent, 0.0f);
}

// Writes at the shared position without reading, so the ring has an unbroken history when the own
// reductions are applied again.
void KeyLinkClient::feedOwnGainReductions (const float* e, int N) noexcept
{
    k4748dsp::ringruns::write (e, N, grDelayRing.data(), (int) grDelayRing.size(), linkClock.writePosition);
}

// This ring runs at the base rate with its own position, which moves on here and not in
// advanceLinkRings. Call it once per chunk, before the shared clock advances, because the skip
// relies on the restart count at the chunk's start.
float KeyLinkClient::delayDetectorPeaks (const float* grOut, float limiterPeak, int n) noexcept
{
    const int length = (int) detectorPeakRing.size();
    const int L = appliedLinkDelay;
    const int skip =
        (int) juce::jlimit<juce::int64> (0, n, (juce::int64) L - linkClock.restartCount / k4748dsp::Oversampler::factor);
    static_assert (k4748dsp::Oversampler::factor == 8, "the peaks are taken eight at a time");
    const int most = juce::jmax (1, (int) detectorPeakScratch.size());
    float* peaks = detectorPeakScratch.data();
    float largest = 0.0f;
    // Each base-rate sample's peak goes into the ring; those leaving it after the restart count.
    for (int p = 0; p < n && length > 0;)
    {
        // A chunk longer than the scratch buffer goes through in pieces.
        const int len = juce::jmin (n - p, most);
        if (grOut != nullptr)
            k4748dsp::reductionruns::largestOfEachEight (grOut + k4748dsp::Oversampler::factor * p, peaks, len);
        else
            std::fill_n (peaks, (size_t) len, limiterPeak);
        k4748dsp::ringruns::delayInPlace (peaks, len, detectorPeakRing.data(), length, peakRingPos, L);
        peakRingPos = (peakRingPos + len) % length;
        // The skip counts from the chunk's start. With 700 to skip and pieces of 512, the first
        // piece adds nothing and the second counts from its sample 188.
        const int from = juce::jlimit (0, len, skip - p);
        largest = k4748dsp::reductionruns::largestOf (peaks + from, len - from, largest);
        p += len;
    }
    return largest;
}

void KeyLinkClient::advanceLinkRings (int N) noexcept
{
    // Both audio rings and the reduction ring were prepared with the same length, so one length
    // wraps the clock for all of them.
    k4748dsp::LinkDelayRing::advance (linkClock, N, lookAheadRing.getLength());
}

void KeyLinkClient::takeMeterFeed (const k4748dsp::LoudnessMeter& meters) noexcept
{
    // Blocks beyond the prepared capacity are dropped, so nothing is allocated on the audio
    // thread.
    const int count = juce::jmin (meters.getFinishedBlockCount(), (int) linkBlockIndices.size());
    for (int k = 0; k < count; ++k)
    {
        const auto block = meters.getFinishedBlock (k);
        linkBlockIndices[(size_t) k] = block.index;
        linkBlockPowers[(size_t) k] = block.meanPower;
    }
    // The feed points into this object's own vectors; its content holds until the next call or
    // prepare.
    linkMeterFeed.blockIndices = linkBlockIndices.data();
    linkMeterFeed.blockPowers = linkBlockPowers.data();
    linkMeterFeed.numBlocks = count;
    linkMeterFeed.block100ms = meters.getBlockLength();
    linkMeterFeed.trimmedPeakDb = meters.getTrimmedOversampledPeakDb();
}

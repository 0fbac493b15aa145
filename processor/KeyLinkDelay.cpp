/*
 * Holds the own gain reduction and the detector peaks back by the link delay, and sets that delay
 * on the wet and dry paths too. prepareKeyLink sizes the rings before audio runs and ends in
 * resetKeyLink. After that, updateLinkDelay takes over a newly requested delay, the two delay
 * methods pass values through their rings, and advanceLinkRings moves the shared clock on.
 * linkClock counts oversampled samples, while appliedLinkDelay and the peak ring count samples at
 * the host rate.
 */
#include "processor/PluginProcessor.h"

namespace
{
// Head room of the link delay beyond one host block: 32 blocks of 512 samples.
constexpr int linkDelayHeadroom = 16384;
// The group gain ring holds this many steps beyond what the delay needs.
constexpr int groupRingSpare = 64;
constexpr int groupRingBase = 18432;
// The group follower steps once per millisecond, as the own one does.
constexpr double followerStepsPerSecond = 1000.0;
} // namespace

void PluginProcessor::prepareKeyLink (double fs, int maxBlock)
{
    const int b = juce::jmax (1, maxBlock);
    sampleRateShared.store (fs, std::memory_order_relaxed);
    const int upChannels = juce::jmax (1, oversampler.getOversampledBuffer().getNumChannels());
    // Counted in oversampled samples. Divided by the factor it equals delayCap below, so the
    // largest allowed delay just fits.
    const int ringLength = Oversampler::factor * b + Oversampler::factor * linkDelayHeadroom;

    lookAheadRing.prepare (upChannels, ringLength);
    engineInDryRing.prepare (upChannels, ringLength);
    grDelayRing.assign ((size_t) ringLength, 0.0f);
    detectorPeakRing.assign ((size_t) (b + linkDelayHeadroom), 0.0f);

    groupFollower.prepare (fs, followerStepsPerSecond);
    const int stepLength = juce::jmax (1, groupFollower.stepLengthSamples());
    // With b = 512 and a step length of 48 this gives 20480 / 48 + 64 = 490 steps, which the loop
    // below rounds up to 512.
    const int wanted = (4 * b + groupRingBase) / stepLength + groupRingSpare;
    size_t ringSize = 1;
    while ((int) ringSize < wanted)
        ringSize <<= 1;
    groupGainRing.assign (ringSize, 0.0f);

    const int delayCap = b + linkDelayHeadroom;
    linkDelayCap.store (delayCap, std::memory_order_relaxed);
    blockSizeShared.store (b, std::memory_order_relaxed);
    groupLoudness.prepare();
    // As many finished 100 ms blocks as one host block can bring.
    const size_t finished = (size_t) (b / juce::jmax (1, (int) std::lround (fs * 0.1)) + 2);
    linkBlockIndices.assign (finished, -1);
    linkBlockPowers.assign (finished, 0.0);

    {
        // timerCallback clears offlineLookahead under the same lock.
        const juce::ScopedLock sl (latencyLock);
        const bool offline = offlineLookaheadHost && isNonRealtime();
        offlineLookahead.store (offline, std::memory_order_relaxed);
        // Kept equal to the flag so that negotiateLookahead doesn't take the first chunk for a
        // change of mode.
        offlineLookaheadBefore = offline;
        forcedLookahead = maxLookaheadBlocks;
    }

    if (linkOn.load (std::memory_order_relaxed))
    {
        const int current = lookaheadRequirement.load (std::memory_order_relaxed);
        // An earlier requirement is kept as a starting point, but never below the default or above
        // the maximum.
        lookaheadRequirement.store (juce::jmin (maxLookaheadBlocks, computeGroupLookahead (juce::jmax (current, defaultLookaheadBlocks()))),
                                    std::memory_order_relaxed);
    }

    updateLatency();
    appliedLinkDelay = juce::jlimit (0, delayCap, juce::jmin (requestedLinkDelay.load (std::memory_order_relaxed), ringLength / Oversampler::factor));
    appliedLinkDelayShown.store (appliedLinkDelay, std::memory_order_relaxed);
    linkClock.delay = Oversampler::factor * appliedLinkDelay;
    // Comes last because the restart inside depends on the delay applied above.
    resetKeyLink();
}

void PluginProcessor::resetKeyLink() noexcept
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
    // With no previous chunk on record, the next active poolKeyLink call treats its position as a
    // jump and clears this slot's records.
    previousChunkStart = previousChunkEnd = noPosition;
    joinState = resyncRequested = false;
    pendingJoinLag = 0;
    lookaheadHoldUntil = waitUntil = noPosition;
    peers.fill (PeerState {});
    forcedLookahead = maxLookaheadBlocks;
    resetGroupLoudness();
    linkShown.store (false);
    linkPooled.store (false);
    linkIdleHeld.store (false);
    pooledWhenActive = false;

    // Both positions return to 0 together, since one belongs to the oversampled rings and the
    // other to the peak ring.
    linkClock.writePosition = peakRingPos = 0;
    restartLinkDelay();
    linkClock.fadePending = true;
    relinkHold = 0;
    engageHold = 0;

    if (linkSlot >= 0)
    {
        auto& s = linkBus->slot (linkSlot);
        // Without a timeline end, peers skip this slot when they negotiate lookahead or look for
        // joiners.
        s.timelineEnd.store (InstanceLinkBus::none, std::memory_order_relaxed);
        s.forcedLookahead.store (0, std::memory_order_relaxed);
    }
}

void PluginProcessor::releaseKeyLinkState() noexcept
{
    groupFollower.reset();
    groupSynced = false;
    groupGr = 0.0f;
    groupRingFirst = groupRingLast = noPosition;
    resetGroupLoudness();
    linkShown.store (false);
    linkPooled.store (false);
    linkIdleHeld.store (false);
}

void PluginProcessor::restartLinkDelay() noexcept
{
    // The rings aren't cleared. A count of 0 makes both delay methods give 0 until the values from
    // before the restart have passed.
    linkClock.restartCount = 0;
    if (appliedLinkDelay > 0)
    {
        wetDelay.setFill (0);
        dryDelay.setFill (0);
    }
}

int PluginProcessor::updateLinkDelay() noexcept
{
    const int requested = requestedLinkDelay.load (std::memory_order_relaxed);
    const int ringCapacity = lookAheadRing.getLength() / Oversampler::factor;
    const int L = requested >= 0 ? juce::jmin (requested, ringCapacity) : 0;

    // The exchange consumes the request, so one relink causes one restart.
    if (relinkRequested.exchange (false))
    {
        linkClock.restartCount = 0;
        linkClock.fadePending = false;
        relinkMarker = true;
        relinkHold = 0;
        engageHold = 0;
        if (L > 0)
        {
            wetDelay.setFill (0);
            dryDelay.setFill (0);
        }
    }

    const int a = appliedLinkDelay;
    if (L != a)
    {
        if (a == 0)
        {
            linkClock.restartCount = 0;
            // A relink handled in this same call has already cleared the fade, and the marker
            // keeps it from being set again here.
            linkClock.fadePending = ! relinkMarker;
        }
        if (L == 0)
        {
            relinkHold = engageHold = 0;
        }
        else if (L > a)
        {
            // A hold that is still running grows with the delay: 100 samples left and a change
            // from 480 to 960 make 580. A hold of 0 stays finished.
            if (relinkHold > 0)
                relinkHold += L - a;
            if (engageHold > 0)
                engageHold += L - a;
        }
        appliedLinkDelay = L;
        appliedLinkDelayShown.store (L, std::memory_order_relaxed);
        linkClock.delay = Oversampler::factor * L;
        // For about one second after a change, detectJoiners takes up no new peers. poolKeyLink
        // counts this down.
        joinSettle = (int) currentSampleRate;
        const int osLatency = oversampler.getLatencySamples();
        wetDelay.setDelay (osLatency + L);
        dryDelay.setDelay (osLatency + L);
    }

    relinkMarker = false;
    return L;
}

// Reads the slot before overwriting it, so even a delay as long as the ring gives the right value.
// Expects a delay above 0, as the slot read would otherwise be the one written next.
float PluginProcessor::delayOwnGainReduction (float own, int j) noexcept
{
    // Called once per oversampled sample, in order, with j the index within the chunk.
    const int length = (int) grDelayRing.size();
    const int w = (linkClock.writePosition + j) % length;
    int rp = w - linkClock.delay;
    if (rp < 0)
        rp += length;
    const float out = grDelayRing[(size_t) rp];
    grDelayRing[(size_t) w] = own;
    // With a delay of 960 and a restart count of 512, the first 448 samples give 0 and the ring's
    // values follow.
    return j < (juce::int64) linkClock.delay - linkClock.restartCount ? 0.0f : out;
}

float PluginProcessor::delayDetectorPeaks (const float* grOut, float limiterPeak, int n) noexcept
{
    const int length = (int) detectorPeakRing.size();
    const int L = appliedLinkDelay;
    // With L = 480 and 256 host samples since the restart, 224 old peaks are left out of the
    // maximum. They are still replaced in the ring.
    const int skip = (int) juce::jlimit<juce::int64> (0, n, (juce::int64) L - linkClock.restartCount / Oversampler::factor);
    float largest = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        float peak = limiterPeak;
        // Without a gain reduction buffer, limiterPeak stands for each sample of the chunk.
        // Otherwise a host sample takes the largest of its oversampled values.
        if (grOut != nullptr)
        {
            peak = 0.0f;
            for (int k = 0; k < Oversampler::factor; ++k)
                peak = juce::jmax (peak, grOut[i * Oversampler::factor + k]);
        }
        int rp = peakRingPos - L;
        if (rp < 0)
            rp += length;
        const float leaving = detectorPeakRing[(size_t) rp];
        detectorPeakRing[(size_t) peakRingPos] = peak;
        if (++peakRingPos == length)
            peakRingPos = 0;
        if (i >= skip)
            largest = juce::jmax (largest, leaving);
    }
    return largest;
}

// Call this after the chunk's last delayOwnGainReduction, which adds j to a write position that
// must stand still until then. N counts oversampled samples.
void PluginProcessor::advanceLinkRings (int N) noexcept
{
    LinkDelayRing::advance (linkClock, N, lookAheadRing.getLength());
}

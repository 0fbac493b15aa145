#pragma once

#include "dsp/link/GroupLoudnessPool.h"
#include "dsp/link/InstanceLinkBus.h"
#include "dsp/link/LinkDelayRing.h"
#include "dsp/stabiliser/SustainFollower.h"
#include "engine/PublishedMeters.h"

#include <array>
#include <atomic>
#include <memory>
#include <vector>

namespace k4748dsp
{
class LoudnessMeter;
}

/** One instance's side of Key Link: its slot on the process-wide bus, the look-ahead
    negotiation, the pooled group gain, the link delay rings and the group loudness.
    The audio thread calls everything but the latency and timer services. */
class KeyLinkClient
{
public:
    static constexpr juce::int64 noPosition = std::numeric_limits<juce::int64>::min();
    /** The look-ahead never exceeds this many blocks: the rings and the delay cap stop here. */
    static constexpr int maxLookaheadBlocks = 32;
    static constexpr int minLookaheadBlocks = 8;
    /** The round trip of the oversampler, 3.335925 samples, rounded. */
    static constexpr int baseLatencySamples = 3;

    /** What the link gives the chain for one chunk. */
    struct LinkChunkState
    {
        bool active = false;
        bool pooled = false;
        bool meterReset = false; // published with the chunk's first block
        float groupStart = 0.0f; // dB
        float groupEnd = 0.0f;   // dB
        int groupDelay = 0;      // samples
        bool positionRepeated = false;
        bool resetMeters = false;   // the group asks this instance's meter bank to reset now
        bool restartGrFade = false; // the source of the applied reduction changed: crossfade to it
    };

    /** What the meter bank hands the link per chunk: its finished 100 ms output blocks and
        the trimmed oversampled peak. */
    struct LinkMeterFeed
    {
        const std::int64_t* blockIndices = nullptr;
        const double* blockPowers = nullptr;
        int numBlocks = 0;
        int block100ms = 0; // samples per 100 ms block, 0 without a meter bank
        float trimmedPeakDb = -140.0f;
    };

    /** The chain's facts for one chunk. */
    struct ChunkFacts
    {
        juce::int64 position = 0;
        bool timelineValid = false;
        bool metersActive = false;
        bool offline = false;
        int numSamples = 0;
    };

    /** What the chain publishes for each 512-sample block the chunk touches. */
    struct BlockFacts
    {
        float loudness = 0.0f, limiterPeak = 0.0f, composure = 0.0f, energy = 0.0f, ceiling = 0.0f;
        bool gateOpen = false;
        const float* foresightRing = nullptr; // 256 entries, indexed by block
    };

    /** The link delay of a chunk and what the chain's base-rate delay lines do about it. */
    struct DelayUpdate
    {
        int delay = 0;        // L, samples
        bool refill = false;  // both lines start refilling
        bool changed = false; // both lines take the new delay
    };

    explicit KeyLinkClient (PublishedMeters& published);

    //==============================================================================
    // Slot and switch (message thread).
    void claimSlot() noexcept;
    void releaseSlot() noexcept;
    int getSlot() const noexcept { return linkSlot; }
    /** Claimed bus slots with link on, this one's among them; 0 without a slot. */
    int countLinkedSlots() const noexcept;
    bool isLinkOn() const noexcept { return linkOn.load (std::memory_order_relaxed); }
    void storeLinkOn (bool on) noexcept { linkOn.store (on, std::memory_order_relaxed); }
    /** The switch as the user sets it: on again, it adopts the group's look-ahead. */
    void setLinkOn (bool on) noexcept;
    /** A host bypass leaves the group at once. */
    void leaveOnHostBypass() noexcept;
    void setAaxLatencyLimit (bool aax) noexcept { aaxLimit = aax; }

    //==============================================================================
    // Look-ahead and latency (any thread).
    int getLookaheadRequirement() const noexcept { return lookaheadRequirement.load (std::memory_order_relaxed); }
    void storeLookaheadRequirement (int blocks) noexcept { lookaheadRequirement.store (blocks, std::memory_order_relaxed); }
    /** A restored requirement (blocks); the timer refreshes the latency next. */
    void setLookaheadRequirement (int blocks) noexcept;
    /** ceil (2 x block size / 512), clamped to 8..32. */
    int defaultLookaheadBlocks() const noexcept;
    /** The largest look-ahead among the linked others at this rate, at least minimum. */
    int computeGroupLookahead (int minimum) const noexcept;
    /** Recomputes the link delay the chain should run and returns the latency to report. Caller holds the latency lock. */
    int updateRequestedDelay() noexcept;
    juce::CriticalSection& getLatencyLock() noexcept { return latencyLock; }
    int getReportedLatency() const noexcept { return reportedLatency.load (std::memory_order_relaxed); }
    int getRequestedLinkDelay() const noexcept { return requestedLinkDelay.load (std::memory_order_relaxed); }
    bool isOfflineLookaheadActive() const noexcept { return offlineLookahead.load (std::memory_order_relaxed); }
    /** Drops the offline look-ahead once the host renders in real time again; true when it did. */
    bool clearOfflineLookahead() noexcept;
    bool isLatencyRefreshRequested() const noexcept { return latencyRefreshRequested.load (std::memory_order_relaxed); }
    void requestLatencyRefresh() noexcept { latencyRefreshRequested.store (true); }
    bool takeLatencyRefresh() noexcept { return latencyRefreshRequested.exchange (false); }

    /** The timer's share of a meter reset while no audio arrives: the published values show it at once. */
    void serviceStalledMeterReset (bool offline, bool audioRunning) noexcept;

    //==============================================================================
    // Audio thread.
    void prepare (double fs, int maxBlock, int upChannels, bool offline);
    void reset() noexcept;
    void release() noexcept;

    DelayUpdate updateLinkDelay() noexcept;
    int getAppliedDelay() const noexcept { return appliedLinkDelay; }
    int getLinkDelayCap() const noexcept { return linkDelayCap.load (std::memory_order_relaxed); }

    /** Copies the meter bank's finished blocks and trimmed peak for this chunk's pooling. */
    void takeMeterFeed (const k4748dsp::LoudnessMeter& meters) noexcept;
    LinkChunkState pool (const ChunkFacts& facts) noexcept;
    void publishBlocks (const ChunkFacts& facts, const BlockFacts& block, const LinkChunkState& state) noexcept;
    void refreshSlotState() noexcept;
    void withdrawTimeline() noexcept;
    void resetGroupLoudness() noexcept;
    /** The meters woke up: the idle-linked mark starts again. */
    void forgetIdleLinkedMark() noexcept { pooledWhenActive = false; }
    /** Output stays on the delayed dry signal for the whole delay once processing resumes. */
    void reprimeAfterBypass (int delay) noexcept;

    // The link delay rings, in the chain's order.
    void delayEngineInDry (juce::AudioBuffer<double>& dry, int channels, int numSamples) noexcept
    {
        engineInDryRing.process (dry, channels, numSamples, linkClock);
    }
    void feedEngineInDry (const juce::AudioBuffer<double>& up, int channels, int numSamples) noexcept
    {
        engineInDryRing.write (up, channels, numSamples, linkClock);
    }
    void delayLimited (juce::AudioBuffer<double>& up, int channels, int numSamples) noexcept
    {
        lookAheadRing.process (up, channels, numSamples, linkClock);
    }
    /** The own reductions of a chunk at 8x leave the link delay in place, silent while it restarts. */
    void delayOwnGainReductions (float* e, int N) noexcept;
    /** Feeds the link delay the own reductions of a pooled chunk, which applies the group's. */
    void feedOwnGainReductions (const float* e, int N) noexcept;
    float delayDetectorPeaks (const float* grOut, float limiterPeak, int n) noexcept;
    void advanceLinkRings (int N) noexcept;

    /** The pooled group gain, one follower step at a time from an 8x timeline position. */
    struct GroupCursor
    {
        juce::int64 step = 0, offset = 0;
        float a = 0.0f, b = 0.0f;
    };
    GroupCursor beginGroupRead (juce::int64 position, const LinkChunkState& state, int N, int stepLength8x) noexcept;
    float groupGainAt (juce::int64 step) const noexcept;

    // Holds the chain keeps across chunks (samples).
    int relinkHold = 0; // after a relink the output stays on the delayed dry signal
    int engageHold = 0; // K47 In fades in once audio after the engage leaves the link delay

private:
    struct PeerState
    {
        juce::int64 lastTimeline = noPosition;
        juce::int64 advancedAt = noPosition;
        juce::int64 pendingBlock = noPosition;
        int pendingLag = 0;
        int pendingDiscontinuities = 0;
    };

    int negotiateLookahead (juce::int64 p, int n, double fs) noexcept;
    int scanPeers (juce::int64 p, int n, double fs, bool offline, int result, bool& joinCompleted) noexcept;
    void detectJoiners (
        const k4748dsp::LinkGroupSummary& summary, juce::int64 decided, juce::int64 current, int h, double fs) noexcept;
    void computeGroupBlock (const k4748dsp::LinkGroupSummary& summary, juce::int64 a, double fs) noexcept;
    void holdGroupBlock (juce::int64 a) noexcept;
    void storeGroupStep (juce::int64 step) noexcept; // the group gain of one follower step into its ring
    void poolGroupLoudness (const k4748dsp::LinkGroupSummary& summary, juce::int64 a, LinkChunkState& state) noexcept;
    void trackGeneration (LinkChunkState& state) noexcept;
    int poolActive (const ChunkFacts& facts, LinkChunkState& state) noexcept;
    void restartOnJump() noexcept;
    void syncGroup (const k4748dsp::LinkGroupSummary& summary, juce::int64 decided, double fs) noexcept;
    void takeMeterReset (const ChunkFacts& facts, LinkChunkState& state) noexcept;
    void poolInactive (LinkChunkState& state) noexcept;
    void finishPooling (const ChunkFacts& facts, int members, LinkChunkState& state) noexcept;
    void localMeterReset (LinkChunkState& state, juce::int64 p, int n) noexcept;

    PublishedMeters& published;
    std::shared_ptr<k4748dsp::InstanceLinkBus> linkBus;
    int linkSlot = -1;
    std::atomic<bool> linkOn{false};
    bool aaxLimit = false;
    double sampleRate = 0.0;                   // the audio thread's copy
    std::atomic<double> sampleRateShared{0.0}; // for threads other than the audio one

    k4748dsp::SustainFollower groupFollower;
    bool groupSynced = false;
    juce::int64 lastGroupBlock = noPosition;
    float groupGr = 0.0f;
    bool wasPooled = false;
    int lastMemberCount = 0;
    juce::int64 previousChunkStart = noPosition, previousChunkEnd = noPosition;
    std::atomic<int> lookaheadRequirement{minLookaheadBlocks};
    std::atomic<int> blockSizeShared{0}; // the prepared block size, 0 until prepared
    juce::int64 lookaheadHoldUntil = noPosition;
    juce::int64 waitUntil = noPosition;
    bool joinState = false, resyncRequested = false;
    int pendingJoinLag = 0;
    std::array<PeerState, k4748dsp::InstanceLinkBus::numSlots> peers{};
    std::atomic<bool> offlineLookahead{false};
    bool offlineLookaheadBefore = false;
    int forcedLookahead = maxLookaheadBlocks;
    int previousGroupDelay = 0;
    int joinSettle = 0;
    juce::int64 groupReadPos = noPosition;
    std::vector<float> groupGainRing;
    juce::int64 groupRingFirst = noPosition, groupRingLast = noPosition;
    bool pooledWhenActive = false;
    std::atomic<int> seenGeneration{0};
    std::atomic<bool> generationSeen{false};
    juce::int64 lastMeterResetPosition = noPosition;
    bool lastMeterResetTimelineValid = false;
    int stallTicks = 0;
    int stallBlockCounter = 0;
    LinkMeterFeed linkMeterFeed;
    std::vector<std::int64_t> linkBlockIndices;
    std::vector<double> linkBlockPowers;

    std::atomic<int> requestedLinkDelay{0};
    std::atomic<int> linkDelayCap{0};                     // set by prepare, read by the timer
    std::atomic<int> reportedLatency{baseLatencySamples}; // the figure last given to the host
    std::atomic<bool> latencyRefreshRequested{false};
    juce::CriticalSection latencyLock;
    int appliedLinkDelay = 0;
    k4748dsp::LinkDelayRing lookAheadRing, engineInDryRing;
    k4748dsp::LinkDelayRing::Clock linkClock; // write position, restart count and fade of every link ring
    std::vector<float> grDelayRing, detectorPeakRing;
    std::vector<float> detectorPeakScratch; // one chunk's peaks on their way through the ring
    int peakRingPos = 0;
    bool relinkMarker = false;
    k4748dsp::GroupLoudnessPool groupLoudness;

    JUCE_DECLARE_NON_COPYABLE (KeyLinkClient)
};

#include "processor/PluginProcessor.h"

#include <cmath>

namespace
{
// The AAX host accepts at most this many samples of latency per multiple of 48 kHz.
constexpr int aaxLatencyUnit = 8192;
} // namespace

int PluginProcessor::defaultLookaheadBlocks() const noexcept
{
    // Two host blocks of look-ahead, so that every member has published the block we pool.
    const int b = juce::jmax (1, blockSizeShared.load (std::memory_order_relaxed));
    const int blocks = (2 * b + InstanceLinkBus::blockLength - 1) / InstanceLinkBus::blockLength;
    return juce::jlimit (minLookaheadBlocks, maxLookaheadBlocks, blocks);
}

int PluginProcessor::computeGroupLookahead (int minimum) const noexcept
{
    if (linkSlot < 0 || linkBus == nullptr)
        return minimum;
    const double fs = linkBus->slot (linkSlot).sampleRate.load (std::memory_order_relaxed);
    const double ownRate = fs > 0.0 ? fs : sampleRateShared.load (std::memory_order_relaxed);
    if (! (ownRate > 0.0))
        return minimum;

    int result = minimum;
    for (int i = 0; i < InstanceLinkBus::numSlots; ++i)
    {
        if (i == linkSlot)
            continue;
        const auto& s = linkBus->slot (i);
        if (s.claimed.load (std::memory_order_relaxed) == 0 || s.linkOn.load (std::memory_order_relaxed) == 0
            || s.sampleRate.load (std::memory_order_relaxed) != ownRate || s.timelineEnd.load (std::memory_order_relaxed) == InstanceLinkBus::none)
            continue;
        result = juce::jmax (result, juce::jmin (maxLookaheadBlocks, s.lookaheadBlocks.load (std::memory_order_relaxed)));
    }
    return result;
}

void PluginProcessor::setLookaheadRequirement (int blocks) noexcept
{
    lookaheadRequirement.store (juce::jlimit (minLookaheadBlocks, maxLookaheadBlocks, blocks), std::memory_order_relaxed);
    latencyRefreshRequested.store (true);
}

void PluginProcessor::updateLatency()
{
    const juce::ScopedLock sl (latencyLock);
    int delay = 0;
    const int b = blockSizeShared.load (std::memory_order_relaxed);
    if (linkSlot >= 0 && b > 0 && linkOn.load (std::memory_order_relaxed))
    {
        const int d = juce::jmax (lookaheadRequirement.load (std::memory_order_relaxed), defaultLookaheadBlocks());
        int e = offlineLookahead.load (std::memory_order_relaxed) || d > maxLookaheadBlocks ? maxLookaheadBlocks : d;
        if (wrapperType == wrapperType_AAX)
        {
            const double fs = sampleRateShared.load (std::memory_order_relaxed);
            const int k = fs > 100000.0 ? 4 : (fs > 50000.0 ? 2 : 1);
            e = juce::jmin (e, (k * aaxLatencyUnit - b - baseLatencySamples) / InstanceLinkBus::blockLength);
        }
        if (e > 0)
            delay = b + InstanceLinkBus::blockLength * e;
    }
    delay = juce::jmin (delay, linkDelayCap.load (std::memory_order_relaxed));
    requestedLinkDelay.store (delay, std::memory_order_relaxed);

    // Under the lock: the timer and a host preparing on its own thread both report it. The
    // audio path reads the atomic copy. The wrapper tells the host only when the figure changes.
    reportedLatency.store (baseLatencySamples + delay, std::memory_order_relaxed);
    if (baseLatencySamples + delay != getLatencySamples())
        setLatencySamples (baseLatencySamples + delay);
}

void PluginProcessor::setLinkState (bool on)
{
    if (on && ! linkOn.load (std::memory_order_relaxed))
        lookaheadRequirement.store (computeGroupLookahead (defaultLookaheadBlocks()), std::memory_order_relaxed);

    linkOn.store (on, std::memory_order_relaxed);
    if (linkSlot >= 0)
        linkBus->slot (linkSlot).linkOn.store (on ? 1 : 0, std::memory_order_relaxed);

    setExtraValue (on ? 1 : 0, ids::linkStateKey, ids::extraElement);

    if (juce::MessageManager::existsAndIsCurrentThread())
        updateLatency();
    else
        latencyRefreshRequested.store (true);
}

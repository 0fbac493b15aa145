#include "processor/PluginProcessor.h"

void PluginProcessor::updateLatency()
{
    // Under the lock: the timer and a host preparing on its own thread both report it. The
    // wrapper tells the host only when the figure changes.
    auto& link = engine.getKeyLink();
    const juce::ScopedLock sl (link.getLatencyLock());
    const int latency = link.updateRequestedDelay();
    if (latency != getLatencySamples())
        setLatencySamples (latency);
}

void PluginProcessor::setLinkState (bool on)
{
    engine.getKeyLink().setLinkOn (on);
    setExtraValue (on ? 1 : 0, ids::linkStateKey, ids::extraElement);

    if (juce::MessageManager::existsAndIsCurrentThread())
        updateLatency();
    else
        engine.getKeyLink().requestLatencyRefresh();
}

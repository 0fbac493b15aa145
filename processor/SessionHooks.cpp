#include "processor/PluginProcessor.h"

SessionState::AudioHooks PluginProcessor::sessionHooks()
{
    SessionState::AudioHooks hooks;
    hooks.jumpSmoothers = [this] { smootherBank.requestJump(); };
    hooks.resendGainReduction = [this] { grParameterValue.store (-1.0f); };
    hooks.raiseMatchUnavailable = [this] (bool borea, bool quor)
    {
        // The editor takes the flags and switches that Match off.
        if (borea)
            meterBank.setMatchUnavailable();
        if (quor)
            readoutMeter.setMatchUnavailable();
    };
    hooks.isLinkOn = [this] { return linkOn.load (std::memory_order_relaxed); };
    hooks.storeLinkState = [this] (bool on) { linkOn.store (on, std::memory_order_relaxed); };
    hooks.linkLag = [this] { return lookaheadRequirement.load (std::memory_order_relaxed); };
    hooks.defaultLinkLag = [this] { return defaultLookaheadBlocks(); };
    hooks.groupLinkLag = [this] (int minimum) { return computeGroupLookahead (minimum); };
    hooks.restoreLinkLag = [this] (int blocks)
    {
        lookaheadRequirement.store (blocks, std::memory_order_relaxed);
        latencyRefreshRequested.store (true);
    };
    return hooks;
}

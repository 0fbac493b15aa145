#include "processor/PluginProcessor.h"

SessionState::AudioHooks PluginProcessor::sessionHooks()
{
    SessionState::AudioHooks hooks;
    hooks.jumpSmoothers = [this] { engine.getSmootherBank().requestJump(); };
    hooks.resendGainReduction = [this] { grParameterValue.store (-1.0f); };
    hooks.raiseMatchUnavailable = [this] (bool borea, bool quor)
    {
        // The editor takes the flags and switches that Match off.
        if (borea)
            engine.getMeterBank().setMatchUnavailable();
        if (quor)
            engine.getReadoutMeter().setMatchUnavailable();
    };
    hooks.isLinkOn = [this] { return getLinkState(); };
    hooks.storeLinkState = [this] (bool on) { storeLinkState (on); };
    hooks.linkLag = [this] { return getLookaheadRequirement(); };
    hooks.defaultLinkLag = [this] { return defaultLookaheadBlocks(); };
    hooks.groupLinkLag = [this] (int minimum) { return computeGroupLookahead (minimum); };
    hooks.restoreLinkLag = [this] (int blocks)
    {
        storeLookaheadRequirement (blocks);
        engine.getKeyLink().requestLatencyRefresh();
    };
    return hooks;
}

/*
 * Does the periodic work that must go on even when no audio blocks arrive. Each tick drops an
 * outdated offline lookahead, refreshes the latency if needed, completes meter resets that the
 * audio thread isn't there to take, and reports the gain reduction to the host. It shares atomics
 * with the audio code, and the offline flag is changed under latencyLock.
 */
#include "processor/PluginProcessor.h"

#include <cmath>

namespace
{
constexpr int processorTimerId = 9;
// Ticks of 50 ms without a block before a meter reset is serviced from the timer.
constexpr int stallTicksBeforeReset = 3;
constexpr float hostGrCapDb = 35.0f;
constexpr float grParameterSkew = 0.43f;
constexpr float grParameterResolution = 0.00001f;
} // namespace

// Maps 0 to 35 dB onto 0 to 1 with a curve that spreads out small values: 3.5 dB is a proportion
// of 0.1 and gives about 0.37.
float PluginProcessor::gainReductionParameterValue (float grDb) noexcept
{
    const float proportion = juce::jlimit (0.0f, 1.0f, grDb / hostGrCapDb);
    return std::pow (proportion, grParameterSkew);
}

void PluginProcessor::timerCallback (int timerID)
{
    if (timerID != processorTimerId)
        return;

    bool offlineCleared = false;
    {
        const juce::ScopedLock sl (latencyLock);
        // Covers a return to realtime without a new prepare. The flag is only cleared here;
        // prepareKeyLink is where it gets set.
        if (! isNonRealtime() && offlineLookahead.load (std::memory_order_relaxed))
        {
            offlineLookahead.store (false, std::memory_order_relaxed);
            offlineCleared = true;
        }
    }

    // In realtime the latency is recomputed every tick; offline only on request.
    if (latencyRefreshRequested.exchange (false) || offlineCleared || ! isNonRealtime())
        updateLatency();

    serviceStalledMeterReset();
    timerGainReduction();
}

void PluginProcessor::stopProcessorTimer() noexcept
{
    stopTimer (processorTimerId);
}

// Gives 0 while the processor is disengaged or audio is stopped, so the host doesn't keep showing
// the last reading.
float PluginProcessor::currentHostGainReduction() const noexcept
{
    if (! (isBoreaEngaged() && isAudioRunning()))
        return 0.0f;
    const float s = meterBank.getSustainedGainReduction() + meterBank.getFastGainReduction();
    return s < 0.0f ? 0.0f : juce::jmin (s, hostGrCapDb);
}

void PluginProcessor::timerGainReduction()
{
    const float gr = currentHostGainReduction();

    hostGainReduction.store (gr, std::memory_order_relaxed);
    grExtension.setGainReductionDb (gr);

    // The VST3 module writes the parameter from the audio thread instead.
    auto* p = parameters.getParameter (ids::gainReduction);
    if (p == nullptr || wrapperName.equalsIgnoreCase ("VST3"))
        return;

    const float d = gainReductionParameterValue (gr);
    // Compares with the value last sent, so a steady reading doesn't notify the host on each tick.
    if (std::abs (d - grParameterValue.load()) > grParameterResolution)
    {
        p->setValueNotifyingHost (d);
        grParameterValue.exchange (d);
    }
}

// Acts only when blocks have stopped or the meters are idle; otherwise poolKeyLink handles the
// request.
void PluginProcessor::serviceStalledMeterReset()
{
    const int counter = blockCounter.load (std::memory_order_relaxed);
    if (isNonRealtime())
    {
        // Offline blocks may take any length of time, so a pause there doesn't count as a stall.
        stallTicks = 0;
        stallBlockCounter = counter;
        return;
    }
    if (counter != stallBlockCounter)
    {
        stallBlockCounter = counter;
        stallTicks = 0;
        return;
    }
    if (isAudioRunning() && metersRunningShown.load (std::memory_order_relaxed))
    {
        stallTicks = 0;
        return;
    }
    // Three quiet ticks pass and the fourth acts, after about 200 ms. The count keeps rising, so
    // later requests in the same stall are served on the next tick.
    if (++stallTicks <= stallTicksBeforeReset)
        return;

    const bool linked = linkSlot >= 0 && linkOn.load (std::memory_order_relaxed) && linkedPartners.load (std::memory_order_relaxed) > 0;
    bool due = false;
    if (meterResetRequested.exchange (false))
    {
        // Passes the reset on to the linked partners through the shared counter.
        if (linked)
            linkBus->generation.fetch_add (1);
        due = true;
    }
    if (linkSlot >= 0 && generationSeen.load (std::memory_order_relaxed))
    {
        // Read after the own increase above, so that one is marked as seen and doesn't cause a
        // second reset. A change made by a partner counts only while linked.
        const int g = linkBus->generation.load (std::memory_order_relaxed);
        if (g != seenGeneration.load (std::memory_order_relaxed))
        {
            seenGeneration.store (g, std::memory_order_relaxed);
            due = due || linked;
        }
    }

    if (due)
    {
        // The published values show the reset at once; the audio thread completes it with the next block.
        groupIntegrated.exchange (-140.0f);
        groupRange.exchange (0.0f);
        groupMaxShown.exchange (-140.0f);
        linkMeterResetCount.fetch_add (1, std::memory_order_relaxed);
        meterBankResetRequested.store (true);
    }
}

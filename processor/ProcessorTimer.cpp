#include "processor/PluginProcessor.h"
#include "processor/ProcessorConstants.h"

#include <cmath>

namespace
{
constexpr float grParameterSkew = 0.43f;
constexpr float grParameterResolution = 0.00001f;
} // namespace

float PluginProcessor::gainReductionParameterValue (float grDb) noexcept
{
    const float proportion = juce::jlimit (0.0f, 1.0f, grDb / procconst::gainReductionCapDb);
    return std::pow (proportion, grParameterSkew);
}

void PluginProcessor::timerCallback (int timerID)
{
    if (timerID != procconst::processorTimerId)
        return;

    auto& link = engine.getKeyLink();
    bool offlineCleared = false;
    {
        const juce::ScopedLock sl (link.getLatencyLock());
        if (! isNonRealtime())
            offlineCleared = link.clearOfflineLookahead();
    }

    // In realtime the latency is recomputed every tick; offline only on request.
    if (link.takeLatencyRefresh() || offlineCleared || ! isNonRealtime())
        updateLatency();

    serviceStalledMeterReset();
    timerGainReduction();
}

void PluginProcessor::stopProcessorTimer() noexcept
{
    stopTimer (procconst::processorTimerId);
}

float PluginProcessor::currentHostGainReduction() const noexcept
{
    if (! (isBoreaEngaged() && isAudioRunning()))
        return 0.0f;
    const auto& meterBank = engine.getMeterBank();
    const float s = meterBank.getSustainedGainReduction() + meterBank.getFastGainReduction();
    return s < 0.0f ? 0.0f : juce::jmin (s, procconst::gainReductionCapDb);
}

void PluginProcessor::timerGainReduction()
{
    const float gr = currentHostGainReduction();

    engine.getPublished().hostGainReduction.store (gr, std::memory_order_relaxed);
    grExtension.setGainReductionDb (gr);

    // The VST3 module writes the parameter from the audio thread instead.
    auto* p = parameters.getParameter (ids::gainReduction);
    if (p == nullptr || wrapperName.equalsIgnoreCase ("VST3"))
        return;

    const float d = gainReductionParameterValue (gr);
    if (std::abs (d - grParameterValue.load()) > grParameterResolution)
    {
        p->setValueNotifyingHost (d);
        grParameterValue.exchange (d);
    }
}

void PluginProcessor::serviceStalledMeterReset()
{
    engine.getKeyLink().serviceStalledMeterReset (isNonRealtime(), isAudioRunning());
}

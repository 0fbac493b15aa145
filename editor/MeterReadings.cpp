/*
 * Collects meter values from the processor into plain structs and turns them into what the
 * displays show. readQuor() and readBorea() do the reading; the functions after them work only on
 * their arguments, so the display rules need no processor. A difference that cannot be given is
 * passed on as NaN, which readoutValues() turns into a validity flag.
 */
#include "editor/MeterReadings.h"

#include "processor/Identifiers.h"
#include "processor/PluginProcessor.h"

#include <cmath>
#include <limits>

namespace meterfeed
{
namespace
{
// NaN compares false with everything, itself included, so test for it with std::isfinite and not
// with ==.
constexpr float noValue = std::numeric_limits<float>::quiet_NaN();

// An id without a parameter counts as off. The raw value is a float, so a switch is on above the
// midpoint of 0 and 1.
bool isOn (PluginProcessor& processor, const juce::String& id)
{
    const auto* value = processor.getParameterState().getRawParameterValue (id);
    return value != nullptr && value->load() > 0.5f;
}
} // namespace

QuorReadings readQuor (PluginProcessor& processor)
{
    QuorReadings q;
    q.running = processor.isQuorProcessing();
    const auto r = processor.getReadouts();
    q.dialPeak = r.dialPeak;
    q.dialClipDepth = r.dialClipDepth;
    q.inputPeak = r.inputPeak;
    q.clipDepth = r.clipDepth;
    q.clipPercent = r.clipPercent;
    q.truePeak = r.truePeak;
    q.truePeakMax = r.truePeakMax;
    q.integrated = r.integrated;
    q.range = r.range;
    q.lfePeak = r.lfePeak;
    q.clipBalanceFront = r.clipBalanceFront;
    q.clipBalanceSurround = r.clipBalanceSurround;
    q.clipBalanceHeight = r.clipBalanceHeight;
    q.valid = r.valid;
    // Relaxed order is enough for a single number, but it promises nothing about how fresh this is
    // compared with the values from r.
    q.quorTrim = processor.getMirrors().quorTrim.load (std::memory_order_relaxed);
    const auto& meter = processor.getReadoutMeter();
    q.inputShortTerm = meter.inputShortTerm();
    q.outputShortTerm = meter.outputShortTerm();
    q.referenceDifference = meter.getReferenceDifference();
    q.matchOn = isOn (processor, ids::quorMatch);
    return q;
}

// Copies the values whether or not processing runs; boreaMatchValue() checks running itself.
BoreaReadings readBorea (PluginProcessor& processor)
{
    BoreaReadings b;
    b.layoutName = processor.getLayoutName();
    b.hasLfe = processor.hasLfeLayout();
    b.running = processor.isBoreaProcessing();

    const auto& m = processor.getMeterBank();
    b.integrated = m.getIntegrated();
    b.shortTerm = m.getShortTerm();
    b.momentary = m.getMomentary();
    b.range = m.getLoudnessRange();
    b.foldDownTruePeak = m.getTruePeakDb();
    b.outputPeak = m.getOutputPeakDb();
    b.truePeakMax = m.getTrimmedOversampledPeakDb();
    b.peakAfterTrim = m.getPeakAfterTrimDb();
    b.lfePeak = m.getLfePeakDb();
    b.correlation = m.getCorrelation();
    b.grSustained = m.getSustainedGainReduction();
    b.grFast = m.getFastGainReduction();
    b.grMax = m.getGainReductionMax();
    b.over = m.isOver();
    b.inputShortTerm = m.getInputShortTerm();
    b.matchOffset = m.getShortTermOffset();
    b.integratedDifference = m.getIntegratedDifference();
    b.outputGated = m.getOutputGatedCount();
    b.inputGated = m.getInputGatedCount();

    b.groupShown = processor.isLinkShown();
    b.groupSecond = processor.isLinkIdleHeld();
    b.groupIntegrated = processor.getGroupIntegrated();
    b.groupTruePeakMax = processor.getGroupMaximum();
    b.groupRange = processor.getGroupRange();
    b.reference51Allowed = processor.getPublished().meterRef51Allowed.load (std::memory_order_relaxed);
    b.reference51 = processor.isMeterReference51();

    b.matchOn = isOn (processor, ids::match);
    b.matchDrift = processor.boreaMatchDrift();
    b.linkOn = processor.isLinkOn();
    b.linkedSlots = processor.getLinkedSlotCount();
    b.rateMismatch = processor.hasSampleRateMismatch();
    // Pooling counts only while bypass is off and audio runs.
    b.pooling = processor.isLinkPooled() && ! isOn (processor, ids::bypass) && processor.isAudioRunning();
    b.foresight = processor.getHostTempo();
    b.gainHighlight = processor.isLimiterActive();
    return b;
}

// Both levels must lie above the floor; one exactly at the floor, or NaN, gives no value. An input
// of -18 and an output of -14 give -4.
float liveDifference (float in, float out, float floor) noexcept
{
    return in > floor && out > floor ? in - out : noValue;
}

// While stopped, the live fields fall back to -140 for peaks and 0 for the rest. The maximum,
// integrated, range and LFE values pass through either way.
ReadoutPanel::Values readoutValues (const QuorReadings& q) noexcept
{
    const bool on = q.running;
    ReadoutPanel::Values v;
    v.pkIn = on ? q.inputPeak : -140.0f;
    v.clipDepth = on ? q.clipDepth : 0.0f;
    v.clipPercent = on ? q.clipPercent : 0.0f;
    // Subtracting from zero turns a trim of 0 into plain 0; a unary minus would give -0, which can
    // print with a minus sign.
    v.trim = 0.0f - q.quorTrim;
    v.tp = on ? q.truePeak : -140.0f;
    v.tpMax = q.truePeakMax;
    v.lufsI = q.integrated;
    v.lra = q.range;
    v.lfePeak = q.lfePeak;
    v.clipBalFront = on ? q.clipBalanceFront : 0.0f;
    v.clipBalSurround = on ? q.clipBalanceSurround : 0.0f;
    v.clipBalHeight = on ? q.clipBalanceHeight : 0.0f;

    float match = noValue;
    if (on)
    {
        // With levels of -20 and -17 the difference is -3; if Match is on with a reference of -5,
        // the value shown is 2.
        match = liveDifference (q.inputShortTerm, q.outputShortTerm, -100.0f);
        // While Match holds, what moved since the press.
        if (q.matchOn && std::isfinite (match))
            match -= q.referenceDifference;
    }
    v.matchHeld = q.matchOn;
    v.matchValid = std::isfinite (match);
    // Replaces NaN with 0, so readers have to check matchValid to tell it from a real 0.
    v.match = v.matchValid ? match : 0.0f;
    v.valuesValid = q.valid;
    return v;
}

float boreaMatchValue (const BoreaReadings& b) noexcept
{
    if (! b.running)
        return noValue;
    if (! b.matchOn)
        return b.integratedDifference;
    // The offset is taken off the live difference: levels of -22 and -18 give -4, and an offset of
    // -6 makes that 2.
    const float d = liveDifference (b.inputShortTerm, b.shortTerm, -140.0f);
    return std::isfinite (d) ? d - b.matchOffset : noValue;
}

// Two thresholds stop the suggestion from flickering, so the caller must pass the previous result
// as shown. Starting from false, -0.12 turns it on, -0.05 keeps it on, -0.01 turns it off, and
// another -0.05 leaves it off.
bool nextTrimSuggestion (bool shown, float t) noexcept
{
    if (! std::isfinite (t))
        return false;
    if (t <= -0.1f)
        return true;
    if (t >= -0.02f)
        return false;
    return shown;
}
} // namespace meterfeed

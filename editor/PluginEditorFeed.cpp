#include "PluginEditor.h"

#include "processor/Identifiers.h"
#include "processor/PluginProcessor.h"

#include <cmath>

namespace
{
/** Switches a Match parameter off without a gesture, as a host sees a single change. */
void switchOff (PluginProcessor& processor, const juce::String& id)
{
    auto* parameter = processor.getParameterState().getParameter (id);
    if (parameter != nullptr && parameter->convertFrom0to1 (parameter->getValue()) > 0.5f)
        parameter->setValueNotifyingHost (0.0f);
}
} // namespace

//==============================================================================
void PluginEditor::feedMeters()
{
    feedMetersFrom (meterfeed::readQuor (processor));
}

void PluginEditor::feedMetersFrom (const meterfeed::QuorReadings& q)
{
    // The dial keeps its own thresholds (0.02 dB peak, 0.01 dB clip depth) and repaints only past them.
    driveDial.setPeakLevel (q.running ? q.dialPeak : -140.0f);
    driveDial.setClipDepth (q.running ? q.dialClipDepth : 0.0f);

    // The readout record costs more: every second tick, 32 ms.
    if (++feedTick % 2 != 0)
        return;

    const auto values = meterfeed::readoutValues (q);
    if (q.matchOn && ! quorMatchWasOn && std::isfinite (meterfeed::liveDifference (q.inputShortTerm, q.outputShortTerm, -100.0f)))
        readoutPanel.startMatchFlash();
    quorMatchWasOn = q.matchOn;
    readoutPanel.setValues (values);
}

//==============================================================================
void PluginEditor::feedLoudnessPanel (LoudnessPanel& panel)
{
    feedLoudnessPanelFrom (panel, meterfeed::readBorea (processor));
}

void PluginEditor::feedLoudnessPanelFrom (LoudnessPanel& panel, const meterfeed::BoreaReadings& b)
{
    const bool on = b.running;

    // Each setter compares with what it shows and repaints only on a change.
    headerBar.setChannelText (b.layoutName);
    panel.setChannelFormat (b.layoutName, b.layoutName == "STEREO", b.hasLfe);
    if (b.hasLfe)
        panel.setLfePeak (b.lfePeak);

    panel.setLufsI (b.integrated);
    panel.setLufsS (on ? b.shortTerm : -140.0f);
    panel.setLufsM (on ? b.momentary : -140.0f);
    panel.setLra (b.range);
    panel.groupShown = b.groupShown;
    panel.groupDimmed = b.groupSecond;
    if (b.groupShown)
    {
        panel.groupLufsI = b.groupIntegrated;
        panel.groupTpMax = b.groupTruePeakMax;
        panel.groupLra = b.groupRange;
    }
    panel.setReferenceRows (b.reference51Allowed, b.reference51 && b.reference51Allowed);
    if (b.reference51 && b.reference51Allowed)
        panel.tpOut = b.foldDownTruePeak;
    panel.setPeakOut (b.outputPeak);
    panel.setTpMax (b.truePeakMax);
    panel.setPlr (b.truePeakMax > -140.0f && b.integrated > -140.0f ? b.truePeakMax - b.integrated : 0.0f);
    panel.setCorrelation (on ? b.correlation : 1.0f); // the panel keeps the CORR hysteresis
    panel.setTrimPeak (b.peakAfterTrim);
    panel.setGrSlow (0.0f - (on ? b.grSustained : 0.0f));
    panel.setGrFast (0.0f - (on ? b.grFast : 0.0f));
    panel.setGrMax (0.0f - b.grMax);
    panel.setTpMaxClear (! b.over);

    panel.setMatch (meterfeed::boreaMatchValue (b), b.matchOn);
    if (b.matchOn && ! boreaMatchWasOn && b.outputGated > 0 && b.inputGated > 0)
        panel.startDriftSwell();
    boreaMatchWasOn = b.matchOn;

    trimSuggestionShown = meterfeed::nextTrimSuggestion (trimSuggestionShown, b.matchDrift);
    panel.setMatchButtonVisible (trimSuggestionShown);

    feedKeyLink (b);

    if (processor.getMeterBank().takeMatchUnavailable())
        switchOff (processor, ids::match);

    feedKnobMarks (b);
}

void PluginEditor::feedKeyLink (const meterfeed::BoreaReadings& b)
{
    // The header repaints only its KEY LINK area, on a change or while it breathes.
    headerBar.setKeyLinkState (b.linkOn, b.linkedSlots, b.rateMismatch, b.pooling);
}

void PluginEditor::feedKnobMarks (const meterfeed::BoreaReadings& b)
{
    const double x = b.foresight;
    controlsRow.foresight.setMarkerSource (x, x > 0.0 && std::isfinite (x));
    controlsRow.gain.setHighlighted (b.running && b.gainHighlight);
}

void PluginEditor::guardQuorMatch()
{
    if (processor.getReadoutMeter().takeMatchUnavailable())
        switchOff (processor, ids::quorMatch);
}

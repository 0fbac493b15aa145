/*
 * Carries out what the widgets ask for: theme and intensity changes, meter pulls and resets, the
 * trim match and the linked drag. Display settings go to the theme and, where they are kept
 * between sessions, to the preferences; values that belong to the plug-in state go to the
 * processor, followed by a request to notify the host. The linked drag is the one part with state
 * between calls and must run from begin to end.
 */
#include "PluginEditor.h"

#include "processor/Identifiers.h"
#include "processor/PluginProcessor.h"

#include <cmath>

//==============================================================================
// Theme and settings.
void PluginEditor::selectTheme (PhosphorThemeType type)
{
    if (type != boreaTheme.getType())
        boreaTheme.setType (type);
    // Stored as a yes/no for green, so any other type is written as 0.
    if (preferences != nullptr)
        preferences->setGreenTheme (type == PhosphorThemeType::green ? 1 : 0);
    // The look-and-feel draws on boreaTheme, so it is updated after the type is set and before the
    // widgets are refreshed.
    lookAndFeel.applyThemeColours();
    refreshTheme();
}

void PluginEditor::setBoreaIntensity (float value)
{
    if (std::isnan (value))
        return; // the slider never sends one; the theme keeps its offset
    const float c = juce::jlimit (-1.0f, 1.0f, value);
    const float offset = boreaTheme.getIntensityOffset();
    // Leaves the theme alone when the clamped value is already set: 1.4 becomes 1.0, and with an
    // offset of 1.0 only the preference is written again.
    if (std::isnan (offset) || c != offset)
        boreaTheme.setIntensityOffset (c);
    if (preferences != nullptr)
        preferences->setIntensityOffset (c);
    lookAndFeel.applyThemeColours();
    refreshTheme();
}

void PluginEditor::setQuorIntensity (float value)
{
    applyQuorIntensity (value);
    // The state carries it, presets and the preferences do not.
    processor.setExtraValue ((double) value, ids::intensityKey, ids::extraElement);
    processor.requestHostNotify();
}

void PluginEditor::setSkyTau (float seconds)
{
    if (preferences != nullptr)
        preferences->setSkyTau (
            juce::jlimit (k4748p::EditorPreferences::minSkyTau, k4748p::EditorPreferences::maxSkyTau, seconds));
    processor.setSkyTau (seconds);
}

void PluginEditor::toggleKeyLink()
{
    processor.setLinkState (! processor.isLinkOn());
    processor.requestHostNotify();
}

//==============================================================================
// Meter pulls and resets.
void PluginEditor::pullInputLevels (InputMeter& meter)
{
    if (processor.isBoreaProcessing())
        meter.setLevels (processor.getInputLevelLeft(), processor.getInputLevelRight());
    else
        meter.setLevels (-140.0f, -140.0f);
    const auto& bank = processor.getMeterBank();
    meter.setHolds (bank.getInputPeakDbL(), bank.getInputPeakDbR());
}

GRStrip::GRSample PluginEditor::pullGainReduction()
{
    const float g = processor.getGainReductionNow();
    const float p = processor.takeGainReductionPeak(); // consumed whatever the state
    if (! processor.isBoreaProcessing())
        return {};
    // The second value is relative to the first: readings of 3 and 5 give {3, -2}.
    return {g, g - p};
}

void PluginEditor::storeGrRange (int dB)
{
    processor.setExtraValue (dB, ids::grStripRangeKey, ids::extraElement);
    processor.requestHostNotify();
}

void PluginEditor::resetMeter (LoudnessPanel::ResetTarget target)
{
    auto& bank = processor.getMeterBank();
    using Target = LoudnessPanel::ResetTarget;
    switch (target)
    {
        case Target::TruePeakMax:
            bank.resetOversampledPeak();
            // The over mark goes with its maximum; left set, it would point to a peak that has
            // just been erased.
            bank.clearOver();
            break;
        case Target::PeakOut:
            bank.resetOutputPeak();
            break;
        case Target::LfePeak:
            bank.resetLfePeak();
            break;
        case Target::TrimPeak:
            bank.resetPeakAfterTrim();
            break;
        case Target::GainReductionMax:
            bank.resetGainReductionMax();
            break;
        // The loudness resets clear counts the audio thread owns: they go as requests it takes.
        case Target::IntegratedLoudness:
            bank.requestResetIntegrated();
            break;
        case Target::LoudnessRange:
            bank.requestResetLoudnessRange();
            break;
        case Target::OutputTruePeakMax:
            bank.resetTruePeak();
            break;
        case Target::All:
            processor.requestMeterReset();
            break;
    }
}

//==============================================================================
// "→ TRIM": the first engine's Trim takes the match difference.
void PluginEditor::applyMatchToTrim()
{
    applyDifferenceToTrim (processor.boreaMatchDrift());
}

void PluginEditor::applyDifferenceToTrim (float difference)
{
    // Written as a negated test so that NaN and infinity are refused too. Trim is only ever
    // lowered here, and a difference such as -0.04 dB is too small to act on.
    if (! (std::isfinite (difference) && difference < -0.05f))
        return;
    auto* trim = processor.getParameterState().getParameter (ids::trim);
    if (trim == nullptr)
        return;

    const float now = trim->convertFrom0to1 (trim->getValue());
    // The result stays within Trim's limits: -11 dB with a difference of -3 gives -14, which
    // becomes -12.
    const float target = juce::jlimit (-12.0f, 6.0f, now + difference);
    // One change, deliberately without a gesture pair.
    trim->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, trim->convertTo0to1 (target)));
    // The integrated loudness so far was measured at the old Trim, so it starts again rather than
    // mixing both.
    processor.getMeterBank().requestResetIntegrated();
}

//==============================================================================
// Shift-drag on DRIVE moves the second engine's TRIM by the same dB, as one gesture.
void PluginEditor::beginLinkedDrag()
{
    auto& knob = readoutPanel.trimKnob;
    if (knob.attachment == nullptr)
        return;
    linkedDragStartTrim = knob.valueFromProportion();
    // If the knob is already being dragged its gesture is open, and a second begin would unbalance
    // the pair.
    if (! knob.dragging)
        knob.attachment->beginGesture(); // a new undo transaction too, when there is an undo manager
    knob.dragging = true;
    // The smoother moves Drive and Trim as one pair while this holds.
    processor.getEngine().getSmootherBank().setPairArmed (true);
    linkedDragRunning = true;
}

void PluginEditor::moveLinkedDrag (float deltaDb)
{
    auto& knob = readoutPanel.trimKnob;
    if (! linkedDragRunning || knob.attachment == nullptr)
        return;
    // Computed from the starting value, so overshoot does not add up: from 28 dB a delta of 5
    // stops at 30, and a delta back to 0 returns exactly to 28.
    knob.attachment->setValueAsPartOfGesture (juce::jlimit (0.0f, 30.0f, linkedDragStartTrim + deltaDb));
}

void PluginEditor::endLinkedDrag()
{
    auto& knob = readoutPanel.trimKnob;
    if (! linkedDragRunning)
        return;
    // The attachment is tested again because it may have gone since the drag began. The flags and
    // the smoother's pairing are reset in either case, or Drive and Trim would stay coupled.
    if (knob.dragging && knob.attachment != nullptr)
        knob.attachment->endGesture();
    knob.dragging = false;
    processor.getEngine().getSmootherBank().setPairArmed (false);
    linkedDragRunning = false;
}

//==============================================================================
void PluginEditor::addToTabChain (EditableValueLabel* label)
{
    if (label != nullptr)
        tabChain.add (*label);
}

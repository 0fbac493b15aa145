/*
 * Runs the editor's periodic work: timerCallback() picks a job by timer id, from restoring
 * children after an overlay to feeding the meters. State loads, the modified mark and the help
 * line share timer 3 and run in that order. referenceValues holds the values the parameters are
 * compared with; stateWasReplaced() and captureReferenceValues() fill it, updateModifiedMark()
 * reads it, and seenStateLoads records which state load was last taken over.
 */
#include "PluginEditor.h"

#include "editor/EditorClock.h"
#include "processor/Identifiers.h"
#include "processor/PluginProcessor.h"
#include "processor/ProcessFlags.h"

#include <cmath>

void PluginEditor::timerCallback (int timerId)
{
    switch (timerId)
    {
        case 0:
            // Catches the closing of the Mod Keys card, which componentVisibilityChanged() does
            // not handle.
            if (versionWindow.openFlag == 0 && ! modKeysCard.isVisible() && ! hiddenForOverlay.empty())
            {
                restoreChildrenAfterOverlay();
                repaint();
            }
            break;

        case 2:
        {
            const bool b = processor.isBoreaEngaged(), q = processor.isQuorEngaged();
            if (b != boreaLit || q != quorLit)
            {
                boreaLit = b;
                quorLit = q;
                repaint(); // the veils of a disengaged engine
            }
            guardQuorMatch();
            break;
        }

        case 3:
            notifyHostIfAsked();
            // Must precede updateModifiedMark(), which would otherwise compare the new parameters
            // with the old reference values.
            if (processor.getStateLoadCount() != seenStateLoads)
                stateWasReplaced();
            updateModifiedMark();
            tickHelpLine();
            break;

        case 4:
            watchWindowSize();
            break;

        case 5:
            feedMeters();
            break;

        default:
            break;
    }
}

void PluginEditor::notifyHostIfAsked()
{
    if (! processor.takeHostNotify())
        return;

    processor.updateHostDisplay (juce::AudioProcessorListener::ChangeDetails().withNonParameterStateChanged (true));

    // AudioUnit hosts mark a session dirty only on a parameter gesture.
    const auto wrapper = processor.wrapperType;
    if (wrapper != juce::AudioProcessor::wrapperType_AudioUnit && wrapper != juce::AudioProcessor::wrapperType_AudioUnitv3)
        return;
    if (auto* dump = processor.getParameterState().getParameter (ids::infoDump))
    {
        dump->beginChangeGesture();
        // Up and back within one gesture, so the parameter rests at 0 again.
        dump->setValueNotifyingHost (1.0f);
        dump->setValueNotifyingHost (0.0f);
        dump->endChangeGesture();
    }
}

void PluginEditor::stateWasReplaced()
{
    // Read before the data, so a load that arrives during this method still differs at the next
    // tick and is picked up then.
    seenStateLoads = processor.getStateLoadCount();
    referenceValues.clear();
    for (const auto& [id, value] : processor.getPresetBaseline())
        referenceValues[id] = value;
    // Without a preset baseline the values of the current A/B slot serve as the reference.
    if (referenceValues.empty())
        for (const auto& [id, value] : processor.abSlots.valuesOf (processor.abSlots.getCurrent()))
            referenceValues[id] = value;

    auto name = processor.getCurrentPresetName();
    if (name.isEmpty())
        name = ids::initName;
    if (bankBar != nullptr)
        bankBar->setPresetName (name);
    if (bankBrowser != nullptr)
    {
        bankBrowser->setLoadedPresetName (name);
        bankBrowser->closeSavePanel();
    }

    boreaUtilityRow.refreshSlotButtons();
    refreshGrRange();
    restoreStoredWidth();
    // Comes after the restore, so the new state records the width the window ended up with.
    storeWindowWidth();
}

void PluginEditor::watchWindowSize()
{
    if (auto* display = findDisplay(); display != nullptr && display->userArea.toNearestInt() != lastUserArea)
        updateSizeLimits();
    settleHostSize();
    watchHostSize();

    // A width that held for two ticks is worth telling the host; timer 3 does the telling.
    if (getWidth() == previousWidth && getWidth() != reportedWidth)
    {
        reportedWidth = getWidth();
        processor.requestHostNotify();
    }
    // A drag through 900, 950 and 1000 reports nothing until a tick finds 1000 again; then it is
    // reported once.
    previousWidth = getWidth();
}

//==============================================================================
void PluginEditor::updateModifiedMark()
{
    if (! referenceValues.empty())
        processor.setPresetBaselineIfCurrent (referenceValues, seenStateLoads);

    if (bankBar == nullptr || referenceValues.empty())
        return;

    bool modified = false;
    auto& tree = processor.getParameterState();
    for (const auto& [id, stored] : referenceValues)
    {
        if (id == ids::bypass || PluginProcessor::isExcludedFromPresets (id))
            continue;
        const auto* parameter = tree.getParameter (id);
        if (parameter == nullptr)
            continue;
        // Reference values are in real units, so the normalised value is converted. The comparison
        // is exact, and NaN on either side counts as modified.
        const float now = parameter->convertFrom0to1 (parameter->getValue());
        if (std::isnan (now) || std::isnan (stored) || now != stored)
        {
            modified = true;
            break;
        }
    }

    if (modified != bankBar->modified)
    {
        bankBar->modified = modified;
        bankBar->repaint();
    }
}

void PluginEditor::captureReferenceValues()
{
    referenceValues.clear();
    for (const auto& [id, value] : processor.snapshotParameters())
        referenceValues[id] = value;
    if (! referenceValues.empty())
        processor.setPresetBaselineIfCurrent (referenceValues, seenStateLoads);
}

void PluginEditor::refreshGrRange()
{
    const int range = processor.readExtra (ids::extraElement, ids::grStripRangeKey).toString().getIntValue();
    auto& strip = meteringRegion.grStrip;
    // A missing or non-numeric entry parses as 0 and leaves the strip alone.
    if (range < 0 && GRStrip::nearestStep (range) != strip.getMaxRange())
        strip.setMaxRange (range);
}

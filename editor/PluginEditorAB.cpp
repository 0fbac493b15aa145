/*
 * Keeps the preset bar, the browser, the slot buttons and the modified mark in step with the two
 * A/B slots. Before a switch or a copy, the current slot stores its shown name and baseline; a
 * switch to a filled slot then brings back that slot's own. Loading a preset or going back takes a
 * new baseline and hands it to the current slot.
 */
#include "PluginEditor.h"

#include "processor/Identifiers.h"
#include "processor/PluginProcessor.h"

namespace
{
constexpr int messageMs = 4000;

juce::String letter (int slot)
{
    return slot == 1 ? "B" : "A";
}
} // namespace

// Needs a bankBar, which both callers test first, and has to run before the current slot changes.
void PluginEditor::rememberShowingSlot()
{
    // The slot being left keeps the name the bar shows and the baseline of its modified mark.
    processor.abSlots.rememberCurrent (bankBar->getShownName(), referenceValues);
}

void PluginEditor::switchAbSlot (int slot)
{
    auto& slots = processor.abSlots;
    // The buttons are refreshed even though nothing switches, so that they go on showing the slot
    // in use.
    if (bankBar == nullptr || slot == slots.getCurrent() || (slot != 0 && slot != 1))
    {
        boreaUtilityRow.refreshSlotButtons();
        quorUtilityRow.refreshSlotButtons();
        return;
    }

    rememberShowingSlot();
    const int result = slots.switchTo (slot);
    const auto x = letter (slot), y = letter (1 - slot);

    // With 2 the slot already held a sound, so name and baseline come from it. Otherwise it starts
    // from the slot just left, and the name and baseline on show still fit.
    if (result == 2)
    {
        const auto& name = slots.getName (slot);
        bankBar->setPresetName (name);
        if (bankBrowser != nullptr)
        {
            bankBrowser->setLoadedPresetName (name);
            bankBrowser->closeSavePanel();
        }
        referenceValues = slots.valuesOf (slot);
        // Slots never carry Bypass: what is live now is no change.
        if (auto* bypass = processor.getParameterState().getParameter (ids::bypass))
            if (auto it = referenceValues.find (ids::bypass); it != referenceValues.end())
                it->second = bypass->convertFrom0to1 (bypass->getValue());
        pinHelp ("A/B - now on " + x + ": " + name + ".", messageMs);
    }
    else
    {
        pinHelp ("A/B - " + x + " started from " + y + "; change something, then compare.", messageMs);
    }

    boreaUtilityRow.refreshSlotButtons();
    quorUtilityRow.refreshSlotButtons();
    // Comes last because the mark depends on the referenceValues set above.
    updateModifiedMark();
}

void PluginEditor::copyAbSlot()
{
    if (bankBar == nullptr)
        return;
    auto& slots = processor.abSlots;
    const int c = slots.getCurrent();
    // Stored before the copy, so that the name and baseline on show are up to date in the slot
    // being copied.
    rememberShowingSlot();
    slots.copyCurrentToOther();
    pinHelp ("A/B - copied " + letter (c) + " over " + letter (1 - c) + "; both slots now match.", messageMs);
    boreaUtilityRow.refreshSlotButtons();
    quorUtilityRow.refreshSlotButtons();
}

void PluginEditor::onPresetLoaded (const juce::String& name)
{
    if (bankBar != nullptr)
        bankBar->setPresetName (name);
    if (bankBrowser != nullptr)
        bankBrowser->setLoadedPresetName (name);

    // The capture has to come first: the next line gives the slot whatever referenceValues holds.
    captureReferenceValues();
    processor.abSlots.setCurrentBaseline (referenceValues);

    if (bankBar != nullptr && bankBar->modified)
    {
        bankBar->modified = false;
        bankBar->repaint();
    }
    refreshGrRange();
    boreaUtilityRow.refreshSlotButtons();
    quorUtilityRow.refreshSlotButtons();
}

void PluginEditor::onWentBack()
{
    // The processor must already have gone back, since the name shown is the one it holds now.
    const auto name = processor.getCurrentPresetName();
    onPresetLoaded (name);
    pinHelp ("Back to " + name + ".", messageMs);
}

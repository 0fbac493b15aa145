#pragma once

#include "FallbackButtonLAF.h"
#include "SkyTauSlider.h"
#include "editor/PhosphorTheme.h"
#include "processor/session/ABSlots.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// The first engine's utility row: the A/B toggle, the copy between the slots and MATCH. It reads
// the processor's compare slots only to show them; the owner switches and copies through the
// hooks. BYPASS and the sky-tau slider are held but never shown. Message thread only.
class BoreaUtilityRow : public juce::Component, public PhosphorTheme::Listener
{
public:
    class ABToggleButton : public juce::TextButton
    {
    public:
        using juce::TextButton::TextButton;
    };

    class PhosphorButton : public juce::TextButton
    {
    public:
        using juce::TextButton::TextButton;
    };

    BoreaUtilityRow (PhosphorTheme& theme, juce::AudioProcessorValueTreeState& valueTree, ABSlots& abSlots);
    ~BoreaUtilityRow() override;

    std::function<void (const juce::String&)> onHoverHelp;
    std::function<void (float)> onSkyTauChanged;
    /** Set by the owner; no control of the row calls it. */
    std::function<void()> onToggleBrowser;
    std::function<void (int)> onSlotSwitch;
    std::function<void()> onCopy;

    PhosphorTheme& theme;
    juce::AudioProcessorValueTreeState& valueTree;
    /** Read without the processor's lock: every writer runs on the message thread. */
    const ABSlots& abSlots;

    SkyTauSlider skyTauSlider;
    /** Set by the owner, who then lays the row out again. */
    bool compact = false;

    LAFs::ButtonLAF abLook;
    ABToggleButton abButton;
    FallbackButtonLAF copyLook;
    PhosphorButton copyButton;
    FallbackButtonLAF matchLook;
    PhosphorButton matchButton;
    FallbackButtonLAF bypassLook;
    PhosphorButton bypassButton;
    std::unique_ptr<juce::ButtonParameterAttachment> matchAttachment;

    /** The toggle shows the current slot and the copy reads its direction; repaints the row. */
    void refreshSlotButtons();

    /** Stores the preference in the hidden slider without calling onSkyTauChanged. */
    void setSkyTau (float seconds);

    /** Where the identical-slots dot goes for the current layout. */
    juce::Rectangle<float> identicalSlotsDot() const;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void themeChanged() override;

private:
    void switchSlot();
    void copySlot();
    void addButton (juce::Button& button, juce::LookAndFeel& look);
    void layoutCompact();
    void layoutFull();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BoreaUtilityRow)
};

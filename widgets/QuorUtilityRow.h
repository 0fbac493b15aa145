#pragma once

#include "FallbackTextButton.h"
#include "editor/PhosphorTextButton.h"
#include "editor/PhosphorTheme.h"
#include "processor/session/ABSlots.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// The second engine's utility row: the A/B toggle, the copy between the slots and MATCH, with
// BYPASS held but never shown. It reads the processor's compare slots only to show them; the
// owner switches and copies through the hooks. Message thread only.
class QuorUtilityRow : public juce::Component, public PhosphorTheme::Listener
{
public:
    class ABToggleButton : public juce::Button
    {
    public:
        explicit ABToggleButton (PhosphorTheme& theme);

        std::function<void (const juce::String&)> onHoverHelp;
        PhosphorTheme& theme;
        juce::String helpText;
        bool showsSlotA = true;

        void mouseEnter (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;
        void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ABToggleButton)
    };

    QuorUtilityRow (PhosphorTheme& theme, juce::AudioProcessorValueTreeState& valueTree, ABSlots& abSlots);
    ~QuorUtilityRow() override;

    std::function<void (const juce::String&)> onHoverHelp;
    std::function<void (int)> onSlotSwitch;
    std::function<void()> onCopy;

    PhosphorTheme& theme;
    juce::AudioProcessorValueTreeState& valueTree;
    /** Read without the processor's lock: every writer runs on the message thread. */
    const ABSlots& abSlots;

    /** Set by the owner, who then lays the row out again. */
    bool compact = false;

    ABToggleButton abButton;
    FallbackTextButton copyButton;
    PhosphorTextButton matchButton;
    std::unique_ptr<juce::ButtonParameterAttachment> matchAttachment;
    /** Never shown; its help text stays empty. */
    PhosphorTextButton bypassButton;

    /** The toggle shows the current slot and the copy reads its direction; repaints the row. */
    void refreshSlotButtons();

    /** Where the identical-slots dot goes. */
    juce::Rectangle<float> identicalSlotsDot() const;

    void paint (juce::Graphics&) override;
    void resized() override;
    void themeChanged() override;

private:
    void switchSlot();
    void copySlot();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuorUtilityRow)
};

#pragma once

#include "ForesightKnob.h"
#include "GainKnob.h"
#include "PhosphorKnob.h"
#include "TabRing.h"

#include <array>

// The first engine's six knobs side by side in equal columns, with a hairline along the top.
class ControlsRow : public juce::Component, public PhosphorTheme::Listener
{
public:
    ControlsRow (PhosphorTheme& theme, juce::AudioProcessorValueTreeState& tree);
    ~ControlsRow() override;

    /** Each knob gets its own copy of the hook. */
    void setHoverHandler (const std::function<void (const juce::String&)>& hook);

    /** Appends the six value labels, in knob order, to the editor's ring. */
    void addLabelsToTabRing (TabRing& ring);

    void paint (juce::Graphics&) override;
    void resized() override;
    void themeChanged() override { repaint(); }

    PhosphorTheme& theme;
    GainKnob gain;
    PhosphorKnob composure;
    PhosphorKnob grip;
    PhosphorKnob energy;
    ForesightKnob foresight;
    PhosphorKnob ceiling;
    /** GAIN, COMPOSURE, GRIP, ENERGY, FORESIGHT, CEILING. */
    std::array<PhosphorKnob*, 6> knobs;

    /** A full-range drag takes this share of a column's width. */
    static constexpr float dragSensitivityPerWidth = 0.7f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ControlsRow)
};

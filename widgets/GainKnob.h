#pragma once

#include "PhosphorKnob.h"

// The GAIN knob: its value text brightens while the engine is working.
class GainKnob : public PhosphorKnob
{
public:
    GainKnob (PhosphorTheme& theme,
              juce::AudioProcessorValueTreeState& tree,
              const juce::String& name,
              const juce::String& suffix);

    /** Recolours the value text only when the flag changes. */
    void setHighlighted (bool shouldHighlight);
    bool isHighlighted() const noexcept { return highlighted; }

    float labelLevel() const override { return highlighted ? 0.95f : 0.7f; }

private:
    bool highlighted = false;
};

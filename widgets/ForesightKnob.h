#pragma once

#include "PhosphorKnob.h"

// The FORESIGHT knob with a suggestion marker from the host tempo: a tick at the suggested
// setting and an arc 10 % either side of it.
class ForesightKnob : public PhosphorKnob
{
public:
    ForesightKnob (PhosphorTheme& theme,
                   juce::AudioProcessorValueTreeState& tree,
                   const juce::String& name,
                   const juce::String& suffix);

    /** The host tempo in bpm; repaints only on a change (a NaN on either side is one). */
    void setMarkerSource (double bpm, bool valid);

    /** The suggested setting for a tempo: clamp (88.8 / bpm x 65, 0, 100), or -1 without a usable tempo. */
    static double markerPercent (double bpm) noexcept;

    /** The knob's angle for a setting in percent, clockwise from 12 o'clock. */
    static float angleFor (double percent) noexcept;

    void paint (juce::Graphics&) override;

private:
    double markerValue = 0.0;
    bool markerValid = false;
};

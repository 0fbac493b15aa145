#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The trim knob's value function, shared by the knob and the editor's linked drag.
namespace trimknob
{
/** The parameter's value in dB: its normalised value clamped to 0..1, mapped through its range
    and snapped to a legal value. A host may send a value outside 0..1; a NaN reads as the default. */
float valueFromProportion (const juce::RangedAudioParameter& parameter);
} // namespace trimknob

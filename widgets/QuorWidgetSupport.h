#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

// What the second engine's own-drawn widgets share: a parameter's snapped value, the wheel
// gate, their number texts and arcs drawn clockwise from 12 o'clock.
namespace quorwidgets
{
/** The parameter's value: its normalised value clamped to 0..1, mapped through its range and
    snapped to a legal value. A host may send a value outside 0..1; a NaN reads as the default. */
float snappedValue (const juce::RangedAudioParameter& parameter);

/** The plain value of a normalised one, clamped to 0..1 and snapped. */
float snappedFromNormalised (const juce::RangedAudioParameter& parameter, float normalised);

/** The direction-corrected wheel delta, or 0 when the event must change nothing: the wheel
    option off, an inertial event, a mouse button held, or no movement. */
float wheelDelta (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel);

/** Rounded half away from zero to a number of decimals, with a minus sign for negatives and
    no plus sign; "--" for a value that is not finite. */
juce::String fixed (float value, int decimals);

/** "-- dB" at -120 or lower (and for no value), else "+" from 0 up, the value and " dB". */
juce::String peakText (float value);

/** As peakText with three decimals. */
juce::String truePeakText (float value);

/** The point at an angle (degrees clockwise from 12 o'clock) and radius around a centre. */
juce::Point<float> pointAt (juce::Point<float> centre, float degrees, float radius) noexcept;

/** An open arc of a radius around a centre from one angle to another (degrees, clockwise from 12 o'clock). */
juce::Path arc (juce::Point<float> centre, float radius, float fromDegrees, float toDegrees);
} // namespace quorwidgets

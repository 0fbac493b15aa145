#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>

// How parameter values become text and typed text becomes values.
namespace valuetext
{
using ToText = std::function<juce::String (float value, int maximumLength)>;
using FromText = std::function<float (const juce::String& text)>;

juce::String formatDecibels (float value, int maximumLength);
juce::String formatDriveDecibels (float value, int maximumLength);
juce::String formatInteger (float value, int maximumLength);
juce::String formatTruncatedInteger (float value, int maximumLength);
juce::String formatOnOff (float value, int maximumLength);
juce::String formatInOut (float value, int maximumLength);
juce::String formatQuorTrim (float value, int maximumLength);

float parseNumber (const juce::String& text);
float parseMagnitude (const juce::String& text);
float parseBoolNumber (const juce::String& text);

/** Removes every space, then lower case. */
juce::String normaliseValueText (const juce::String& text);

/** True when typed text may be matched against the value text of each step. */
bool stepTextApplies (float start, float end, float step);

/** Picks the one step whose value text equals the typed text; otherwise falls back. */
FromText matchStepText (ToText toText, FromText fallback, float start, float end, float step);

/** A non-finite result keeps the parameter's current value (or 0 when that is not finite). */
FromText textOrMirror (FromText inner, const std::atomic<float>* mirror);

/** A switch reads its own on and off texts first, then any non-zero number as on. */
bool boolValueFromText (const juce::String& text, const ToText& toText, const FromText& fromText);

} // namespace valuetext

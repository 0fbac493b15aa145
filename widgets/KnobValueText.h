#pragma once

#include <juce_core/juce_core.h>

#include <optional>

// How a knob shows its value and reads a typed one.
namespace knobtext
{
/** " dB" knobs: one decimal, "+" when the unrounded value is above 0, then the suffix
    ("+1.5 dB", "0.0 dB", "-3.0 dB"). Any other suffix: the value rounded to an integer,
    halves to even, without the suffix ("50"). */
juce::String valueText (double value, const juce::String& suffix);

/** The value text before the first occurrence of a non-empty suffix, trimmed ("+1.5"). */
juce::String editText (double value, const juce::String& suffix);

/** The number a typed text starts with, or nothing when it starts with none: after trimming,
    an optional sign and then a digit, or a point and a digit ("-3 dB" is -3; "abc", "dB", "-"
    and "" are nothing). Non-finite numbers ("1e999") are nothing too. */
std::optional<double> parseTypedNumber (const juce::String& text);
} // namespace knobtext

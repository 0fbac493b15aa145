/*
 * Converts knob values to text and back. editText strips what valueText added, and its result,
 * sign included, is a form parseTypedNumber accepts.
 */
#include "KnobValueText.h"

#include <cmath>

namespace knobtext
{
juce::String valueText (double value, const juce::String& suffix)
{
    if (suffix == " dB")
        return (value > 0.0 ? "+" : "") + juce::String (value, 1) + suffix;

    return juce::String (juce::roundToInt (value));
}

juce::String editText (double value, const juce::String& suffix)
{
    auto text = valueText (value, suffix);
    // Integer texts never had the suffix appended and pass through unchanged.
    if (suffix.isNotEmpty() && text.contains (suffix))
        text = text.upToFirstOccurrenceOf (suffix, false, false);
    return text.trim();
}

std::optional<double> parseTypedNumber (const juce::String& text)
{
    const auto trimmed = text.trim();
    auto p = trimmed.getCharPointer();

    if (*p == '+' || *p == '-')
        ++p;

    // getDoubleValue gives 0 for text without a number, which would look like a typed 0, so the
    // start is checked first.
    const auto startsNumber = juce::CharacterFunctions::isDigit (*p) || (*p == '.' && juce::CharacterFunctions::isDigit (p[1]));
    if (! startsNumber)
        return std::nullopt;

    const auto number = trimmed.getDoubleValue();
    if (! std::isfinite (number))
        return std::nullopt;

    return number;
}
} // namespace knobtext

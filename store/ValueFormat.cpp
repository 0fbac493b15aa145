/*
 * Writes parameter values as text with as many decimals as their range needs, and reads such text
 * back. With a stepped range the value is snapped first, and the decimals of the step and of the
 * range's start then set the precision; other cases use the compact form. The conversions are
 * std::to_chars and std::from_chars, which ignore the locale.
 */
#include "store/ValueFormat.h"

#include "store/TextHelpers.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace k4748p
{
namespace
{
constexpr int compactDecimals = 6;
constexpr double negligibleStep = 1.0e-12;
constexpr double placesTolerance = 1.0e-6;
constexpr std::size_t numberTextCapacity = 512; // room for any double in fixed notation with 6 decimals

juce::String fixedText (double y, int decimals)
{
    char buffer[numberTextCapacity];
    const auto result = std::to_chars (buffer, buffer + sizeof (buffer), y, std::chars_format::fixed, decimals);
    if (result.ec != std::errc())
        return {};
    return juce::String (buffer, (size_t) (result.ptr - buffer));
}
} // namespace

void ParameterRanges::add (const juce::String& parameterId, const juce::NormalisableRange<float>& range)
{
    ranges.emplace (parameterId, range);
}

const juce::NormalisableRange<float>* ParameterRanges::find (const juce::String& parameterId) const
{
    if (auto it = ranges.find (parameterId); it != ranges.end())
        return &it->second;
    return nullptr;
}

ParameterRanges ParameterRanges::fromParameters (const juce::Array<juce::AudioProcessorParameter*>& parameters)
{
    ParameterRanges result;
    for (auto* parameter : parameters)
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            result.add (ranged->paramID, ranged->getNormalisableRange());
    return result;
}

juce::String formatFixed (double x, int decimals)
{
    decimals = std::clamp (decimals, 0, 17);
    const double p = std::pow (10.0, decimals);
    double y = std::round (x * p) / p;
    // A small negative x leaves a negative zero after rounding, which would print as "-0";
    // anything under half a unit becomes plain 0.
    if (std::abs (y) < 0.5 / p)
        y = 0.0;
    return fixedText (y, decimals);
}

juce::String formatCompact (double x)
{
    auto s = formatFixed (x, compactDecimals);
    if (s.containsChar ('.'))
    {
        // 2.500000 becomes "2.5", while 3.000000 becomes "3." here and "3" on the next line.
        s = s.trimCharactersAtEnd ("0");
        s = s.trimCharactersAtEnd (".");
    }
    return s;
}

int decimalPlacesOf (double x)
{
    const double a = std::abs (x);
    if (a < negligibleStep)
        return 0;

    for (int n = 0; n <= compactDecimals; ++n)
    {
        const double scale = std::pow (10.0, n);
        const double scaled = a * scale;
        const double r = std::round (scaled);
        // The tolerance is relative because x often comes from a float. 0.1f is about
        // 0.1000000015: at n = 1 its error of 1.5e-9 is below 1e-7, so the answer is 1.
        if (r >= 1.0 && std::abs (scaled - r) / scale <= a * placesTolerance)
            return n;
    }

    return -1;
}

juce::String formatParameterValue (double value, const juce::NormalisableRange<float>& range)
{
    if (range.interval <= 0.0f)
        return formatCompact (value);

    const double snapped = (double) range.snapToLegalValue ((float) value);
    const int l = decimalPlacesOf ((double) range.interval);
    const int m = decimalPlacesOf ((double) range.start);

    if (l < 0 || m < 0)
        return formatCompact (snapped);

    // The start counts as well as the step: from 0.25 in steps of 0.5 the values are 0.25, 0.75
    // and so on, which need two decimals.
    return formatFixed (snapped, std::max (l, m));
}

juce::String formatParameterValue (double value, const juce::RangedAudioParameter& parameter)
{
    return formatParameterValue (value, parameter.getNormalisableRange());
}

bool parseValueText (const juce::String& text, double& value)
{
    const auto t = text::trimmed (text).toStdString();
    const char* first = t.data();
    const char* last = t.data() + t.size();

    // from_chars accepts a minus but no leading plus.
    if (first != last && *first == '+')
        ++first;

    if (first == last || ! (std::isdigit ((unsigned char) *first) || *first == '-' || *first == '.'))
        return false;

    double parsed = 0.0;
    const auto result = std::from_chars (first, last, parsed, std::chars_format::general);
    // Stopping before the end refuses "1.5x". "-inf" gets past the first-character test above and
    // is refused as not finite. On failure value keeps what it held.
    if (result.ec != std::errc() || result.ptr != last || ! std::isfinite (parsed))
        return false;

    value = parsed;
    return true;
}

} // namespace k4748p

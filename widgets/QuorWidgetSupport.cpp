/*
 * Converts parameter values, wheel events and angles into the plain numbers, texts and shapes that
 * widgets draw or act on. None of the functions keeps state. Both level texts pass through
 * levelText and then fixed, so rounding and the treatment of non-finite values are settled in one
 * place.
 */
#include "QuorWidgetSupport.h"

#include "WidgetConventions.h"

#include <cmath>

namespace quorwidgets
{
float snappedFromNormalised (const juce::RangedAudioParameter& parameter, float normalised)
{
    // This must come before the clamp: a NaN fails both comparisons in jlimit and would pass
    // through it. The default is itself normalised, so it takes the same path.
    if (std::isnan (normalised))
        normalised = parameter.getDefaultValue();

    const auto& range = parameter.getNormalisableRange();
    return range.snapToLegalValue (range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, normalised)));
}

float snappedValue (const juce::RangedAudioParameter& parameter)
{
    return snappedFromNormalised (parameter, parameter.getValue());
}

float wheelDelta (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    if (! widgetrules::wheelMovesValues() || wheel.isInertial || event.mods.isAnyMouseButtonDown())
        return 0.0f;

    const auto delta = wheel.isReversed ? -wheel.deltaY : wheel.deltaY;
    return std::isfinite (delta) ? delta : 0.0f;
}

juce::String fixed (float value, int decimals)
{
    if (! std::isfinite (value))
        return "--";

    // Working in whole units lets a rounding carry reach the integer part: 9.96 at one decimal
    // becomes 100 units and reads "10.0".
    long long scale = 1;
    for (int i = 0; i < decimals; ++i)
        scale *= 10;

    // std::llround rounds halves away from zero; the sign comes from the value itself.
    const auto units = std::llround (std::abs ((double)value) * (double)scale);
    juce::String text (value < 0.0f ? "-" : "");
    text << juce::String (units / scale);
    // The padding keeps leading zeros of the fraction: 305 units at two decimals give "3.05", not
    // "3.5".
    if (decimals > 0)
        text << "." << juce::String (units % scale).paddedLeft ('0', decimals);
    return text;
}

namespace
{
juce::String levelText (float value, int decimals)
{
    if (! std::isfinite (value) || value <= -120.0f)
        return "-- dB";
    return (value >= 0.0f ? "+" : "") + fixed (value, decimals) + " dB";
}
} // namespace

juce::String peakText (float value)
{
    return levelText (value, 1);
}

juce::String truePeakText (float value)
{
    return levelText (value, 3);
}

juce::Point<float> pointAt (juce::Point<float> centre, float degrees, float radius) noexcept
{
    // Screen y grows downwards, so the cosine is subtracted: 0 degrees lands straight above the
    // centre, 90 to its right.
    const auto a = juce::degreesToRadians (degrees);
    return {centre.x + std::sin (a) * radius, centre.y - std::cos (a) * radius};
}

juce::Path arc (juce::Point<float> centre, float radius, float fromDegrees, float toDegrees)
{
    juce::Path path;
    // The final true starts a new sub-path; otherwise a line would be drawn to the start of the
    // arc first.
    path.addCentredArc (centre.x,
                        centre.y,
                        radius,
                        radius,
                        0.0f,
                        juce::degreesToRadians (fromDegrees),
                        juce::degreesToRadians (toDegrees),
                        true);
    return path;
}
} // namespace quorwidgets

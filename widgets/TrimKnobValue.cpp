/*
 * Turns a parameter's normalised value into a legal one, replacing NaN first because it would slip
 * through the clamp's comparisons.
 */
#include "TrimKnobValue.h"

#include <cmath>

namespace trimknob
{
float valueFromProportion (const juce::RangedAudioParameter& parameter)
{
    float proportion = parameter.getValue();
    if (std::isnan (proportion))
        proportion = parameter.getDefaultValue();

    const auto& range = parameter.getNormalisableRange();
    return range.snapToLegalValue (range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, proportion)));
}
} // namespace trimknob

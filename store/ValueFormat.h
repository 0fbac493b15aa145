#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <map>

// How a parameter value is written as text in a preset file.
namespace k4748p
{
/** Parameter id -> range, for writing values with their parameters' precision.
    Built from a processor's parameters, or by hand in tests. */
class ParameterRanges
{
public:
    /** The first range given for an id is kept, as the first matching parameter wins. */
    void add (const juce::String& parameterId, const juce::NormalisableRange<float>& range);
    const juce::NormalisableRange<float>* find (const juce::String& parameterId) const;

    static ParameterRanges fromParameters (const juce::Array<juce::AudioProcessorParameter*>& parameters);

private:
    std::map<juce::String, juce::NormalisableRange<float>> ranges;
};

/** x rounded half away from zero to n decimals, with exactly n decimals; no "-0". */
juce::String formatFixed (double x, int decimals);

/** Six decimals at most, trailing zeros and a trailing dot removed. */
juce::String formatCompact (double x);

/** The fewest decimals (0..6) that show x, 0 below 1e-12, -1 when six are not enough. */
int decimalPlacesOf (double x);

juce::String formatParameterValue (double value, const juce::NormalisableRange<float>& range);
juce::String formatParameterValue (double value, const juce::RangedAudioParameter& parameter);

/** A value text read strictly: the whole text (blanks around it aside) must be a
    decimal number. "abc", "", "1.5x", "nan" and "inf" are not numbers here. */
bool parseValueText (const juce::String& text, double& value);

} // namespace k4748p

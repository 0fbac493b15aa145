#include "processor/ValueText.h"

#include <cmath>

namespace valuetext
{
namespace
{
// Values this close to zero read as zero, so a knob at rest never shows "-0.0".
constexpr float zeroSnapLow = -0.00001f;
constexpr float zeroSnapHigh = 0.000001f;
constexpr int maximumStepsForTextMatch = 64;
constexpr int fullLength = 1024;

juce::String oneDecimal (double value)
{
    return juce::String (value, 1);
}
} // namespace

juce::String formatDecibels (float value, int)
{
    if (value > zeroSnapLow && value < zeroSnapHigh)
        value = 0.0f;
    return oneDecimal (value) + " dB";
}

juce::String formatDriveDecibels (float value, int)
{
    return oneDecimal (value) + " dB";
}

juce::String formatInteger (float value, int)
{
    return juce::String (juce::roundToInt (value));
}

juce::String formatTruncatedInteger (float value, int)
{
    return juce::String ((int) value);
}

juce::String formatOnOff (float value, int)
{
    return value > 0.5f ? "ON" : "OFF";
}

juce::String formatInOut (float value, int)
{
    return value > 0.5f ? "IN" : "OUT";
}

juce::String formatQuorTrim (float value, int)
{
    return oneDecimal (0.0 - (double) value);
}

float parseNumber (const juce::String& text)
{
    return (float) text.getDoubleValue();
}

float parseMagnitude (const juce::String& text)
{
    return std::abs (parseNumber (text));
}

float parseBoolNumber (const juce::String& text)
{
    return parseNumber (text);
}

juce::String normaliseValueText (const juce::String& text)
{
    return text.removeCharacters (" ").toLowerCase();
}

bool stepTextApplies (float start, float end, float step)
{
    return step > 0.0f && (end - start) / step <= (float) maximumStepsForTextMatch;
}

FromText matchStepText (ToText toText, FromText fallback, float start, float end, float step)
{
    return [toText = std::move (toText), fallback = std::move (fallback), start, end, step] (const juce::String& text)
    {
        const auto typed = normaliseValueText (text);
        const int steps = juce::roundToInt ((end - start) / step);

        int matches = 0;
        float matched = 0.0f;

        for (int j = 0; j <= steps; ++j)
        {
            const float v = juce::jmin (start + (float) j * step, end);
            if (normaliseValueText (toText (v, fullLength)) == typed)
            {
                ++matches;
                matched = v;
            }
        }

        return matches == 1 ? matched : fallback (text);
    };
}

FromText textOrMirror (FromText inner, const std::atomic<float>* mirror)
{
    return [inner = std::move (inner), mirror] (const juce::String& text)
    {
        const float x = inner (text);
        if (std::isfinite (x))
            return x;

        const float current = mirror != nullptr ? mirror->load (std::memory_order_relaxed) : 0.0f;
        return std::isfinite (current) ? current : 0.0f;
    };
}

bool boolValueFromText (const juce::String& text, const ToText& toText, const FromText& fromText)
{
    const auto typed = normaliseValueText (text);
    const auto onText = normaliseValueText (toText (1.0f, fullLength));
    const auto offText = normaliseValueText (toText (0.0f, fullLength));

    if (onText != offText)
    {
        if (typed == onText)
            return true;
        if (typed == offText)
            return false;
    }

    return fromText (text) != 0.0f;
}

} // namespace valuetext

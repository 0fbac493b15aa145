/*
 * Checks the plain value a knob derives from its parameter's normalised value when that value is
 * out of range, off the grid, infinite or not a number. A stub parameter stores what it is given
 * unchanged, so the clamping and snapping must come from the knob's own read. The tests set the
 * stub first and then call valueFromProportion(), once on a linear range and once on a skewed one.
 */
#include "widgets/TrimKnob.h"
#include "editor/PhosphorTheme.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace
{
// A parameter that keeps whatever normalised value it is given, as a host may send it.
class RawParameter : public juce::RangedAudioParameter
{
public:
    RawParameter (juce::NormalisableRange<float> r, float defaultNormalised)
        : juce::RangedAudioParameter (juce::ParameterID{"nv_k48_trim_s", 1}, "Quor Trim"), range (r),
          defaultValue (defaultNormalised)
    {
    }

    float getValue() const override { return value; }
    void setValue (float newValue) override { value = newValue; }
    // Normalised like the value: 0.25 on a range of 0 to 30 means 7.5.
    float getDefaultValue() const override { return defaultValue; }
    float getValueForText (const juce::String& text) const override { return text.getFloatValue(); }
    const juce::NormalisableRange<float>& getNormalisableRange() const override { return range; }

private:
    juce::NormalisableRange<float> range;
    float defaultValue;
    float value = 0.0f;
};
} // namespace

TEST (TrimKnobValue, ClampsAndSnapsTheNormalisedValue)
{
    RawParameter trim ({0.0f, 30.0f, 0.1f}, 0.25f);
    PhosphorTheme theme;
    TrimKnob knob (theme, trim);

    struct Case
    {
        float normalised, expected;
    };
    // NaN fails every comparison, so a plain clamp can't be relied on to catch it. The expected
    // answer is the default, 0.25 x 30 = 7.5, which differs from both ends of the range.
    for (const auto& c : {Case{-0.5f, 0.0f},
                          Case{-std::numeric_limits<float>::infinity(), 0.0f},
                          Case{0.0f, 0.0f},
                          Case{1.0f, 30.0f},
                          Case{1.7f, 30.0f},
                          Case{std::numeric_limits<float>::infinity(), 30.0f},
                          Case{0.5f, 15.0f},
                          Case{0.3337f, 10.0f}, // 10.011 dB snaps to the 0.1 grid
                          Case{0.3351f, 10.1f}, // 10.053
                          Case{std::numeric_limits<float>::quiet_NaN(), 7.5f}})
    {
        trim.setValue (c.normalised);
        EXPECT_NEAR (knob.valueFromProportion(), c.expected, 1.0e-4f) << c.normalised;
        // Compares bits because NaN is unequal to itself, so a float comparison would fail on the
        // last case.
        EXPECT_EQ (std::bit_cast<std::uint32_t> (trim.getValue()), std::bit_cast<std::uint32_t> (c.normalised))
            << "reading changes nothing";
    }
}

TEST (TrimKnobValue, FollowsASkewedRange)
{
    juce::NormalisableRange<float> skewed (0.0f, 30.0f, 0.5f);
    // Puts 6 at the middle of the travel, so 0.5 reads as 6 where a linear range would give 15.
    skewed.setSkewForCentre (6.0f);
    RawParameter trim (skewed, 0.0f);
    PhosphorTheme theme;
    TrimKnob knob (theme, trim);

    trim.setValue (0.5f);
    EXPECT_NEAR (knob.valueFromProportion(), 6.0f, 1.0e-4f);
    // 2.0 is clamped to 1.0 before the skew is applied, which gives the top of the range.
    trim.setValue (2.0f);
    EXPECT_NEAR (knob.valueFromProportion(), 30.0f, 1.0e-4f);

    // 30 x 0.6^(1/skew), on the half-dB grid.
    trim.setValue (0.6f);
    const double skew = std::log (0.5) / std::log (6.0 / 30.0);
    // The skew is about 0.431, so this is 30 x 0.6^2.32, about 9.16, which rounds to 9.0 on the
    // half-dB grid.
    const double plain = 30.0 * std::pow (0.6, 1.0 / skew);
    EXPECT_NEAR (knob.valueFromProportion(), std::round (plain * 2.0) / 2.0, 1.0e-4);
}

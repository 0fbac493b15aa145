/*
 * The tests compare the processor's published parameters with a fixed table and check the
 * conversion between values and text in both directions. Hosts see normalised 0 to 1 values, so
 * most checks go through convertTo0to1 or convertFrom0to1 to reach plain units. The wrapper type
 * given to makeProcessor decides whether the gain reduction parameter exists, which changes both
 * the counts and the later indexes. The last tests call the valuetext helpers without a processor,
 * to reach edges that the parameters' own ranges and steps would hide.
 */
#include "support/ProcessorFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using testsupport::makeProcessor;
using testsupport::parameter;
using testsupport::setPlain;

namespace
{
// One row of the expected layout. For switches only the id, name and default are compared, so
// their range, step and skew columns are fillers.
struct Expected
{
    const char* id;
    const char* name;
    bool isSwitch;
    float start, end, step, skew, defaultPlain;
};

// The published layout, in creation order.
const Expected expectedParameters[] = {
    { "nv_k47_gain_s", "Gain", false, -12.0f, 12.0f, 0.1f, 1.0f, 0.0f },
    { "nv_k47_composure_s", "Composure", false, 0.0f, 100.0f, 0.1f, 1.0f, 50.0f },
    { "nv_k47_grip_s", "Grip", false, 0.0f, 100.0f, 0.1f, 1.0f, 50.0f },
    { "nv_k47_energy_s", "Energy", false, 0.0f, 100.0f, 0.1f, 1.0f, 50.0f },
    { "nv_k47_foresight_s", "Foresight", false, 0.0f, 100.0f, 0.1f, 1.0f, 50.0f },
    { "nv_k47_ceiling_s", "Ceiling", false, -24.0f, 0.0f, 0.1f, 1.0f, -1.0f },
    { "nv_k47_trim_s", "Trim", false, -12.0f, 6.0f, 0.1f, 1.0f, 0.0f },
    { "nv_k47_match_btn", "Match", true, 0, 1, 1, 1, 0.0f },
    { "nv_k48_drive_s", "Drive", false, 0.0f, 18.0f, 0.1f, 0.465f, 0.0f },
    { "nv_k48_flavor_s", "Flavor", false, 0.0f, 2.0f, 1.0f, 1.0f, 1.0f },
    { "nv_k48_trim_s", "Quor Trim", false, 0.0f, 30.0f, 0.1f, 1.0f, 0.0f },
    { "nv_k48_match_btn", "Quor Match", true, 0, 1, 1, 1, 0.0f },
    { "nv_k4748_bypass_btn", "Bypass", true, 0, 1, 1, 1, 0.0f },
    { "nv_k4748_k47in_btn", "K47 In", true, 0, 1, 1, 1, 1.0f },
    { "nv_k4748_k48in_btn", "K48 In", true, 0, 1, 1, 1, 1.0f },
    { "nv_k47_gainreduction_val", "Gain Reduction", false, 0.0f, 1.0f, 0.001f, 1.0f, 0.0f },
    { "nv_k4748_dumpinfo_btn", "InfoDump", true, 0, 1, 1, 1, 0.0f },
};

juce::String paramId (juce::AudioProcessorParameter* p)
{
    // The processor hands out plain base pointers, so the id needs a cast. A parameter without an
    // id yields an empty string, which fails the comparison instead of dereferencing null.
    auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (p);
    return withId != nullptr ? withId->getParameterID() : juce::String();
}
} // namespace

TEST (ParameterLayout, VST3AndAAXPublishSeventeenParametersInOrder)
{
    for (auto wrapper : { juce::AudioProcessor::wrapperType_VST3, juce::AudioProcessor::wrapperType_AAX })
    {
        auto processor = makeProcessor (wrapper);
        const auto& params = processor->getParameters();
        // This must stop the test on a mismatch, because the loop indexes the 17-row table by the
        // parameter count.
        ASSERT_EQ (params.size(), 17);

        for (int i = 0; i < params.size(); ++i)
        {
            const auto& e = expectedParameters[i];
            SCOPED_TRACE (e.id);
            auto* p = params[i];
            EXPECT_EQ (paramId (p), e.id);
            EXPECT_EQ (p->getName (100), e.name);

            auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (p);
            ASSERT_NE (withId, nullptr);
            // InfoDump alone carries hint 2. JUCE's Audio Unit wrapper sorts parameters by this
            // hint, so changing one can reorder them for hosts.
            EXPECT_EQ (withId->getVersionHint(), juce::String (e.id) == "nv_k4748_dumpinfo_btn" ? 2 : 1);

            if (e.isSwitch)
            {
                ASSERT_NE (dynamic_cast<juce::AudioParameterBool*> (p), nullptr);
                // A switch's normalised and plain values are the same 0 or 1, so no conversion is
                // needed.
                EXPECT_EQ (p->getDefaultValue(), e.defaultPlain);
                continue;
            }

            auto* f = dynamic_cast<juce::AudioParameterFloat*> (p);
            ASSERT_NE (f, nullptr);
            EXPECT_FLOAT_EQ (f->range.start, e.start);
            EXPECT_FLOAT_EQ (f->range.end, e.end);
            EXPECT_FLOAT_EQ (f->range.interval, e.step);
            // Skew sets how knob travel maps to the range. Drive's 0.465 puts the middle of the
            // knob at 18 * 0.5^(1 / 0.465), about 4.1 dB, instead of 9 dB.
            EXPECT_FLOAT_EQ (f->range.skew, e.skew);
            EXPECT_FALSE (f->range.symmetricSkew);
            // The default comes back normalised: Gain's 0 dB is 0.5, and Ceiling's -1 dB is 23 /
            // 24, about 0.958. Converting back can leave a small float error, hence the tolerance.
            EXPECT_NEAR (f->convertFrom0to1 (p->getDefaultValue()), e.defaultPlain, 1.0e-5f);
        }
    }
}

TEST (ParameterLayout, CategoriesAndAutomation)
{
    auto processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    for (auto* p : processor->getParameters())
    {
        SCOPED_TRACE (paramId (p).toStdString());
        if (paramId (p) == "nv_k47_gainreduction_val")
        {
            EXPECT_EQ (p->getCategory(), juce::AudioProcessorParameter::compressorLimiterGainReductionMeter);
            EXPECT_FALSE (p->isAutomatable());
            EXPECT_TRUE (p->getLabel().isEmpty());
        }
        else
        {
            EXPECT_EQ (p->getCategory(), juce::AudioProcessorParameter::genericParameter);
            EXPECT_TRUE (p->isAutomatable());
            // Units such as "dB" are already part of the value text, so a label would make hosts
            // that append it show the unit twice.
            EXPECT_TRUE (p->getLabel().isEmpty());
        }
    }
}

TEST (ParameterLayout, OtherWrappersHaveNoGainReductionParameter)
{
    for (auto wrapper : { juce::AudioProcessor::wrapperType_Standalone, juce::AudioProcessor::wrapperType_Undefined })
    {
        auto processor = makeProcessor (wrapper);
        const auto& params = processor->getParameters();
        ASSERT_EQ (params.size(), 16);
        EXPECT_EQ (processor->getParameterState().getParameter ("nv_k47_gainreduction_val"), nullptr);
        // With gain reduction gone, InfoDump moves from index 16 to 15. Code shared between
        // wrappers therefore has to find parameters by id, not by index.
        EXPECT_EQ (paramId (params[15]), "nv_k4748_dumpinfo_btn");
        EXPECT_EQ (processor->getParameterIds().size(), 15);
    }
}

TEST (ParameterLayout, ListenedIdsExcludeInfoDumpAndGainReductionIsNotMirrored)
{
    auto processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    const auto& idList = processor->getParameterIds();
    // That is 17 parameters less InfoDump, so the gain reduction id is still in the list even
    // though its mirror is not written.
    ASSERT_EQ (idList.size(), 16);
    EXPECT_FALSE (idList.contains ("nv_k4748_dumpinfo_btn"));

    // "Gain Reduction" is a reported value: writing it never touches its mirror.
    setPlain (*processor, "nv_k47_gainreduction_val", 0.7f);
    EXPECT_EQ (processor->getMirrors().gainReduction.load(), 0.0f);
}

TEST (ParameterLayout, BypassParameterIsTheBypassSwitch)
{
    auto processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    // The addresses are compared, so the host's bypass control and the listed parameter must be
    // the same object, not two that happen to agree.
    EXPECT_EQ (processor->getBypassParameter(), &parameter (*processor, "nv_k4748_bypass_btn"));
}

//==============================================================================
TEST (ParameterText, ValueTextsThroughTheParameters)
{
    auto processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3);

    struct Case
    {
        const char* id;
        float plain;
        const char* text;
    };
    // Quor Trim stores a positive amount but shows it as a reduction, so 12 reads "-12.0", while
    // zero must not gain a minus sign. Composure shows whole numbers even though its step is 0.1.
    const Case cases[] = {
        { "nv_k47_gain_s", 0.0f, "0.0 dB" },
        { "nv_k47_gain_s", -12.0f, "-12.0 dB" },
        { "nv_k47_gain_s", 3.3f, "3.3 dB" },
        { "nv_k47_composure_s", 50.0f, "50" },
        { "nv_k47_composure_s", 72.4f, "72" },
        { "nv_k47_ceiling_s", -1.0f, "-1.0 dB" },
        { "nv_k47_trim_s", 6.0f, "6.0 dB" },
        { "nv_k48_drive_s", 18.0f, "18.0 dB" },
        { "nv_k48_drive_s", 0.0f, "0.0 dB" },
        { "nv_k48_flavor_s", 2.0f, "2" },
        { "nv_k48_trim_s", 12.0f, "-12.0" },
        { "nv_k48_trim_s", 0.0f, "0.0" },
        { "nv_k47_match_btn", 1.0f, "ON" },
        { "nv_k48_match_btn", 0.0f, "OFF" },
        { "nv_k4748_bypass_btn", 1.0f, "ON" },
        { "nv_k4748_k47in_btn", 1.0f, "IN" },
        { "nv_k4748_k48in_btn", 0.0f, "OUT" },
    };

    for (const auto& c : cases)
    {
        auto& p = parameter (*processor, c.id);
        // getText expects a normalised value, so the plain one is converted first. The 1024 is a
        // maximum text length, large enough not to cut these strings.
        EXPECT_EQ (p.getText (p.convertTo0to1 (c.plain), 1024), c.text) << c.id << " at " << c.plain;
    }
}

TEST (ParameterText, FormattersAtTheirEdges)
{
    using namespace valuetext;
    // Snapping keeps a knob at rest from showing "-0.0".
    EXPECT_EQ (formatDecibels (-0.000005f, 0), "0.0 dB");
    EXPECT_EQ (formatDecibels (0.0000005f, 0), "0.0 dB");
    // -0.25 is exact in binary and lies midway between -0.2 and -0.3, so this is a true tie and
    // not a float rounding accident.
    EXPECT_EQ (formatDecibels (-0.25f, 0), "-0.2 dB");
    // Drive is not snapped.
    EXPECT_EQ (formatDriveDecibels (2.25f, 0), "2.2 dB");
    // Ties go to the even neighbour.
    EXPECT_EQ (formatInteger (50.5f, 0), "50");
    EXPECT_EQ (formatInteger (51.5f, 0), "52");
    // Truncation differs from the rounding above: 1.9 gives "1", where formatInteger would give
    // "2".
    EXPECT_EQ (formatTruncatedInteger (1.9f, 0), "1");
    EXPECT_EQ (formatQuorTrim (0.0f, 0), "0.0");
    EXPECT_EQ (formatOnOff (0.5f, 0), "OFF");
    // The switch texts turn on strictly above one half, the same threshold that the Match switch
    // uses.
    EXPECT_EQ (formatOnOff (0.51f, 0), "ON");
    EXPECT_EQ (formatInOut (0.5f, 0), "OUT");
}

TEST (ParameterText, TypedTextToValue)
{
    auto processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3);

    struct Case
    {
        const char* id;
        const char* typed;
        float plain;
    };
    // Text without a number reads as 0, not as the default: "abc" gives Composure 0, not 50.
    // Numbers beyond the range are clamped, so 99 becomes 12 for Gain. Quor Trim ignores the sign,
    // which lets its own displayed "-6.0" be typed back as 6. Switches accept their words in
    // either case and treat non-zero numbers as on, even 0.3 or -2, while an unknown word such as
    // "yes" gives off.
    const Case cases[] = {
        { "nv_k47_gain_s", "3", 3.0f },
        { "nv_k47_gain_s", "-4.5 dB", -4.5f },
        { "nv_k47_gain_s", "  2  ", 2.0f },
        { "nv_k47_gain_s", "abc", 0.0f },
        { "nv_k47_gain_s", "99", 12.0f },
        { "nv_k47_composure_s", "abc", 0.0f },
        { "nv_k47_ceiling_s", "", 0.0f },
        { "nv_k48_flavor_s", " 2 ", 2.0f },
        { "nv_k48_flavor_s", "VINTAGE", 0.0f },
        { "nv_k48_flavor_s", "1", 1.0f },
        { "nv_k48_trim_s", "-6", 6.0f },
        { "nv_k48_trim_s", "6", 6.0f },
        { "nv_k4748_bypass_btn", "On", 1.0f },
        { "nv_k4748_bypass_btn", "ON ", 1.0f },
        { "nv_k4748_bypass_btn", "1", 1.0f },
        { "nv_k4748_bypass_btn", "yes", 0.0f },
        { "nv_k4748_bypass_btn", "o f f", 0.0f },
        { "nv_k4748_k47in_btn", "out", 0.0f },
        { "nv_k4748_k47in_btn", "IN", 1.0f },
        { "nv_k4748_k47in_btn", "off", 0.0f },
        { "nv_k4748_k47in_btn", "0.3", 1.0f },
        { "nv_k4748_k47in_btn", "-2", 1.0f },
        { "nv_k4748_k48in_btn", "0", 0.0f },
        { "nv_k47_match_btn", "on", 1.0f },
    };

    for (const auto& c : cases)
    {
        auto& p = parameter (*processor, c.id);
        EXPECT_NEAR (p.convertFrom0to1 (p.getValueForText (c.typed)), c.plain, 1.0e-4f) << c.id << " typed '" << c.typed << "'";
    }
}

TEST (ParameterText, NonFiniteTextKeepsTheCurrentValue)
{
    auto processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    // Both values differ from their defaults of 0 and -1 dB, so the checks can tell keeping the
    // current value from falling back to the default or to zero.
    setPlain (*processor, "nv_k47_gain_s", 5.0f);
    setPlain (*processor, "nv_k47_ceiling_s", -6.0f);

    // "1e999" is too large for a floating-point number and overflows to infinity, so it belongs
    // with the spelled-out forms.
    for (const char* typed : { "inf", "-inf", "nan", "1e999", "  inf dB" })
    {
        auto& gain = parameter (*processor, "nv_k47_gain_s");
        // getValueForText only converts and does not set the parameter, so Gain is still at 5 dB
        // for the next text.
        EXPECT_NEAR (gain.convertFrom0to1 (gain.getValueForText (typed)), 5.0f, 1.0e-4f) << typed;
        auto& ceiling = parameter (*processor, "nv_k47_ceiling_s");
        EXPECT_NEAR (ceiling.convertFrom0to1 (ceiling.getValueForText (typed)), -6.0f, 1.0e-4f) << typed;
    }
}

TEST (ParameterText, GuardFallsBackToZeroWhenTheMirrorIsNotFinite)
{
    std::atomic<float> mirror { std::numeric_limits<float>::quiet_NaN() };
    auto guarded = valuetext::textOrMirror (valuetext::parseNumber, &mirror);
    // Two fallbacks run in turn: the text is not finite, so the mirror is read, and as that is NaN
    // too the result is 0.
    EXPECT_EQ (guarded ("nan"), 0.0f);
    EXPECT_EQ (guarded ("7"), 7.0f);
}

TEST (ParameterText, StepMatcherNeedsExactlyOneMatch)
{
    // Steps 0, 0.5, 1, 1.5, 2 read "0", "0", "1", "1", "2" when truncated.
    constexpr float fallbackMarker = -1.0f;
    // The fallback returns -1, which lies outside the 0 to 2 range and so cannot be mistaken for a
    // matched step.
    auto matcher = valuetext::matchStepText (valuetext::formatTruncatedInteger,
                                             [] (const juce::String&) { return fallbackMarker; },
                                             0.0f,
                                             2.0f,
                                             0.5f);
    // Only the last step reads "2", so the match is unique. "1" fits both 1 and 1.5, and the
    // matcher hands it to the fallback rather than picking one.
    EXPECT_EQ (matcher ("2"), 2.0f);
    EXPECT_EQ (matcher (" 2"), 2.0f);
    EXPECT_EQ (matcher ("1"), fallbackMarker);  // two steps match
    EXPECT_EQ (matcher ("abc"), fallbackMarker); // none matches

    EXPECT_TRUE (valuetext::stepTextApplies (0.0f, 2.0f, 1.0f));
    EXPECT_TRUE (valuetext::stepTextApplies (0.0f, 64.0f, 1.0f));
    // Step matching is limited by the number of steps: 64 intervals are accepted and 65 are not. A
    // step of zero is refused as well, since it would never advance through the range.
    EXPECT_FALSE (valuetext::stepTextApplies (0.0f, 65.0f, 1.0f));
    EXPECT_FALSE (valuetext::stepTextApplies (0.0f, 2.0f, 0.0f));
}

#include "../support/DefaultPresetTestLock.h"
#include "RenderCases.h"
#include "RenderComparison.h"
#include "TestSignal.h"

#include <gtest/gtest.h>

namespace
{
compare::Case quickCase (const juce::String& name)
{
    for (const auto& c : compare::allCases())
        if (c.name == name)
            return compare::scaled (c, 0.25);
    ADD_FAILURE() << "no case " << name;
    return {};
}

compare::Render renderOrFail (const compare::Case& c)
{
    // A new instance writes the bank's Default when there is none.
    const juce::InterProcessLock::ScopedLockType defaultLock (testsupport::defaultPresetTestLock());
    juce::String error;
    auto render = compare::renderCase (c, TIDEWELL_VST3_BUNDLE_PATH, error);
    EXPECT_TRUE (render.has_value()) << error;
    return render ? std::move (*render) : compare::Render{};
}

/** Largest |out[i] - in[i - delay]| over samples [from, to) of every channel. */
float maxDelayedDifference (const juce::AudioBuffer<float>& out, const juce::AudioBuffer<float>& in, int delay, int from, int to)
{
    float worst = 0.0f;
    for (int ch = 0; ch < in.getNumChannels(); ++ch)
        for (int i = juce::jmax (from, delay); i < to; ++i)
            worst = juce::jmax (worst, std::abs (out.getSample (ch, i) - in.getSample (ch, i - delay)));
    return worst;
}
} // namespace

TEST (CompareTool, FindsTheLargestDifferenceAndAppliesTheTolerance)
{
    juce::AudioBuffer<float> a (3, 1000);
    for (int ch = 0; ch < 3; ++ch)
        for (int i = 0; i < 1000; ++i)
            a.setSample (ch, i, std::sin (0.01f * (float) (i + 100 * ch)) * 0.5f);

    auto b = a;
    EXPECT_TRUE (compare::compareRenders (a, b).identical);
    EXPECT_FALSE (compare::compareRenders (a, b).exceeds (std::nullopt));

    b.setSample (1, 700, b.getSample (1, 700) + 0.001f); // -60 dBFS
    b.setSample (2, 10, b.getSample (2, 10) - 0.0001f);  // -80 dBFS
    const auto d = compare::compareRenders (a, b);
    EXPECT_FALSE (d.identical);
    EXPECT_EQ (d.channel, 1);
    EXPECT_EQ (d.sample, 700);
    EXPECT_NEAR (d.maxAbsDb(), -60.0, 0.01);
    EXPECT_TRUE (d.exceeds (std::nullopt));
    EXPECT_TRUE (d.exceeds (-70.0));
    EXPECT_FALSE (d.exceeds (-50.0));
    EXPECT_TRUE (d.describe (48000.0).contains ("-60.0 dBFS"));

    // NaN against NaN is alike; against a number it is a difference no tolerance accepts.
    a.setSample (0, 5, std::numeric_limits<float>::quiet_NaN());
    auto c = a;
    EXPECT_TRUE (compare::compareRenders (a, c).identical);
    c.setSample (0, 5, 0.0f);
    EXPECT_TRUE (compare::compareRenders (a, c).exceeds (0.0));

    // A render of another shape never passes.
    juce::AudioBuffer<float> shorter (3, 999);
    EXPECT_TRUE (compare::compareRenders (a, shorter).exceeds (1000.0));
}

TEST (CompareTool, TheKeyLinkCaseLinksItsTwoInstances)
{
    // The first instance's programme is the same in both renders: only a linked partner can change its output.
    auto linked = quickCase ("key-link-two-instances");
    auto loudPartner = renderOrFail (linked);
    linked.partnerLevelDb -= 20.0;
    auto quietPartner = renderOrFail (linked);

    ASSERT_EQ (loudPartner.audio.getNumChannels(), 4);
    ASSERT_EQ (loudPartner.latencies.size(), 2u);
    juce::AudioBuffer<float> first (loudPartner.audio.getArrayOfWritePointers(), 2, loudPartner.audio.getNumSamples());
    juce::AudioBuffer<float> firstAgain (quietPartner.audio.getArrayOfWritePointers(), 2, quietPartner.audio.getNumSamples());
    EXPECT_FALSE (compare::compareRenders (first, firstAgain).identical);
}

TEST (CompareTool, BypassAndItsAutomationReachThePlugInWhenSet)
{
    // Bypassed, the plug-in gives back its input delayed by its latency; working, it changes the programme.
    const auto bypassed = quickCase ("bypass");
    const auto whole = renderOrFail (bypassed);
    const auto input = compare::makeProgramme (2, whole.audio.getNumSamples(), bypassed.sampleRate, 1, 0.0);
    ASSERT_EQ (whole.latencies.size(), 1u);
    EXPECT_EQ (maxDelayedDifference (whole.audio, input, whole.latencies[0], 0, input.getNumSamples()), 0.0f);

    // The switching case is bypassed from 0.5 s to 1.125 s once shortened; the edges keep clear of the fades.
    const auto switching = quickCase ("bypass-switching");
    const auto moved = renderOrFail (switching);
    const int delay = moved.latencies[0];
    const auto at = [&] (double seconds) { return (int) (seconds * switching.sampleRate); };
    EXPECT_GT (maxDelayedDifference (moved.audio, input, delay, at (0.1), at (0.45)), 0.01f);
    EXPECT_EQ (maxDelayedDifference (moved.audio, input, delay, at (0.6), at (1.1)), 0.0f);
    EXPECT_GT (maxDelayedDifference (moved.audio, input, delay, at (1.3), at (1.9)), 0.01f);
}

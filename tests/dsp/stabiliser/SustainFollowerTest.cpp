/*
 * Checks a follower that moves a level in decibels one control step at a time, as a damped spring
 * pulled towards both a fast value and a weighted target. prepare fixes the step length and
 * setComposure the spring constants, after which each step call takes the two inputs and returns
 * the new position. When the target is far away the spring gives way to a straight glide of
 * glideSteps steps and then resumes from rest. Position, velocity and glide state carry over from
 * step to step until reset.
 */
#include "dsp/stabiliser/SustainFollower.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace
{
// With a control rate of 1000 one step is 1 ms, so the step counts in the tests read as
// milliseconds.
k4748dsp::SustainFollower makeFollower (float composure)
{
    k4748dsp::SustainFollower f;
    f.prepare (48000.0, 1000.0);
    f.setComposure (composure);
    return f;
}
} // namespace

TEST (SustainFollower, StepLengthFollowsTheRates)
{
    struct Case
    {
        double rate;
        int expected;
    };

    // The length is the ratio of the rates as a whole number, at least 1: 44100 / 1000 = 44.1
    // gives 44, and 200 / 1000 gives 1. The step time stays at the nominal 1 ms regardless.
    for (const auto& tc : {Case{44100.0, 44}, Case{48000.0, 48}, Case{96000.0, 96}, Case{200.0, 1}})
    {
        k4748dsp::SustainFollower f;
        f.prepare (tc.rate, 1000.0);
        EXPECT_EQ (f.stepLengthSamples(), tc.expected) << tc.rate;
        EXPECT_FLOAT_EQ (f.stepSeconds(), 0.001f);
    }
}

TEST (SustainFollower, ComposureSetsSpringDamperAndWeight)
{
    for (const float composure : {0.0f, 0.5f, 1.0f})
    {
        const auto f = makeFollower (composure);
        // The natural frequency falls from 0.5 Hz to 0.1 Hz as composure rises. For unit mass the
        // spring is omega^2 and the damper 2 * ratio * omega; composure 0.5 gives omega 1.885, so
        // about 3.55 and 2.73.
        const double omega = (0.5 - 0.4 * composure) * 2.0 * std::numbers::pi;
        EXPECT_NEAR (f.springK(), omega * omega, 1.0e-5);
        EXPECT_NEAR (f.damperC(), 2.0 * (0.6 + 0.25 * composure) * omega, 1.0e-5);
        EXPECT_FLOAT_EQ (f.targetWeightValue(), composure + 0.5f);
    }
}

TEST (SustainFollower, SettlesAtTheWeightedEquilibrium)
{
    struct Case
    {
        float composure;
        float fast;
        float target;
    };

    for (const auto& tc : {Case{0.0f, 2.0f, 2.5f}, Case{0.5f, 6.0f, 1.5f}, Case{1.0f, 0.0f, 3.0f}, Case{0.5f, 8.0f, 0.0f}})
    {
        auto f = makeFollower (tc.composure);
        const double w = tc.composure + 0.5;
        const double omega = (0.5 - 0.4 * tc.composure) * 2.0 * std::numbers::pi;
        const double k = omega * omega;
        // At rest the two pulls cancel: 75 w (target - p) = k (p - fast). For composure 0.5, fast
        // 6 and target 1.5 this gives (112.5 + 21.3) / 78.55, about 1.70.
        const double expected = (75.0 * w * tc.target + k * tc.fast) / (75.0 * w + k);

        float position = 0.0f;

        for (int i = 0; i < 30000; ++i)
            position = f.step (tc.fast, tc.target);

        EXPECT_FALSE (f.isGliding());
        EXPECT_NEAR (position, expected, 0.01) << tc.composure;
    }
}

TEST (SustainFollower, TargetFarAwayIsCrossedByAFiftyStepGlide)
{
    for (const float jump : {4.0f, 12.0f})
    {
        auto f = makeFollower (0.5f);
        std::vector<float> positions;

        for (int i = 0; i < k4748dsp::SustainFollower::glideSteps; ++i)
            positions.push_back (f.step (0.0f, jump));

        // The first step's spring move starts the glide; from there it is a straight line to the target.
        const float start = positions[0] - (jump - positions[0]) / 49.0f;
        // The start is found by stepping back once along the line, whose slope is the remaining
        // distance over the 49 steps left. It must lie just above 0, since the spring has moved
        // only a little by then. The 49 and 50 here rely on glideSteps being 50.
        ASSERT_GT (start, 0.0f);
        ASSERT_LT (start, 0.01f);

        for (int i = 0; i < k4748dsp::SustainFollower::glideSteps; ++i)
            EXPECT_NEAR (positions[static_cast<size_t> (i)], start + (jump - start) * (i + 1) / 50.0f, 2.0e-5f) << i;

        // Exact equality: the last step lands on the target itself, not on a rounded sum of
        // increments.
        EXPECT_EQ (positions.back(), jump);
        EXPECT_FALSE (f.isGliding());
        EXPECT_EQ (f.velocityDbPerSecond(), 0.0f);

        // After the glide the spring takes over again from rest.
        const float next = f.step (0.0f, jump);
        EXPECT_NEAR (next, jump, 1.0e-3f);
    }
}

TEST (SustainFollower, ReleaseGlidesDownAndNeverGoesNegative)
{
    auto f = makeFollower (0.0f);

    // Enough steps for a whole 50-step glide and a few spring steps after it.
    for (int i = 0; i < 60; ++i)
        f.step (0.0f, 10.0f);

    ASSERT_NEAR (f.positionDb(), 10.0f, 0.05f);

    float lowest = 100.0f;

    // The minimum is kept over all steps because a final check alone would miss a dip below 0 that
    // recovers.
    for (int i = 0; i < 20000; ++i)
        lowest = std::min (lowest, f.step (0.0f, 0.0f));

    EXPECT_GE (lowest, 0.0f);
    EXPECT_NEAR (f.positionDb(), 0.0f, 1.0e-4f);
}

TEST (SustainFollower, NonFiniteInputsLeaveAFiniteState)
{
    auto f = makeFollower (0.5f);

    // -1.0e30f is finite, so a finiteness test alone would let it through. The follower is not
    // reset between the values, so damage from one would carry into the next.
    for (const float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -1.0e30f})
    {
        for (int i = 0; i < 100; ++i)
        {
            f.step (bad, 1.0f);
            f.step (1.0f, bad);
        }

        EXPECT_TRUE (std::isfinite (f.positionDb()));
        EXPECT_TRUE (std::isfinite (f.velocityDbPerSecond()));
    }

    f.reset();
    EXPECT_EQ (f.positionDb(), 0.0f);
    EXPECT_FALSE (f.isGliding());
}

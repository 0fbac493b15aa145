/*
 * Checks a gain computer that holds samples at a threshold through a 0.2 dB wide soft knee. The
 * curve is static, so most tests compare the output of process with a value worked out from the
 * input sample alone, either one sample at a time through runOne or over whole blocks. What lasts
 * between calls is the threshold and the peak gain reduction, which grows over successive process
 * calls until resetPeak. The block tests mix loud, quiet and NaN samples so that any shortcut
 * taken inside process must still give the per-sample result.
 */
#include "dsp/stabiliser/SoftKneeGainComputer.h"

#include "dsp/DspTestSupport.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace
{
double dbToLinear (double db)
{
    return std::pow (10.0, db / 20.0);
}

// Returned by value, so each caller starts with its own instance and no peak held from an earlier
// test.
k4748dsp::SoftKneeGainComputer makeKnee (float thresholdDb)
{
    k4748dsp::SoftKneeGainComputer k;
    k.prepare();
    k.setThresholdDb (thresholdDb);
    return k;
}

// The computer is taken by reference, so the peak it holds builds up over successive calls; only
// the buffer is new each time.
double runOne (k4748dsp::SoftKneeGainComputer& k, double x)
{
    juce::AudioBuffer<double> b (1, 1);
    b.setSample (0, 0, x);
    k.process (b, 1);
    return b.getSample (0, 0);
}
} // namespace

TEST (SoftKneeGainComputer, NoSampleEverExceedsTheCeiling)
{
    // The fixed seed makes a failure repeatable. The generator runs on across the ceilings, so
    // each one gets different samples.
    std::mt19937_64 rng (47);
    std::uniform_real_distribution<double> levelDb (-60.0, 40.0);
    std::bernoulli_distribution negative (0.5);

    for (const float ceiling : {-1.0f, -0.1f, -6.0f, 0.0f})
    {
        auto k = makeKnee (ceiling);
        // The limit comes from the float that was handed over, not from the decimal. -0.1f differs
        // from -0.1 by about 1.5e-9 dB, a relative 1.7e-10 that would already break the 1e-12
        // bound below.
        const double limit = std::pow (10.0, static_cast<double> (ceiling) / 20.0);
        const int n = 1000000;
        juce::AudioBuffer<double> b (2, n / 2);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n / 2; ++i)
            {
                const double a = dbToLinear (levelDb (rng));
                b.setSample (c, i, negative (rng) ? -a : a);
            }

        k.process (b, n / 2);
        // Relative overshoot, floored at 0 so that samples under the limit do not count. An output
        // of 1.0 at a ceiling of -1 dB (0.8913) would give about 0.122.
        double worst = 0.0;

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n / 2; ++i)
                worst = std::max (worst, std::abs (b.getSample (c, i)) / limit - 1.0);

        EXPECT_LE (worst, 1.0e-12) << ceiling;
    }
}

TEST (SoftKneeGainComputer, KneeShapeOfTwoTenthsOfADecibel)
{
    const float threshold = -1.0f;
    auto k = makeKnee (threshold);
    EXPECT_NEAR (k.lowerKneeEdgeDb(), -1.1, 1.0e-12);
    EXPECT_NEAR (k.upperKneeEdgeDb(), -0.9, 1.0e-12);

    // The two branches meet at the upper edge: the knee formula gives -0.9 - 0.2^2 / 0.4 = -1.0,
    // the same as the flat part, so the -0.9 row holds whichever branch takes it.
    struct Case
    {
        double inDb;
        double outDb;
    };

    // out = in - (in + 1.1)^2 / 0.4 inside the knee; the threshold itself above it.
    const Case cases[] = {
        {-3.0, -3.0},
        {-1.1, -1.1},
        {-1.05, -1.05 - 0.05 * 0.05 / 0.4},
        {-1.0, -1.0 - 0.1 * 0.1 / 0.4},
        {-0.95, -0.95 - 0.15 * 0.15 / 0.4},
        {-0.9, -1.0},
        {0.0, -1.0},
        {12.0, -1.0},
    };

    // The level check drops the sign through abs, so the sign is checked on its own.
    for (const auto& tc : cases)
        for (const double sign : {1.0, -1.0})
        {
            const double y = runOne (k, sign * dbToLinear (tc.inDb));
            EXPECT_NEAR (dsptest::toDb (std::abs (y)), tc.outDb, 1.0e-9) << tc.inDb;
            EXPECT_EQ (std::signbit (y), sign < 0.0) << tc.inDb;
        }

    // The curve is continuous and its slope falls from 1 to 0 across the knee.
    double previous = dsptest::toDb (runOne (k, dbToLinear (-1.2)));

    // Starts one step above the -1.2 dB of the first value, so each pass compares outputs 0.001 dB
    // of input apart. A slope between 0 and 1 means the output may rise by 0 to 0.001 dB per step.
    for (double l = -1.199; l <= -0.8; l += 0.001)
    {
        const double out = dsptest::toDb (runOne (k, dbToLinear (l)));
        EXPECT_GE (out, previous - 1.0e-12);
        EXPECT_LE (out - previous, 0.001 + 1.0e-9);
        previous = out;
    }
}

TEST (SoftKneeGainComputer, PeakGainReductionAndItsReset)
{
    auto k = makeKnee (-1.0f);
    juce::AudioBuffer<double> b (2, 3);
    b.clear();
    // The peak is taken over both channels and from magnitudes: +2 dB needs 3 dB of reduction, the
    // negative +5 dB sample needs 5 - (-1) = 6 dB, and 6 wins.
    b.setSample (0, 0, dbToLinear (2.0));
    b.setSample (1, 2, -dbToLinear (5.0));
    b.setSample (1, 1, dbToLinear (-1.0));
    k.process (b, 3);
    EXPECT_NEAR (k.peakGainReduction(), 6.0f, 1.0e-5f);

    // A later, smaller reduction must not lower the held peak.
    runOne (k, dbToLinear (-1.0));
    EXPECT_NEAR (k.peakGainReduction(), 6.0f, 1.0e-5f);

    // After the reset only the new sample counts: at the threshold the knee takes 0.1^2 / 0.4 =
    // 0.025 dB.
    k.resetPeak();
    runOne (k, dbToLinear (-1.0));
    EXPECT_NEAR (k.peakGainReduction(), 0.025f, 1.0e-6f);
}

TEST (SoftKneeGainComputer, NonFiniteAndHugeSamples)
{
    auto k = makeKnee (-1.0f);
    EXPECT_EQ (runOne (k, std::numeric_limits<double>::quiet_NaN()), 0.0);
    // Past 100 dB of reduction the gain is exactly 0.
    EXPECT_EQ (runOne (k, std::numeric_limits<double>::infinity()), 0.0);
    // 1e10 is 200 dB and needs 201 dB of reduction, past the cut-off. The 1e4 below is 80 dB and
    // needs only 81, so it still lands on the threshold with its sign kept.
    EXPECT_EQ (runOne (k, 1.0e10), 0.0);
    EXPECT_NEAR (runOne (k, -1.0e4), -dbToLinear (-1.0), 1.0e-15);
    EXPECT_TRUE (std::isfinite (k.peakGainReduction()));

    // A NaN threshold is ignored and the previous one stays in force.
    k.setThresholdDb (std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (k.thresholdDb(), -1.0f);
}

TEST (SoftKneeGainComputer, ProcessDoesNotAllocate)
{
    auto k = makeKnee (-1.0f);
    auto b = dsptest::sine (16, 512, 997.0, 384000.0, 3.0);
    // Starts after the computer and the buffer exist, so only allocations made by process are
    // counted.
    testsupport::ScopedAllocationCounter counter;
    k.process (b, 512);
    EXPECT_EQ (counter.count(), 0u);
}

// The knee skips the logarithm above its upper edge and takes the peak from the loudest
// sample alone; this is the plain per-sample curve it must still equal, samples exactly at
// the threshold and at both edges included.
TEST (SoftKneeGainComputer, MatchesAPlainPerSampleReference)
{
    for (const float threshold : {-1.0f, -0.3f, -6.0f})
    {
        const double t = static_cast<double> (threshold);
        // The hand-picked values cover the threshold, both knee edges, zero and a tiny level. The
        // one at t + 99 needs 99 dB of reduction, just short of the 100 dB where the gain becomes
        // 0.
        std::vector<double> inputs = {dbToLinear (t), -dbToLinear (t), dbToLinear (t - 0.1), dbToLinear (t + 0.1),
                                      dbToLinear (t - 0.05), 0.0, 1.0e-300, 1.0, -2.0, dbToLinear (t + 99.0)};
        std::mt19937_64 rng (5);
        std::uniform_real_distribution<double> nearKnee (t - 0.3, t + 0.3);
        std::uniform_real_distribution<double> wide (-40.0, 20.0);
        std::bernoulli_distribution negative (0.5);

        while (inputs.size() < 20000)
        {
            // The size is the index of the next input, so even indexes fall near the knee and odd
            // ones anywhere. With the interleaving below, channel 0 gets the former and channel 1
            // the latter.
            const double a = dbToLinear (inputs.size() % 2 == 0 ? nearKnee (rng) : wide (rng));
            inputs.push_back (negative (rng) ? -a : a);
        }

        double expectedPeak = 0.0;
        juce::AudioBuffer<double> b (2, static_cast<int> (inputs.size() / 2));

        // Input i goes to channel i % 2 at position i / 2. The check further down uses the same
        // mapping and must change with it.
        for (size_t i = 0; i < inputs.size(); ++i)
            b.setSample (static_cast<int> (i % 2), static_cast<int> (i / 2), inputs[i]);

        auto k = makeKnee (threshold);
        k.process (b, b.getNumSamples());

        for (size_t i = 0; i < inputs.size(); ++i)
        {
            const double x = inputs[i];
            double gr = 0.0;

            // Zero has no finite level in decibels, so it keeps a reduction of 0.
            if (x != 0.0)
            {
                const double level = 20.0 * std::log10 (std::abs (x));

                // Both formulas give 0.1 dB at the upper edge (0.2^2 / 0.4 and 0.1), so rounding
                // of the level there cannot change the expected value noticeably.
                if (level >= t + 0.1)
                    gr = level - t;
                else if (level > t - 0.1)
                    gr = (level - t + 0.1) * (level - t + 0.1) / 0.4;
            }

            expectedPeak = std::max (expectedPeak, gr);
            const double expected = gr >= 100.0 ? 0.0 : x * std::pow (10.0, -gr / 20.0);
            const double y = b.getSample (static_cast<int> (i % 2), static_cast<int> (i / 2));
            // The tolerance is relative, so a zero input must come back as exactly 0.
            ASSERT_NEAR (y, expected, 1.0e-12 * std::abs (expected)) << threshold << " x " << x;
        }

        EXPECT_NEAR (k.peakGainReduction(), expectedPeak, 1.0e-5 * expectedPeak) << threshold;
    }
}

// Runs of samples below the knee are passed over whole: a loud sample or a NaN anywhere in a
// run, and the uneven end of a block, must still be treated as the plain per-sample rule says.
TEST (SoftKneeGainComputer, QuietRunsSkipNoLoudSampleOrNaNWherever)
{
    const double threshold = dbToLinear (-1.0);
    const double quiet = dbToLinear (-3.0); // below the knee's lower edge at -1.1 dB
    // Odd, so a run taken 2, 4 or 8 samples at a time leaves a remainder: 53 = 6 * 8 + 5.
    const int length = 53;

    for (int at = 0; at < length; ++at)
        for (const double odd : {dbToLinear (5.0), -dbToLinear (5.0), std::numeric_limits<double>::quiet_NaN()})
        {
            juce::AudioBuffer<double> b (2, length);
            // The factor runs from 0.5 to 0.968, so every filler stays below the knee, and the
            // changing values would reveal a sample written to the wrong place.
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < length; ++i)
                    b.setSample (c, i, (i % 3 == 0 ? -quiet : quiet) * (0.5 + 0.009 * i));
            b.setSample (at % 2, at, odd);
            // A copy taken beforehand, because process overwrites the buffer in place.
            const juce::AudioBuffer<double> input (b);

            auto k = makeKnee (-1.0f);
            k.process (b, length);

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < length; ++i)
                {
                    const double x = input.getSample (c, i);
                    const double y = b.getSample (c, i);
                    // NaN has to be tested first: it compares false with everything and would
                    // otherwise reach the last branch, where it can never equal the output.
                    if (std::isnan (x))
                        ASSERT_EQ (y, 0.0) << at;
                    else if (std::abs (x) > quiet)
                        ASSERT_NEAR (y, std::copysign (threshold, x), 1.0e-15) << at;
                    else
                        ASSERT_EQ (y, x) << at << " " << i;
                }
            // A NaN adds nothing to the peak; the 5 dB sample gives 5 - (-1) = 6.
            EXPECT_NEAR (k.peakGainReduction(), std::isnan (odd) ? 0.0 : 6.0, 1.0e-5) << at;
        }
}

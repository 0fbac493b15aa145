/*
 * Checks a peak limiter stage at the 8x rate: for each sample it takes the largest magnitude over
 * the listed channels, maps it through a soft-knee curve to an overshoot in dB, smooths that with
 * attack and release, and scales the listed channels by the result. The first tests compare it
 * with closed formulas, later ones with per-sample models written out here, up to bit-for-bit
 * equality. State carries over between process calls, so the tests cut the signal into uneven
 * pieces. The last test runs the slope detector's level follower inside the same loop.
 */
#include "dsp/stabiliser/PeakDetector.h"
#include "dsp/stabiliser/SlopeDetector.h"

#include "dsp/DspTestSupport.h"
#include "support/AllocationCounter.h"

#include "dsp/util/FastMath.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

namespace
{
// Eight times 48 kHz. The 10 microsecond attack is then 3.84 samples long.
constexpr double rate8x = 384000.0;

double dbToLinear (double db)
{
    return std::pow (10.0, db / 20.0);
}

// The channel count passed to prepare is the length of the list, so the indices in the list may be
// larger than that count.
k4748dsp::PeakDetector makeDetector (std::vector<int> channels = {0})
{
    k4748dsp::PeakDetector d;
    d.prepare (rate8x, static_cast<int> (channels.size()), channels);
    return d;
}

struct CurveCase
{
    float grip;
    float ceiling;
    double levelDb;
    double expectedDb; // threshold T = ceiling - 6 grip, width W = 6 (0.8 - 0.6 grip)
};

// Below the knee, inside it ((L - T + W/2)^2 / 2W), at both edges and above it (L - T).
const CurveCase curveCases[] = {
    {0.0f, -1.0f, -3.4, 0.0},
    {0.0f, -1.0f, -2.0, 1.4 * 1.4 / 9.6},
    {0.0f, -1.0f, -1.0, 0.6},
    {0.0f, -1.0f, 1.4, 2.4},
    {0.0f, -1.0f, 5.0, 6.0},
    {0.5f, -1.0f, -5.5, 0.0},
    {0.5f, -1.0f, -4.0, 0.375},
    {0.5f, -1.0f, -3.0, 2.5 * 2.5 / 6.0},
    {0.5f, -1.0f, 0.0, 4.0},
    {1.0f, -1.0f, -7.6, 0.0},
    {1.0f, -1.0f, -7.0, 0.15},
    {1.0f, -1.0f, -6.4, 0.6},
    {1.0f, -1.0f, -1.0, 6.0},
    {0.0f, -3.0f, -3.0, 0.6},
};
} // namespace

TEST (PeakDetector, StaticCurveMatchesTheKneeFormula)
{
    for (const auto& tc : curveCases)
    {
        auto d = makeDetector();
        d.setParameters (tc.grip, tc.ceiling);
        EXPECT_NEAR (d.overshootDb (tc.levelDb), tc.expectedDb, 1.0e-12) << tc.grip << " / " << tc.levelDb;
    }
}

TEST (PeakDetector, HeldLevelSettlesOnTheCurveAndIsAttenuatedByIt)
{
    for (const auto& tc : curveCases)
    {
        auto d = makeDetector();
        d.setParameters (tc.grip, tc.ceiling);
        const double level = dbToLinear (tc.levelDb);
        // 4096 samples are more than a thousand attack time constants, so only the curve is left
        // in the last value.
        auto buffer = dsptest::constant (1, 4096, level);
        std::vector<float> gr (4096);
        d.process (buffer, 4096, gr.data());

        // The level is measured before the gain: the state settles on the curve itself.
        EXPECT_NEAR (gr.back(), tc.expectedDb, 1.0e-5) << tc.grip << " / " << tc.levelDb;
        // Reductions of 0.001 dB or less are not applied at all, so the sample keeps its level.
        const double expectedOut = tc.expectedDb > 0.001 ? level * std::pow (10.0, -tc.expectedDb / 20.0) : level;
        EXPECT_NEAR (buffer.getSample (0, 4095), expectedOut, 1.0e-6 * level) << tc.grip << " / " << tc.levelDb;
    }
}

TEST (PeakDetector, AttackAndReleaseTimeConstants)
{
    struct Case
    {
        float grip;
        double releaseSeconds;
    };

    for (const auto& tc : {Case{0.0f, 0.050}, Case{0.5f, 0.0275}, Case{1.0f, 0.005}})
    {
        auto d = makeDetector();
        d.setParameters (tc.grip, -1.0f);
        const double overshoot = 20.0; // far above the knee: the curve is level - threshold
        const double level = dbToLinear (d.thresholdDb() + overshoot);

        // Attack: the state rises as O (1 - exp (-t / tau)).
        const int attackSamples = 20;
        // Twenty samples are about 5.2 time constants: long enough to rise clearly, short enough
        // that the remaining gap of about 0.1 dB can still be measured. Solving the rise for tau
        // gives the next expression.
        auto loud = dsptest::constant (1, attackSamples, level);
        std::vector<float> gr (attackSamples);
        d.process (loud, attackSamples, gr.data());
        const double attackTau = -attackSamples / (rate8x * std::log (1.0 - gr.back() / overshoot));
        EXPECT_NEAR (attackTau, 10.0e-6, 0.02 * 10.0e-6) << tc.grip;

        // Settle, then release into silence: the state falls as O exp (-t / tau).
        auto hold = dsptest::constant (1, 2000, level);
        d.process (hold, 2000, nullptr);
        const double settled = d.gainReductionDb();
        // Release starts from this value, so it must really have settled or the measured time
        // constant would be off.
        ASSERT_NEAR (settled, overshoot, 1.0e-6);
        // One expected time constant of silence, after which about 7.36 dB of the 20 should be
        // left.
        const int releaseSamples = static_cast<int> (rate8x * tc.releaseSeconds);
        juce::AudioBuffer<double> silence (1, releaseSamples);
        silence.clear();
        std::vector<float> rel (static_cast<size_t> (releaseSamples));
        d.process (silence, releaseSamples, rel.data());
        const double releaseTau = -releaseSamples / (rate8x * std::log (rel.back() / settled));
        EXPECT_NEAR (releaseTau, tc.releaseSeconds, 0.02 * tc.releaseSeconds) << tc.grip;

        for (const float v : rel)
            ASSERT_GE (v, 0.0f);
    }
}

TEST (PeakDetector, DetectsTheLargestListedChannelAndLeavesTheOthersAlone)
{
    // Sixteen channels with LFE at 3 and 9: both are left out of the detector list.
    std::vector<int> listed;

    for (int c = 0; c < 16; ++c)
        if (c != 3 && c != 9)
            listed.push_back (c);

    auto d = makeDetector (listed);
    d.setParameters (0.0f, -1.0f);
    const int n = 4096;
    juce::AudioBuffer<double> buffer (16, n);

    // A quiet level everywhere first, so that the gain applied to channels that are not the
    // loudest can be seen.
    for (int c = 0; c < 16; ++c)
        for (int i = 0; i < n; ++i)
            buffer.setSample (c, i, 0.1);

    // Only channel 12 is loud; channel 3 (an LFE) is louder still and must be ignored.
    const double loud = dbToLinear (5.0);
    // The loud channel is negative, so detection must use the magnitude and the gain must keep the
    // sign.
    for (int i = 0; i < n; ++i)
    {
        buffer.setSample (12, i, -loud);
        buffer.setSample (3, i, 4.0);
    }

    std::vector<float> gr (n);
    d.process (buffer, n, gr.data());

    // 5 dB lies above the knee's upper edge of 1.4 dB, so the overshoot is simply 5 + 1. All
    // listed channels get this one gain of about 0.501, which keeps their balance.
    const double expectedGr = 6.0; // 5 dB against a threshold of -1 dB
    EXPECT_NEAR (gr.back(), expectedGr, 1.0e-5);
    const double g = std::pow (10.0, -expectedGr / 20.0);
    EXPECT_NEAR (buffer.getSample (12, n - 1), -loud * g, 1.0e-6);
    EXPECT_NEAR (buffer.getSample (0, n - 1), 0.1 * g, 1.0e-7);
    EXPECT_EQ (buffer.getSample (3, n - 1), 4.0);
    EXPECT_EQ (buffer.getSample (9, n - 1), 0.1);
    EXPECT_NEAR (d.peakGainReduction(), expectedGr, 1.0e-4);
}

TEST (PeakDetector, WithoutUsableChannelsTheGainReductionIsZeroFilled)
{
    // Either an empty list, or a list that names only channels a two-channel buffer does not have.
    for (const auto& channels : {std::vector<int>{}, std::vector<int>{5, 7}})
    {
        auto d = makeDetector (channels);
        auto buffer = dsptest::constant (2, 64, 4.0);
        // Prefilled with a value the detector would not produce, so an output left unwritten is
        // noticed.
        std::vector<float> gr (64, 123.0f);
        d.process (buffer, 64, gr.data());

        for (const float v : gr)
            EXPECT_EQ (v, 0.0f);

        EXPECT_EQ (buffer.getSample (0, 63), 4.0);
    }
}

TEST (PeakDetector, PeakGainReductionIsTheLargestSinceCleared)
{
    auto d = makeDetector();
    d.setParameters (0.0f, -1.0f);
    auto loud = dsptest::constant (1, 2000, dbToLinear (3.0));
    d.process (loud, 2000, nullptr);
    EXPECT_NEAR (d.peakGainReduction(), 4.0f, 1.0e-4f);

    // 20000 samples are slightly more than the 50 ms release, so the current reduction falls from
    // 4 to about 1.4 dB while the held peak must stay at 4.
    juce::AudioBuffer<double> silence (1, 20000);
    silence.clear();
    d.process (silence, 20000, nullptr);
    EXPECT_NEAR (d.peakGainReduction(), 4.0f, 1.0e-4f);

    d.clearPeakGainReduction();
    // After clearing, the peak starts again from the reduction still in force, about 1.4 dB and so
    // under 2, and not from zero.
    d.process (silence, 100, nullptr);
    EXPECT_LT (d.peakGainReduction(), 4.0f * 0.5f);

    d.reset();
    EXPECT_EQ (d.peakGainReduction(), 0.0f);
    EXPECT_EQ (d.gainReductionDb(), 0.0);
}

TEST (PeakDetector, NonFiniteInputLeavesAFiniteState)
{
    auto d = makeDetector ({0, 1});
    d.setParameters (0.5f, -1.0f);
    juce::AudioBuffer<double> buffer (2, 256);
    buffer.clear();
    buffer.setSample (0, 10, std::numeric_limits<double>::infinity());
    buffer.setSample (1, 20, std::numeric_limits<double>::quiet_NaN());
    // The level of this sample is about 6000 dB, a huge but finite number that has to pass through
    // the logarithm and the smoothing without harm.
    buffer.setSample (0, 30, -1.0e300);
    std::vector<float> gr (256);
    d.process (buffer, 256, gr.data());

    for (const float v : gr)
        ASSERT_TRUE (std::isfinite (v));

    EXPECT_TRUE (std::isfinite (d.gainReductionDb()));
    // Gain reduction past 100 dB mutes the sample.
    EXPECT_EQ (buffer.getSample (0, 30), 0.0);

    // About 38 release time constants of a level far below the knee. The reduction drops under
    // 0.001 dB, so the last sample must come out exactly as it went in.
    auto after = dsptest::constant (2, 400000, 0.01);
    d.process (after, 400000, nullptr);
    EXPECT_LT (d.gainReductionDb(), 0.001);
    EXPECT_EQ (after.getSample (1, 399999), 0.01);
}

TEST (PeakDetector, ProcessDoesNotAllocate)
{
    std::vector<int> listed{0, 1, 2, 4, 5};
    auto d = makeDetector (listed);
    d.setParameters (0.3f, -1.0f);
    // An amplitude of 2 is 6 dB over full scale, so the code that applies gain runs too and not
    // only the detection.
    auto buffer = dsptest::sine (6, 512, 1000.0, rate8x, 2.0);
    std::vector<float> gr (512);

    testsupport::ScopedAllocationCounter counter;
    d.process (buffer, 512, gr.data());
    d.setParameters (0.4f, -2.0f);
    d.process (buffer, 512, nullptr);
    EXPECT_EQ (counter.count(), 0u);
}

// The detector works its levels and gains four samples at a time; this is the plain
// per-sample form: the largest magnitude, its overshoot on the curve, the attack or
// release, and the gain from the library's power.
TEST (PeakDetector, MatchesAPlainPerSampleReference)
{
    struct Case
    {
        float grip;
        float ceiling;
    };

    const Case cases[] = {{0.0f, -1.0f}, {0.5f, -1.0f}, {1.0f, -3.0f}};
    constexpr int channels = 3;
    constexpr int length = 6000;

    for (const auto& tc : cases)
    {
        // Bursts of noise from silence to +12 dBFS, so that every branch of the curve is met.
        std::mt19937 rng (99);
        std::uniform_real_distribution<double> uniform (-1.0, 1.0);
        juce::AudioBuffer<double> buffer (channels, length);

        for (int i = 0; i < length; ++i)
        {
            // The level climbs in steps of 7 dB every 250 samples, and every fourth stretch of 500
            // samples is silent, which lets the release run undisturbed.
            const double envelope = (i / 500) % 4 == 3 ? 0.0 : dbToLinear (-30.0 + 42.0 * ((i / 250) % 7) / 6.0);

            for (int c = 0; c < channels; ++c)
                buffer.setSample (c, i, envelope * uniform (rng));
        }

        juce::AudioBuffer<double> expected (buffer);
        std::vector<float> expectedGr (length);

        const double threshold = static_cast<double> (tc.ceiling) - 6.0 * static_cast<double> (tc.grip);
        const double width = 6.0 * (0.8 - 0.6 * static_cast<double> (tc.grip));
        // Each coefficient is the share of the old difference kept per sample; for the attack that
        // is e^(-1/3.84), about 0.77.
        const double attack = std::exp (-1.0 / (rate8x * 10.0e-6));
        const double release = std::exp (-1.0 / ((50.0 - 45.0 * static_cast<double> (tc.grip)) * rate8x * 0.001));
        double state = 0.0;
        double peakGr = 0.0;

        for (int i = 0; i < length; ++i)
        {
            double peak = 0.0;

            for (int c = 0; c < channels; ++c)
                peak = std::max (peak, std::abs (expected.getSample (c, i)));

            double o = 0.0;

            // Keeps zero and vanishing peaks, below -400 dB, away from the logarithm.
            if (peak > 1.0e-20)
            {
                const double level = 20.0 * std::log10 (peak);

                if (level >= threshold + width / 2.0)
                    o = level - threshold;
                else if (level > threshold - width / 2.0)
                    o = std::pow (level - threshold + width / 2.0, 2.0) / (2.0 * width);
            }

            // The state keeps a fraction of its distance to the new overshoot, with the attack
            // used only when the overshoot is the larger. The maximum with 0 stops rounding from
            // making it negative.
            state = std::max (0.0, o + (state - o) * (o > state ? attack : release));
            expectedGr[static_cast<size_t> (i)] = static_cast<float> (state);

            // The gain applies to the very sample that was measured, with no look-ahead, and the
            // peak only counts reductions that were applied.
            if (state > 0.001)
            {
                peakGr = std::max (peakGr, state);

                for (int c = 0; c < channels; ++c)
                    expected.setSample (c, i, expected.getSample (c, i) * std::pow (10.0, -state / 20.0));
            }
        }

        k4748dsp::PeakDetector d = makeDetector ({0, 1, 2});
        d.setParameters (tc.grip, tc.ceiling);
        std::vector<float> gr (length);

        // Calls of uneven lengths, so that passes end part-way through a group of four.
        for (int start = 0, call = 0; start < length; ++call)
        {
            // The lengths are 37, 98, 159, 220 and 281, which leave remainders of 1, 2, 3, 0 and 1
            // when divided by four.
            const int n = std::min (length - start, 37 + 61 * (call % 5));
            // The view points into buffer's own memory, so the in-place result lands there without
            // copying back.
            juce::AudioBuffer<double> view (buffer.getArrayOfWritePointers(), channels, start, n);
            d.process (view, n, gr.data() + start);
            start += n;
        }

        double worstGr = 0.0;
        double worstSample = 0.0;

        for (int i = 0; i < length; ++i)
        {
            worstGr = std::max (worstGr, static_cast<double> (std::abs (gr[(size_t) i] - expectedGr[(size_t) i])));

            for (int c = 0; c < channels; ++c)
            {
                const double e = expected.getSample (c, i);
                // An error relative to the expected sample, so quiet stretches count as much as
                // loud ones. The small floor avoids dividing by zero in silence.
                worstSample = std::max (worstSample, std::abs (buffer.getSample (c, i) - e) / std::max (std::abs (e), 1.0e-30));
            }
        }

        EXPECT_LE (worstGr, 1.0e-6) << tc.grip;
        EXPECT_LE (worstSample, 1.0e-12) << tc.grip;
        EXPECT_NEAR (d.peakGainReduction(), peakGr, 1.0e-5) << tc.grip;
        EXPECT_GT (peakGr, 10.0) << tc.grip; // the signal did reach far above the knee
    }
}

namespace
{
// The detector's old per-sample form, with the same inline logarithm and exponential: its
// results must match bit for bit, whatever the passes, the masks and the skipped logarithms.
struct PlainPeakDetector
{
    double threshold, lowerEdgeDb, upperEdgeDb, lowerEdgeLinear, kneeHalfInverse, attack, release;
    double state = 0.0;

    PlainPeakDetector (float grip, float ceiling)
    {
        const double g = grip;
        threshold = static_cast<double> (ceiling) - 6.0 * g;
        const double width = 6.0 * (0.8 - 0.6 * g);
        lowerEdgeDb = threshold - width * 0.5;
        upperEdgeDb = threshold + width * 0.5;
        // The same edge as a linear magnitude, so that a peak below the knee needs no logarithm.
        lowerEdgeLinear = std::pow (10.0, lowerEdgeDb / 20.0);
        // The knee is evaluated as d * d times this inverse. Dividing by twice the width instead
        // could round differently and break the bit-for-bit match.
        kneeHalfInverse = 1.0 / (2.0 * width);
        attack = std::exp (-1.0 / (rate8x * 10.0e-6));
        release = std::exp (-1.0 / ((50.0 - 45.0 * g) * rate8x * 0.001));
    }

    // One sample over the channels; returns the reduction and attenuates the samples in place.
    double step (double* const* x, int channels)
    {
        double peak = 0.0;

        // The argument order matters: std::max returns its first argument when the comparison
        // fails, so a NaN sample is passed over and the running peak survives.
        for (int c = 0; c < channels; ++c)
            peak = std::max (peak, std::abs (*x[c]));

        double o = 0.0;

        // With a ceiling of minus infinity the linear edge is 0, and the second condition is then
        // the one that keeps vanishing peaks out of the logarithm.
        if (peak > lowerEdgeLinear && peak > 1.0e-20)
        {
            const double db = k4748dsp::fastmath::gainToDb (peak);
            // Holds extreme levels to a finite range: a peak of 1e300, near 6000 dB, counts as 400
            // dB.
            const double level = db < -150.0 ? -150.0 : (db > 400.0 ? 400.0 : db);
            const double d = level - lowerEdgeDb;

            if (level >= upperEdgeDb)
                o = level - threshold;
            else if (level > lowerEdgeDb)
                o = d * d * kneeHalfInverse;
        }

        if (o > state)
            state = o + (state - o) * attack;
        else
            state = o + (state - o) * release;

        // Written as a negated comparison so that a NaN is caught as well. With a ceiling of minus
        // infinity the overshoot is infinite, the smoothing computes infinity minus infinity, and
        // the resulting NaN becomes 0 here.
        if (! (state > 0.0))
            state = 0.0;

        if (state > 0.001)
        {
            // From 100 dB on the gain is exactly 0 and mutes the finite samples.
            const double gain = state < 100.0 ? k4748dsp::fastmath::dbToGain (-state) : 0.0;

            for (int c = 0; c < channels; ++c)
                *x[c] *= gain;
        }

        return state;
    }
};

// Unlike ==, this tells -0 from 0 and accepts a NaN as equal to itself when the bits agree; the
// signals below contain both.
bool sameBits (double a, double b)
{
    return std::bit_cast<std::uint64_t> (a) == std::bit_cast<std::uint64_t> (b);
}
} // namespace

TEST (PeakDetector, PassesEqualThePlainFormBitForBit)
{
    struct Case
    {
        float grip;
        float ceiling;
        bool givenPeaks; // the caller hands over the per-sample peaks
        bool withGr;
    };

    constexpr float minusInf = -std::numeric_limits<float>::infinity();
    const Case cases[] = {{0.0f, -1.0f, false, true},
                          {0.5f, -1.0f, true, true},
                          {1.0f, -3.0f, true, false},
                          {0.25f, 0.0f, false, false},
                          {0.7f, -12.0f, true, true},
                          {0.3f, minusInf, false, true}}; // every overshoot infinite: the state's NaN reads as 0
    constexpr int channels = 3;
    constexpr int length = 9000;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();

    for (const auto& tc : cases)
    {
        // Noise bursts from silence to +30 dBFS, held steps, exact zeros and -0, and a few absurd samples.
        std::mt19937 rng (123);
        std::uniform_real_distribution<double> uniform (-1.0, 1.0);
        juce::AudioBuffer<double> input (channels, length);

        for (int i = 0; i < length; ++i)
        {
            // Segments 0 to 8 rise from -40 to +30 dB in steps of 8.75 dB, except that segment 4
            // holds a steady level; segment 9 is silent, with -0 on channel 1.
            const int segment = (i / 300) % 10;
            const double envelope = segment == 9 ? 0.0 : dbToLinear (-40.0 + 70.0 * segment / 8.0);

            for (int c = 0; c < channels; ++c)
            {
                double x = segment == 4 ? (i % 600 < 300 ? 1.0 : 0.5) : envelope * uniform (rng);
                x = segment == 9 && c == 1 ? -0.0 : x;
                input.setSample (c, i, x);
            }
        }

        for (const int at : {77, 1801, 4400})
            input.setSample (1, at, nan);
        input.setSample (0, 2500, inf);
        input.setSample (2, 2501, -inf);
        input.setSample (0, 3333, 1.0e300);
        input.setSample (2, 5000, 1.0e-310); // subnormal
        input.setSample (0, 6000, dbToLinear (-3.0));

        juce::AudioBuffer<double> expected (input);
        std::vector<double> expectedGr (length);
        PlainPeakDetector plain (tc.grip, tc.ceiling);

        for (int i = 0; i < length; ++i)
        {
            double* x[channels];

            // Hands the model the addresses inside expected, so each step attenuates that copy in
            // place.
            for (int c = 0; c < channels; ++c)
                x[c] = expected.getWritePointer (c, i);

            expectedGr[(size_t) i] = plain.step (x, channels);
        }

        // The peaks a caller would hand over: the largest magnitude per sample, before any gain.
        std::vector<double> peaks (length, 0.0);

        // The stored peak comes first in the maximum, so a NaN sample is skipped in the same way
        // as in the model's step.
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < length; ++i)
                peaks[(size_t) i] = std::max (peaks[(size_t) i], std::abs (input.getSample (c, i)));

        for (const bool sse2 : {false, true})
        {
            // Each kernel gets a fresh copy of the input, since process overwrites it.
            juce::AudioBuffer<double> buffer (input);
            auto d = makeDetector ({0, 1, 2});
            d.setParameters (tc.grip, tc.ceiling);
            d.forceSse2 (sse2); // the kernels of a processor without AVX2
            std::vector<float> gr (length, -1.0f);

            // Calls of uneven lengths, so that passes end part-way through a pair.
            for (int start = 0, call = 0; start < length; ++call)
            {
                // Lengths run 1, 98, 195, 292, 389, 486 and 583, alternately odd and even, so the
                // grouping starts at ever-changing places in the signal.
                const int n = std::min (length - start, 1 + 97 * (call % 7));
                juce::AudioBuffer<double> view (buffer.getArrayOfWritePointers(), channels, start, n);
                // Both optional pointers must move on with start, as the detector counts from the
                // beginning of each call.
                d.process (view, n, tc.withGr ? gr.data() + start : nullptr, tc.givenPeaks ? peaks.data() + start : nullptr);
                start += n;
            }

            int wrongSamples = 0, wrongGr = 0;
            double largestGr = 0.0;

            for (int i = 0; i < length; ++i)
            {
                for (int c = 0; c < channels; ++c)
                    wrongSamples += sameBits (buffer.getSample (c, i), expected.getSample (c, i)) ? 0 : 1;

                // Narrowed to float before comparing, because the detector delivers its reductions
                // as floats while the model keeps doubles.
                if (tc.withGr)
                    wrongGr += gr[(size_t) i] == static_cast<float> (expectedGr[(size_t) i]) ? 0 : 1;

                // Leaves out reductions of 0.001 dB or less, which are not applied and so do not
                // count towards the reported peak.
                largestGr = expectedGr[(size_t) i] > 0.001 ? std::max (largestGr, expectedGr[(size_t) i]) : largestGr;
            }

            EXPECT_EQ (wrongSamples, 0) << tc.grip << " / " << tc.ceiling << (sse2 ? " SSE2" : "");
            EXPECT_EQ (wrongGr, 0) << tc.grip << " / " << tc.ceiling << (sse2 ? " SSE2" : "");
            // The final state is compared in full double precision, which would show a drift too
            // small to appear in the float outputs.
            EXPECT_TRUE (sameBits (d.gainReductionDb(), expectedGr.back())) << tc.grip << " / " << tc.ceiling;
            EXPECT_EQ (d.peakGainReduction(), static_cast<float> (largestGr)) << tc.grip << " / " << tc.ceiling;

            // The signal did reach far into the limiter, where the ceiling is finite.
            if (std::isfinite (tc.ceiling))
            {
                EXPECT_GT (largestGr, 20.0) << tc.grip;
            }
        }
    }
}

// The slope detector's follower run inside the detector's loop gives what the slope detector's
// own block pass gives, bit for bit, also where the detector has no channel or fewer samples.
TEST (PeakDetector, CompanionFollowerEqualsTheSlopeDetectorsOwn)
{
    struct Case
    {
        std::vector<int> channels;
        int bufferLength; // the detector reaches no further than this
    };

    // In turn: usable channels, channels the buffer does not have, and a buffer that ends 1900
    // samples before the requested length. In all three the follower must still cover all 5000
    // peaks.
    const Case cases[] = {{{0, 1}, 5000}, {{5, 7}, 5000}, {{0, 1}, 3100}};
    constexpr int length = 5000;

    for (const auto& tc : cases)
    {
        std::mt19937 rng (8);
        std::uniform_real_distribution<double> uniform (-1.0, 1.0);
        juce::AudioBuffer<double> buffer (2, tc.bufferLength);
        std::vector<double> peaks (length, 0.0);

        for (int i = 0; i < length; ++i)
        {
            const double envelope = (i / 400) % 5 == 4 ? 0.0 : dbToLinear (-50.0 + 60.0 * ((i / 400) % 5) / 4.0);

            for (int c = 0; c < 2; ++c)
            {
                const double x = envelope * uniform (rng);
                if (i < tc.bufferLength)
                    buffer.setSample (c, i, x);
                // Filled for all 5000 samples, also past the end of a shorter buffer, because the
                // follower reads the peaks and not the audio.
                peaks[(size_t) i] = std::max (peaks[(size_t) i], std::abs (x));
            }
        }
        // Appears only in the peaks and not in the audio, to show that both routes treat an
        // infinite peak alike.
        peaks[1234] = std::numeric_limits<double>::infinity();

        k4748dsp::SlopeDetector own, companionSlope;
        own.prepare (rate8x);
        companionSlope.prepare (rate8x);
        std::vector<double> weighted (length), longSlopes (length), expectedWeighted (length), expectedLong (length);
        // The reference route: a single call does the whole block, from the peaks to both output
        // arrays.
        own.pushBlock (peaks.data(), length, expectedWeighted.data(), expectedLong.data());

        auto d = makeDetector (tc.channels);
        d.setParameters (0.2f, -1.0f);
        // Points to the follower state inside companionSlope, so that object must outlive the
        // call. The long slopes come before the weighted values here, but after them in
        // finishBlock; both are pointers to double, so a swap would still compile.
        const k4748dsp::PeakDetector::Companion companion{&companionSlope.levelFollower(), longSlopes.data(), weighted.data()};
        d.process (buffer, length, nullptr, peaks.data(), &companion);
        // Must follow process, which has advanced the follower and filled the two arrays that this
        // call completes.
        companionSlope.finishBlock (length, weighted.data(), longSlopes.data());

        int wrong = 0;
        for (int i = 0; i < length; ++i)
            wrong += sameBits (weighted[(size_t) i], expectedWeighted[(size_t) i]) &&
                             sameBits (longSlopes[(size_t) i], expectedLong[(size_t) i])
                         ? 0
                         : 1;
        EXPECT_EQ (wrong, 0) << tc.channels.front() << " / " << tc.bufferLength;
        // The arrays alone do not show what the next block would start from, so the final slope
        // and the follower's level are compared too.
        EXPECT_TRUE (sameBits (companionSlope.longSlopeDbPerSecond(), own.longSlopeDbPerSecond()));
        EXPECT_TRUE (sameBits (companionSlope.levelFollower().level, own.levelFollower().level));
    }
}

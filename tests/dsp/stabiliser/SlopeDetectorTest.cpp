/*
 * Checks the SlopeDetector, which follows a level, keeps its dB history and turns the rise over a
 * short and a long lag into one weighted slope between 0 and 6. After prepare, push does all this
 * for a sample and adds the slope to a step mean and a block mean, each emptied when taken.
 * pushBlock writes the slopes to arrays instead, and the tests hand the weighted ones on through
 * accumulate or accumulateRun. The early tests use levels whose slopes are known beforehand; the
 * later ones compare with plain reference loops or a second detector fed one sample at a time.
 */
#include "dsp/stabiliser/SlopeDetector.h"

#include "dsp/util/FastMath.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace
{
constexpr double rate8x = 384000.0;

// Gives each test a detector that is already prepared, since the lags and the history length
// depend on the rate.
k4748dsp::SlopeDetector makeDetector (double rate = rate8x)
{
    k4748dsp::SlopeDetector d;
    d.prepare (rate);
    return d;
}

void pushConstant (k4748dsp::SlopeDetector& d, double level, int samples)
{
    for (int i = 0; i < samples; ++i)
        d.push (level);
}
} // namespace

TEST (SlopeDetector, LagsAndHistoryFollowTheRate)
{
    struct Case
    {
        double rate;
        int shortLag;
        int longLag;
        int historyLength;
    };

    // The lags are 50 us and 5 ms in whole samples: 19.2 becomes 19 and 17.64 becomes 18. At the
    // lowest rates the short lag stays at one sample and the long lag above it. The history length
    // is the next power of two above the long lag, so 1920 needs 2048 and 2 needs 4.
    for (const auto& tc : {Case{384000.0, 19, 1920, 2048},
                           Case{352800.0, 18, 1764, 2048},
                           Case{768000.0, 38, 3840, 4096},
                           Case{1000.0, 1, 5, 8},
                           Case{100.0, 1, 2, 4}})
    {
        const auto d = makeDetector (tc.rate);
        EXPECT_EQ (d.shortLagSamples(), tc.shortLag) << tc.rate;
        EXPECT_EQ (d.longLagSamples(), tc.longLag) << tc.rate;
        EXPECT_EQ (d.historyLength(), tc.historyLength) << tc.rate;
    }
}

TEST (SlopeDetector, ConstantLevelReadsNoSlopeOnceTheLongLagHasPassed)
{
    for (const double level : {0.001, 0.5, 1.0})
    {
        auto d = makeDetector();
        // These 3840 samples are 100 attack times of 38.4 samples each. The next push fills the
        // long lag with settled values; without it, the long slope could still reach back into the
        // rise.
        pushConstant (d, level, static_cast<int> (rate8x * 0.01)); // the level follower settles to the last bit
        pushConstant (d, level, d.longLagSamples() + 1);
        EXPECT_NEAR (d.shortSlopeDbPerSecond(), 0.0, 1.0e-9) << level;
        EXPECT_NEAR (d.longSlopeDbPerSecond(), 0.0, 1.0e-9) << level;
        EXPECT_NEAR (d.currentSlope(), 0.0, 1.0e-12) << level;
    }
}

// One sample of 0.5 already lifts the level to about -38 dB. That is some 102 dB above the history
// over 19 samples, or about two million dB/s, which weighs in at over 1000 before the cap of 6.
TEST (SlopeDetector, SignalPresentFromAResetReadsAsTheCappedRise)
{
    auto d = makeDetector();
    pushConstant (d, 0.5, 50);
    // Against the -140 dB history the rise is far beyond the cap.
    EXPECT_EQ (d.currentSlope(), k4748dsp::SlopeDetector::maxWeightedSlope);
    EXPECT_FLOAT_EQ (d.takeStepMean (1.0f), 6.0f);

    // A reset must also bring the history back to its floor, or the single sample below would not
    // read as a full rise again.
    d.reset();
    EXPECT_EQ (d.currentSlope(), 0.0);
    pushConstant (d, 0.5, 1);
    EXPECT_EQ (d.currentSlope(), k4748dsp::SlopeDetector::maxWeightedSlope);
}

TEST (SlopeDetector, SteadyExponentialRiseReadsItsSlope)
{
    // A level rising at r dB/s settles the one-pole follower at a fixed ratio below it,
    // so both slopes read r and the weighted slope (0.5 r + 0.3 r) / 1000.
    for (const double r : {200.0, 2000.0, 5000.0})
    {
        auto d = makeDetector();
        // The gain per sample that adds up to r dB over one second of samples.
        const double perSample = std::pow (10.0, r / 20.0 / rate8x);
        double x = std::pow (10.0, -120.0 / 20.0);
        // 20 ms is four long lags, enough for the follower to settle and for both lags to compare
        // settled levels. Even at 5000 dB/s the level ends near -20 dB, and the weighted slope of
        // 4 stays below the cap.
        const int n = static_cast<int> (rate8x * 0.02);

        for (int i = 0; i < n; ++i)
        {
            d.push (x);
            x *= perSample;
        }

        EXPECT_NEAR (d.shortSlopeDbPerSecond(), r, 1.0e-6 * r) << r;
        EXPECT_NEAR (d.longSlopeDbPerSecond(), r, 1.0e-6 * r) << r;
        EXPECT_NEAR (d.currentSlope(), 0.8 * r / 1000.0, 1.0e-6) << r;
    }
}

TEST (SlopeDetector, FallingLevelAddsNothing)
{
    auto d = makeDetector();
    pushConstant (d, 1.0, 5000);
    // Throws away the mean of the opening rise, so that the last check sees the fall alone.
    d.takeStepMean (1.0f);
    // The drop is 20 dB with a 5 ms release. Both slopes turn negative, and each is held at zero
    // before weighting, so the fall cannot cancel a rise.
    pushConstant (d, 0.1, 3000);
    EXPECT_LT (d.longSlopeDbPerSecond(), 0.0);
    EXPECT_EQ (d.currentSlope(), 0.0);
    EXPECT_EQ (d.takeStepMean (1.0f), 0.0f);
}

TEST (SlopeDetector, MeansAreScaledByForesightAndEmptiedWhenTaken)
{
    struct Case
    {
        float scale;
        float expected; // of a mean of 6
    };

    // The scale is limited to 0..1: 0.25 of 6 gives 1.5, while -0.5 acts as 0 and 1.5 acts as 1.
    for (const auto& tc : {Case{-0.5f, 0.0f}, Case{0.0f, 0.0f}, Case{0.25f, 1.5f}, Case{1.0f, 6.0f}, Case{1.5f, 6.0f}})
    {
        auto d = makeDetector();
        pushConstant (d, 0.5, 10);
        EXPECT_FLOAT_EQ (d.takeStepMean (tc.scale), tc.expected) << tc.scale;
        EXPECT_FLOAT_EQ (d.takeBlockMean (tc.scale), tc.expected) << tc.scale;
        // The means are empty after being taken, even when the scale made the returned value zero.
        // An empty mean reads 0 and not NaN.
        EXPECT_EQ (d.takeStepMean (1.0f), 0.0f);
        EXPECT_EQ (d.takeBlockMean (1.0f), 0.0f);
    }
}

TEST (SlopeDetector, BlockMeanSpansTheStepsTakenMeanwhile)
{
    auto d = makeDetector();
    pushConstant (d, 0.5, 100);
    const float first = d.takeStepMean (1.0f);
    // The long slope alone holds the cap while its lag reaches back before the signal: about 134
    // dB in 5 ms weighs 8. That lasts for 1920 samples, so 1820 of these 3000 are still capped and
    // the rest pull the mean below 6.
    pushConstant (d, 0.5, 3000);
    const float second = d.takeStepMean (1.0f);
    EXPECT_FLOAT_EQ (first, 6.0f);
    EXPECT_LT (second, first);

    // Taking step means leaves the block accumulator alone: it weighs both spans by their lengths.
    EXPECT_NEAR (d.takeBlockMean (1.0f), (100.0f * first + 3000.0f * second) / 3100.0f, 1.0e-5f);

    pushConstant (d, 0.5, 10);
    // Clearing drops the ten samples without reading them.
    d.clearBlockMean();
    EXPECT_EQ (d.takeBlockMean (1.0f), 0.0f);
}

TEST (SlopeDetector, NonFiniteInputLeavesAFiniteState)
{
    auto d = makeDetector();

    // One NaN kept in the follower would spread to each later level, so finite samples follow each
    // bad one before the slopes are read.
    for (const double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 1.0e300})
    {
        pushConstant (d, 0.5, 10);
        d.push (bad);
        pushConstant (d, 0.5, 10);
        EXPECT_TRUE (std::isfinite (d.shortSlopeDbPerSecond())) << bad;
        EXPECT_TRUE (std::isfinite (d.longSlopeDbPerSecond())) << bad;
        EXPECT_TRUE (std::isfinite (d.takeStepMean (1.0f))) << bad;
    }

    // A level still coming down from the huge inputs reads 0 as well, so this asks only that no
    // rise is left.
    pushConstant (d, 0.5, 20000);
    EXPECT_NEAR (d.currentSlope(), 0.0, 1.0e-9);
}

TEST (SlopeDetector, PushDoesNotAllocate)
{
    auto d = makeDetector();
    // Counting starts after prepare, so what the set-up allocates is left out. The 4096 pushes go
    // twice round the history of 2048.
    testsupport::ScopedAllocationCounter counter;
    pushConstant (d, 0.3, 4096);
    d.takeStepMean (0.5f);
    d.takeBlockMean (0.5f);
    d.reset();
    EXPECT_EQ (counter.count(), 0u);
}

// The detector takes its logarithm inline; this is the plain form with the library's:
// the attack and release of the level, its dB history, both slopes and the weighted rise.
TEST (SlopeDetector, MatchesAPlainPerSampleReference)
{
    auto d = makeDetector();
    // Per-sample coefficients of one-pole smoothing, with 0.1 ms for attack and 5 ms for release:
    // about 0.026 and 0.0005 at this rate.
    const double attack = 1.0 - std::exp (-1.0 / (rate8x * 1.0e-4));
    const double release = 1.0 - std::exp (-1.0 / (rate8x * 0.005));
    const int shortLag = 19;  // 50 us at 384 kHz
    const int longLag = 1920; // 5 ms
    std::vector<double> history;
    double level = 0.0;
    double sum = 0.0;
    double worstShort = 0.0, worstLong = 0.0;

    for (int i = 0; i < 40000; ++i)
    {
        // A level stepping and swelling between silence and +6 dBFS.
        const double x = (i / 3000) % 5 == 4 ? 0.0 : std::pow (10.0, (-40.0 + 46.0 * std::abs (std::sin (i * 0.0007))) / 20.0);
        d.push (x);

        level += (x - level) * (x > level ? attack : release);
        // The test on the level keeps log10 away from zero; quiet but non-zero levels are then
        // held at the -140 dB floor.
        history.push_back (level > 1.0e-12 ? std::max (20.0 * std::log10 (level), -140.0) : -140.0);
        // The current level is already in the history here, so a lag of 19 at sample 19 reads
        // entry 0. Earlier samples see the floor, as after a reset.
        const auto past = [&] (int lag) { return i >= lag ? history[(size_t) (i - lag)] : -140.0; };
        const double s = (history.back() - past (shortLag)) * rate8x / shortLag;
        const double l = (history.back() - past (longLag)) * rate8x / longLag;
        sum += std::clamp ((std::max (s, 0.0) * 0.5 + std::max (l, 0.0) * 0.3) / 1000.0, 0.0, 6.0);

        worstShort = std::max (worstShort, std::abs (d.shortSlopeDbPerSecond() - s));
        worstLong = std::max (worstLong, std::abs (d.longSlopeDbPerSecond() - l));
    }

    // A dB error of 1e-12 becomes 2e-8 dB/s over the short lag.
    EXPECT_LE (worstShort, 1.0e-7);
    // The long lag divides a dB error by about a hundred times more samples than the short one,
    // hence the tighter bound.
    EXPECT_LE (worstLong, 1.0e-8);
    // No mean was taken during the loop, so this one covers all 40000 samples.
    EXPECT_NEAR (d.takeStepMean (1.0f), sum / 40000.0, 1.0e-6 * sum / 40000.0);
}

TEST (SlopeDetector, BlockPushMatchesOneSampleAtATime)
{
    constexpr double rate8x = 384000.0;
    k4748dsp::SlopeDetector single, block;
    single.prepare (rate8x);
    block.prepare (rate8x);

    std::mt19937 rng (77);
    std::uniform_real_distribution<double> unit (0.0, 1.0);
    std::vector<double> levels (20000);
    for (size_t i = 0; i < levels.size(); ++i)
    {
        // Bursts, silence, steady passages and a few absurd values.
        const double shape = (i / 1500) % 3 == 0 ? 0.0 : std::pow (10.0, -3.0 * unit (rng));
        // Samples 0, 4999, 9998 and so on jump to 1e20, and the level then has to come down
        // through the release.
        levels[i] = i % 4999 == 0 ? 1.0e20 : shape;
    }

    std::vector<double> weighted (levels.size()), longSlopes (levels.size());
    // A block of 4096 is longer than both the long lag and the history, so its later samples must
    // look back to levels from the same block.
    const int sizes[] = {1, 7, 256, 4096, 33};
    size_t at = 0;
    for (int k = 0; at < levels.size(); ++k)
    {
        const int n = (int) std::min<size_t> ((size_t) sizes[k % 5], levels.size() - at);
        block.pushBlock (levels.data() + at, n, weighted.data() + at, longSlopes.data() + at);
        for (int i = 0; i < n; ++i)
        {
            single.push (levels[at + (size_t) i]);
            // The weighted slopes go into the means by hand here, whereas the single detector's
            // means are filled by push itself.
            block.accumulate (weighted[at + (size_t) i]);
            // The tolerance grows with the slope, since jumps to 1e20 give very large slopes where
            // a fixed bound would be too strict.
            ASSERT_NEAR (longSlopes[at + (size_t) i],
                         single.longSlopeDbPerSecond(),
                         1.0e-6 * (1.0 + std::abs (single.longSlopeDbPerSecond())))
                << at + (size_t) i;
        }
        at += (size_t) n;
        EXPECT_NEAR (block.takeStepMean (1.0f), single.takeStepMean (1.0f), 1.0e-6f);
    }
    // The step means were taken after each block, but this mean spans all 20000 samples.
    EXPECT_NEAR (block.takeBlockMean (1.0f), single.takeBlockMean (1.0f), 1.0e-6f);
}

// Runs of weighted slopes must add in the order of single accumulates: values whose sum
// depends on that order show any other.
TEST (SlopeDetector, AccumulateRunAddsInOrder)
{
    k4748dsp::SlopeDetector single, runs;
    single.prepare (rate8x);
    runs.prepare (rate8x);
    std::mt19937 rng (31);
    std::uniform_real_distribution<double> unit (0.0, 6.0);
    std::vector<double> w (5000);
    for (size_t i = 0; i < w.size(); ++i)
        w[i] = i % 97 == 0 ? 1.0e17 : (i % 97 == 1 ? -1.0e17 : unit (rng));

    // The zero length must change neither the sums nor the counts.
    const int lengths[] = {1, 0, 384, 17, 4, 1000, 3};
    size_t at = 0;
    for (int k = 0; at < w.size(); ++k)
    {
        const int n = (int) std::min<size_t> ((size_t) lengths[k % 7], w.size() - at);
        runs.accumulateRun (w.data() + at, n);
        for (int i = 0; i < n; ++i)
            single.accumulate (w[at + (size_t) i]);
        at += (size_t) n;

        // Taking the step mean after every third run lets it span several runs and start afresh in
        // between, while the block sum carries on to the end.
        if (k % 3 == 2)
        {
            EXPECT_EQ (runs.takeStepMean (1.0f), single.takeStepMean (1.0f)) << at;
        }
    }
    EXPECT_EQ (runs.takeStepMean (1.0f), single.takeStepMean (1.0f));
    EXPECT_EQ (runs.takeBlockMean (1.0f), single.takeBlockMean (1.0f));
}

// The block form's plain per-sample twin, with the same inline logarithm: every output and
// the slopes left behind match bit for bit, over noise, silence, steps and absurd levels.
TEST (SlopeDetector, BlockPushEqualsThePlainFormBitForBit)
{
    // At low rates the history is barely longer than the long lag: the runs are a sample or two.
    struct Case
    {
        double rate;
        int shortLag, longLag;
    };

    for (const auto& tc : {Case{rate8x, 19, 1920}, Case{352800.0, 18, 1764}, Case{1000.0, 1, 5}, Case{100.0, 1, 2}})
    {
        const double attack = 1.0 - std::exp (-1.0 / (tc.rate * 1.0e-4));
        const double release = 1.0 - std::exp (-1.0 / (tc.rate * 0.005));
        const int shortLag = tc.shortLag, longLag = tc.longLag;
        // The rate is divided by the lag first and then multiplied in. Together with the factor
        // 0.001 below, this order decides the last bits, so it cannot be rearranged freely.
        const double shortRate = tc.rate / shortLag, longRate = tc.rate / longLag;

        std::mt19937 rng (2024);
        std::uniform_real_distribution<double> unit (0.0, 1.0);
        std::vector<double> levels (30000);
        for (size_t i = 0; i < levels.size(); ++i)
        {
            const size_t segment = (i / 2500) % 6;
            const double noise = unit (rng);
            // In segments of 2500 samples, the first is silent, the third switches between 0.9 and
            // 0.1 every 350 samples, and the others are noise between about +12 and -68 dB.
            levels[i] = segment == 0 ? 0.0 : (segment == 2 ? (i % 700 < 350 ? 0.9 : 0.1) : std::pow (10.0, -4.0 * noise + 0.6));
        }
        levels[4000] = std::numeric_limits<double>::quiet_NaN();
        levels[9000] = std::numeric_limits<double>::infinity();
        levels[9001] = 1.0e300;
        levels[12000] = -0.5; // not a magnitude, but must not upset the state
        // A subnormal value, placed at the start of a silent segment.
        levels[15000] = 1.0e-320;

        std::vector<double> expectedWeighted (levels.size()), expectedLong (levels.size()), history;
        double follower = 0.0, s = 0.0, l = 0.0;
        for (size_t i = 0; i < levels.size(); ++i)
        {
            double x = levels[i];
            // NaN counts as silence, and infinity and 1e300 are cut to 1e15, so the follower stays
            // finite. Negative values pass through and only pull it down.
            if (std::isnan (x))
                x = 0.0;
            else if (x > 1.0e15)
                x = 1.0e15;
            follower += (x - follower) * (x > follower ? attack : release);
            // A follower at or below 1e-12, negative included, takes the floor and never reaches
            // the logarithm.
            const double levelDb = follower > 1.0e-12 ? std::max (k4748dsp::fastmath::gainToDb (follower), -140.0) : -140.0;
            history.push_back (levelDb);
            const auto past = [&] (int lag) { return i >= (size_t) lag ? history[i - (size_t) lag] : -140.0; };
            s = (levelDb - past (shortLag)) * shortRate;
            l = (levelDb - past (longLag)) * longRate;
            expectedWeighted[i] = std::clamp ((std::max (s, 0.0) * 0.5 + std::max (l, 0.0) * 0.3) * 0.001, 0.0, 6.0);
            expectedLong[i] = l;
        }

        auto d = makeDetector (tc.rate);
        // Weighted slopes are never negative, so a leftover -1.0 there shows a sample that was not
        // written.
        std::vector<double> weighted (levels.size(), -1.0), longSlopes (levels.size(), -1.0);
        // The sizes take turns, and the empty block must leave the state as it was.
        const int sizes[] = {4096, 1, 333, 0, 2048, 7};
        for (size_t at = 0, k = 0; at < levels.size(); ++k)
        {
            const int n = (int) std::min<size_t> ((size_t) sizes[k % 6], levels.size() - at);
            d.pushBlock (levels.data() + at, n, weighted.data() + at, longSlopes.data() + at);
            at += (size_t) n;
        }

        int wrong = 0;
        for (size_t i = 0; i < levels.size(); ++i)
            wrong += (std::bit_cast<std::uint64_t> (weighted[i]) == std::bit_cast<std::uint64_t> (expectedWeighted[i]) &&
                      std::bit_cast<std::uint64_t> (longSlopes[i]) == std::bit_cast<std::uint64_t> (expectedLong[i]))
                         ? 0
                         : 1;
        EXPECT_EQ (wrong, 0) << tc.rate;
        EXPECT_EQ (std::bit_cast<std::uint64_t> (d.shortSlopeDbPerSecond()), std::bit_cast<std::uint64_t> (s)) << tc.rate;
        EXPECT_EQ (std::bit_cast<std::uint64_t> (d.longSlopeDbPerSecond()), std::bit_cast<std::uint64_t> (l)) << tc.rate;

        // The run reached the cap and zero both ways.
        EXPECT_EQ (*std::max_element (expectedWeighted.begin(), expectedWeighted.end()), 6.0) << tc.rate;
        EXPECT_LT (*std::min_element (expectedLong.begin(), expectedLong.end()), 0.0) << tc.rate;
    }
}

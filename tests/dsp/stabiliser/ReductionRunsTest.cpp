/*
 * Checks the run functions of dsp/stabiliser/ReductionRuns.h against plain loops that work out one
 * value at a time. Fixed cases and seeded random data go through both, and the results must agree
 * exactly, mostly down to the bit pattern, so a reordered float operation can fail a test. Most
 * output buffers are longer than the run and prefilled with a marker value, which shows a write
 * past its end. The two functions that turn reductions into dB must also report whether a value
 * lay above the 0.001 threshold.
 */
#include "dsp/stabiliser/ReductionRuns.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace
{
// Comparing bits tells -0.0 from 0.0 and lets a NaN match an identical NaN, where == would do the
// opposite in both cases.
bool sameBits (double a, double b)
{
    return std::bit_cast<std::uint64_t> (a) == std::bit_cast<std::uint64_t> (b);
}
} // namespace

// The per-sample form: the reduction of each sample between two steps, then its -dB or 0.
TEST (ReductionRuns, OwnReductionEqualsThePerSampleFormBitForBit)
{
    struct Case
    {
        float previous, target;
        // The samples run from `from` up to but not including `to`; counter is the position in the
        // step at sample `from`, not at index 0.
        int length, counter, from, to;
    };

    const float huge = std::numeric_limits<float>::max();
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {0.0f, 3.7f, 384, 0, 0, 384},       // a rise from nothing, across the apply threshold
        {5.2f, 0.0f, 384, 17, 3, 370},      // a fall, starting part-way into the step
        {0.0f, 0.0f, 384, 0, 0, 384},       // silence: nothing applied
        {0.0005f, 0.0015f, 353, 1, 0, 353}, // around the threshold all along
        {1.0f, 1.0f, 8, 0, 5, 6},           // one sample
        {2.0f, 9.0f, 441, 440, 0, 1},       // the step's last sample
        {-huge, huge, 384, 0, 0, 384},      // the rise overflows
        {0.0f, inf, 384, 0, 0, 50},         // 0 x inf is NaN at the step's start
    };

    for (const auto& tc : cases)
    {
        // Slots before `from` and the four after the run hold 123.0 in both vectors, so comparing
        // whole buffers also catches writes outside the range.
        std::vector<double> db ((size_t) tc.to + 4, 123.0), expected ((size_t) tc.to + 4, 123.0);
        const float rise = tc.target - tc.previous, length = (float) tc.length;
        bool expectedAny = false;

        for (int i = tc.from; i < tc.to; ++i)
        {
            // In the second case sample 3 has count 17, giving 5.2 - 17/384 * 5.2, about 4.97.
            // Dividing before multiplying is part of the expected rounding.
            const float own = tc.previous + ((float) (tc.counter + i - tc.from) / length) * rise; // counter at from
            // A NaN fails the comparison and yields 0.0, while an infinite reduction yields minus
            // infinity.
            expected[(size_t) i] = own > 0.001f ? -(double) own : 0.0;
            expectedAny = expectedAny || own > 0.001f;
        }

        // Passing counter - from lets the count be found as offset + i. The offset may be
        // negative: the one-sample case passes -5, and sample 5 then has count 0.
        const bool any = k4748dsp::reductionruns::ownReductionRun (
            db.data(), tc.from, tc.to, tc.counter - tc.from, tc.previous, rise, length, 0.001f);
        EXPECT_EQ (any, expectedAny) << tc.previous << " -> " << tc.target;

        int wrong = 0;
        for (size_t i = 0; i < db.size(); ++i)
            wrong += sameBits (db[i], expected[i]) ? 0 : 1;
        EXPECT_EQ (wrong, 0) << tc.previous << " -> " << tc.target;
    }
}

TEST (ReductionRuns, LargestEqualsTheRunningMaximum)
{
    std::mt19937 rng (5);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);

    // The lengths lie on and around multiples of four and eight; with 0 the start value must come
    // back unchanged.
    for (const int n : {0, 1, 3, 4, 5, 8, 63, 384})
    {
        for (const float start : {0.0f, 0.5f, 40.0f})
        {
            // Reductions with ties, zeros and a few huge values, in every lane position.
            std::vector<float> x ((size_t) n);
            for (auto& v : x)
            {
                const float u = unit (rng);
                // A draw of 0.25 gives the tie value 7.25 and 0.5 gives 10. Ordinary values stay
                // below 20, so only 1e30 can beat a start of 40.
                v = u < 0.2f ? 0.0f : (u < 0.3f ? 7.25f : (u > 0.98f ? 1.0e30f : 20.0f * u));
            }

            float expected = start;
            for (const float v : x)
                expected = expected < v ? v : expected;

            EXPECT_EQ (k4748dsp::reductionruns::largestOf (x.data(), n, start), expected) << n << " / " << start;
        }
    }
}

// Ramps as the own reduction, the pooled chunk and the group gain use them, at every remainder length.
TEST (ReductionRuns, RampEqualsThePerSampleFormBitForBit)
{
    struct Case
    {
        float start, rise, divisor;
        int firstCount, n;
    };
    const float huge = std::numeric_limits<float>::max();
    // The second ramp counts from 17 to 383, one short of its divisor. The last has no samples and
    // must write nothing.
    const Case cases[] = {
        {0.0f, 3.7f, 384.0f, 0, 384}, {5.2f, -5.2f, 384.0f, 17, 367}, {1.25f, 0.0f, 441.0f, 3, 5}, {-2.0f, 9.0f, 4095.0f, 0, 4096},
        {0.3f, 0.1f, 7.0f, 6, 1},     {-huge, huge, 384.0f, 0, 9},    {0.0f, 1.0f, 3.0f, 0, 0},
    };

    for (const auto& tc : cases)
    {
        std::vector<float> out ((size_t) tc.n + 3, 77.0f);
        k4748dsp::reductionruns::rampRun (out.data(), tc.n, tc.start, tc.rise, tc.firstCount, tc.divisor);
        for (int k = 0; k < tc.n; ++k)
        {
            const float expected = tc.start + ((float) (tc.firstCount + k) / tc.divisor) * tc.rise;
            ASSERT_EQ (std::bit_cast<std::uint32_t> (out[(size_t) k]), std::bit_cast<std::uint32_t> (expected))
                << tc.start << " + " << tc.rise << " at " << k;
        }
        for (size_t k = (size_t) tc.n; k < out.size(); ++k)
            EXPECT_EQ (out[k], 77.0f) << "written past the run";
    }
}

TEST (ReductionRuns, ReductionsBecomeNegativeDecibelsAboveTheThresholdOnly)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // 0.001f sits exactly on the threshold and must give 0.0, as must NaN and the negative values;
    // -0.0f must come out as positive zero.
    const std::vector<float> e = {0.0f, 0.001f, 0.0010001f, 3.5f, -2.0f, inf, nan, 12.0f, 0.0005f, -0.0f, 1.0e30f};

    // Each prefix length moves the end of the run past another value. The flag stays false up to n
    // = 2, since index 2 holds the first value above the threshold.
    for (int n = 0; n <= (int) e.size(); ++n)
    {
        std::vector<double> db ((size_t) n + 2, 5.0);
        const bool any = k4748dsp::reductionruns::reductionsToDb (e.data(), db.data(), n, 0.001f);
        bool expectedAny = false;
        for (int k = 0; k < n; ++k)
        {
            const double expected = e[(size_t) k] > 0.001f ? -(double) e[(size_t) k] : 0.0;
            expectedAny = expectedAny || e[(size_t) k] > 0.001f;
            EXPECT_TRUE (sameBits (db[(size_t) k], expected)) << "n " << n << " at " << k << ": " << db[(size_t) k];
        }
        EXPECT_EQ (db[(size_t) n], 5.0);
        EXPECT_EQ (any, expectedAny) << n;
    }
}

TEST (ReductionRuns, EachGroupOfEightGivesItsRunningMaximum)
{
    std::mt19937 rng (11);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    for (const int n : {0, 1, 2, 7, 512})
    {
        std::vector<float> x ((size_t) (8 * n)), out ((size_t) n + 1, -1.0f);
        // Groups 0, 5, 10 and so on are all zero, so their maximum must be exactly 0.0.
        for (size_t k = 0; k < x.size(); ++k)
            x[k] = (k / 8) % 5 == 0 ? 0.0f : (unit (rng) < 0.2f ? 3.5f : 30.0f * unit (rng)); // all-zero groups, ties
        k4748dsp::reductionruns::largestOfEachEight (x.data(), out.data(), n);
        for (int i = 0; i < n; ++i)
        {
            float expected = 0.0f;
            for (int k = 0; k < 8; ++k)
                expected = expected < x[(size_t) (8 * i + k)] ? x[(size_t) (8 * i + k)] : expected;
            ASSERT_TRUE (std::bit_cast<std::uint32_t> (out[(size_t) i]) == std::bit_cast<std::uint32_t> (expected)) << i;
        }
        EXPECT_EQ (out[(size_t) n], -1.0f);
    }
}

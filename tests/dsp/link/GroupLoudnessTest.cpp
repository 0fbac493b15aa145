/*
 * Checks gated loudness measurement, first for a single accumulator and then for a pool that adds
 * up the powers of linked members. Powers of 100 ms blocks go in, and integrated loudness and
 * loudness range come out. In the group tests the members publish their blocks on a shared bus,
 * and the pool reads them later, as decided chunks of 512 samples arrive. A second accumulator is
 * fed the same block numbers that the pool has just taken, so both readings cover the same stretch
 * of time.
 */
#include "dsp/link/GroupLoudnessPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
// Converts power to LUFS, with a floor of -140 that also keeps the logarithm away from 0. A power
// of 0.01 reads -20.691.
double lufs (double power)
{
    return power > 1.0e-20 ? 10.0 * std::log10 (power) - (double)0.691f : -140.0;
}

// The gated measures written out plainly: every value kept, sorted for the percentiles.
struct PlainReference
{
    // momentary keeps only windows that passed the -70 LUFS gate on entry, while shortTerm keeps
    // every window and is gated later in range().
    std::vector<double> blocks, momentary, shortTerm;

    void push (double x)
    {
        blocks.push_back (x);
        const auto n = blocks.size();
        // Four blocks make a 400 ms window that moves on by one block, so neighbouring windows
        // share three blocks.
        if (n >= 4)
        {
            const double m = (blocks[n - 1] + blocks[n - 2] + blocks[n - 3] + blocks[n - 4]) / 4.0;
            if (lufs (m) > -70.0)
                momentary.push_back (m);
        }
        // A 3 s window is taken once a second: the first after block 30, then after 40, 50 and so
        // on.
        if (n % 10 == 0 && n >= 30)
        {
            double sum = 0.0;
            for (size_t k = n - 30; k < n; ++k)
                sum += blocks[k];
            shortTerm.push_back (sum / 30.0);
        }
    }

    double integrated() const
    {
        if (momentary.empty())
            return -140.0;
        double sum = 0.0;
        for (double m : momentary)
            sum += m;
        // The relative gate lies 10 LU below the mean power, not below the mean of the decibel
        // values. The loudest window cannot lie below that mean, so at least one passes.
        const double gate = lufs (sum / (double)momentary.size()) - 10.0;
        double gated = 0.0;
        int count = 0;
        for (double m : momentary)
            if (lufs (m) >= gate)
                gated += m, ++count;
        return count > 0 ? lufs (gated / count) : -140.0;
    }

    double range() const
    {
        std::vector<double> passed;
        double powerSum = 0.0;
        for (double p : shortTerm)
            if (lufs (p) > -70.0)
                passed.push_back (p), powerSum += p;
        if (passed.size() < 2)
            return 0.0;
        // The second gate is 20 LU below the mean of the windows that passed the first one, so
        // silence does not pull it down.
        const double gate = lufs (powerSum / (double)passed.size()) - 20.0;
        std::vector<double> v;
        for (double p : passed)
            if (lufs (p) >= gate)
                v.push_back (lufs (p));
        if (v.size() < 2)
            return 0.0;
        std::sort (v.begin(), v.end());
        auto percentile = [&v] (double q)
        {
            // Interpolates between neighbours: with 11 values the 95 % point is at position 9.5,
            // half way between the last two. Limiting hi keeps the index inside the vector when q
            // reaches the last value.
            const double pos = q * (double)(v.size() - 1);
            const auto lo = (size_t)std::floor (pos);
            const auto hi = std::min (lo + 1, v.size() - 1);
            return v[lo] + (v[hi] - v[lo]) * (pos - (double)lo);
        };
        return std::max (0.0, percentile (0.95) - percentile (0.10));
    }
};

double programmePower (int k)
{
    // A programme that moves through 30 dB in slow waves, with quiet gaps below the gate.
    const double db = -30.0 + 15.0 * std::sin (0.013 * k) + 6.0 * std::sin (0.071 * k);
    // Five of every 97 blocks are a gap at about -90.7 LUFS. Elsewhere the level stays within 21
    // dB of -30 dB.
    return (k % 97) < 5 ? 1.0e-9 : std::pow (10.0, db / 10.0);
}
} // namespace

TEST (LoudnessAccumulator, ConstantPowerReadsItsOwnLoudnessWithNoRange)
{
    k4748dsp::LoudnessAccumulator acc;
    acc.prepare();
    EXPECT_EQ (acc.integrated(), -140.0f);
    for (int k = 0; k < 3; ++k)
        acc.push (0.01);
    EXPECT_EQ (acc.integrated(), -140.0f) << "fewer than four blocks make no gating block";
    for (int k = 0; k < 200; ++k)
        acc.push (0.01);
    EXPECT_NEAR (acc.integrated(), lufs (0.01), 1.0e-4);
    // The tolerance leaves room for one bin of 0.01 LU.
    EXPECT_NEAR (acc.range(), 0.0f, 0.011f);

    acc.reset();
    EXPECT_EQ (acc.integrated(), -140.0f);
    EXPECT_EQ (acc.range(), 0.0f);
}

TEST (LoudnessAccumulator, MatchesAPlainSortedComputationOfAMovingProgramme)
{
    k4748dsp::LoudnessAccumulator acc;
    acc.prepare();
    PlainReference ref;
    for (int k = 0; k < 3000; ++k)
    {
        const double p = programmePower (k);
        acc.push (p);
        ref.push (p);
        if (k % 500 == 499)
        {
            EXPECT_NEAR (acc.integrated(), ref.integrated(), 1.0e-3) << k;
            // The range is counted in 0.01 LU bins.
            EXPECT_NEAR (acc.range(), ref.range(), 0.02) << k;
        }
    }
    EXPECT_GT (ref.range(), 10.0) << "the programme must have a range worth comparing";
}

TEST (LoudnessAccumulator, KeepsFollowingPastAnHour)
{
    // Seventy minutes, the last ten of them 10 dB louder: the group loudness and its range follow
    // the whole programme.
    k4748dsp::LoudnessAccumulator acc;
    acc.prepare();
    PlainReference ref;
    constexpr int hour = 36000;
    float atOneHour = 0.0f;
    for (int k = 0; k < hour + 6000; ++k)
    {
        // Ten times the power is 10 dB. With an otherwise even programme the mean would grow to
        // (60 + 10 x 10) / 70 = 2.29 times, about 3.6 dB, whereas a measure that stopped at the
        // hour would not move at all.
        const double p = programmePower (k) * (k >= hour ? 10.0 : 1.0);
        acc.push (p);
        ref.push (p);
        if (k + 1 == hour)
            atOneHour = acc.integrated();
    }
    EXPECT_NEAR (acc.integrated(), ref.integrated(), 0.02);
    EXPECT_NEAR (acc.range(), ref.range(), 0.02);
    EXPECT_GT (acc.integrated() - atOneHour, 1.0f);
}

TEST (LoudnessAccumulator, SilenceNeverPassesTheGate)
{
    k4748dsp::LoudnessAccumulator acc;
    acc.prepare();
    // Each window of four averages 5.0e-10, about -93.7 LUFS, so none reaches the -70 LUFS gate.
    // The zeros also try the logarithm at its edge.
    for (int k = 0; k < 100; ++k)
        acc.push (k % 2 == 0 ? 0.0 : 1.0e-9); // about -90 LUFS
    EXPECT_EQ (acc.integrated(), -140.0f);
    EXPECT_EQ (acc.range(), 0.0f);
}

//==============================================================================
namespace
{
struct GroupFixture : ::testing::Test
{
    static constexpr double fs = 48000.0;
    static constexpr int block100 = 4800;
    std::unique_ptr<k4748dsp::InstanceLinkBus> bus = std::make_unique<k4748dsp::InstanceLinkBus>();
    int a = -1, b = -1;

    void SetUp() override
    {
        a = bus->claimSlot();
        b = bus->claimSlot();
        // A member counts only when it is linked and runs at the rate given to the pool. Both are
        // set here, and a later test takes away one at a time.
        for (int s : {a, b})
        {
            bus->slot (s).linkOn.store (1);
            bus->slot (s).sampleRate.store (fs);
        }
    }

    // Publishes 100 ms blocks for both members and pools the decided 512-blocks as they come.
    void run (k4748dsp::GroupLoudnessPool& pool, k4748dsp::LoudnessAccumulator& own, double gainB, int seconds)
    {
        // Block length, chunk length and link delay in samples; the delay is nine chunks.
        k4748dsp::GroupLoudnessPool::Timing timing{block100, 512, 4608};
        k4748dsp::LinkGroupSummary summary;
        std::int64_t published = 0;
        for (std::int64_t decided = 0; decided * 512 < (std::int64_t)seconds * 48000; ++decided)
        {
            // Members publish well ahead of the decided block.
            for (; published * block100 < (decided + 40) * 512; ++published)
            {
                // The lead of 40 chunks is 20480 samples, so five blocks are on the bus before the
                // first call to the pool.
                const double p = programmePower ((int)published);
                bus->writeLoudness (a, published, (float)p);
                bus->writeLoudness (b, published, (float)(p * gainB));
            }
            const auto before = pool.nextBlock();
            pool.pool (*bus, fs, summary, decided, timing);
            // nextBlock() is negative until the pool has chosen where to start, and the first
            // block taken is then the one before the new value. As long as it stays negative the
            // loop below does nothing. own hears member a alone, without gainB.
            const auto first = before < 0 ? pool.nextBlock() - 1 : before;
            for (auto k = std::max<std::int64_t> (first, 0); k < pool.nextBlock(); ++k)
                own.push ((float)programmePower ((int)k));
        }
    }
};
} // namespace

TEST_F (GroupFixture, EqualProgrammesAddThreeDecibels)
{
    k4748dsp::GroupLoudnessPool pool;
    pool.prepare();
    k4748dsp::LoudnessAccumulator own;
    own.prepare();
    run (pool, own, 1.0, 60);
    ASSERT_GT (own.integrated(), -70.0f);
    // Equal powers add up to twice the power, which is 3.01 dB. The same offset applies to every
    // block, so the range does not change.
    EXPECT_NEAR (pool.integrated() - own.integrated(), 10.0 * std::log10 (2.0), 0.05);
    EXPECT_NEAR (pool.range(), own.range(), 0.05);
}

TEST_F (GroupFixture, OtherRatesAndUnlinkedMembersAddNothing)
{
    // b still publishes at full level, so a pool that ignored the rate would read 3 dB too much.
    bus->slot (b).sampleRate.store (44100.0);
    k4748dsp::GroupLoudnessPool pool;
    pool.prepare();
    k4748dsp::LoudnessAccumulator own;
    own.prepare();
    run (pool, own, 1.0, 20);
    EXPECT_NEAR (pool.integrated(), own.integrated(), 1.0e-3);

    // The rate is set back first, so that only the link switch keeps b out of the sum.
    bus->slot (b).sampleRate.store (fs);
    bus->slot (b).linkOn.store (0);
    // Both measures start over together, because run counts its blocks from 0 again.
    pool.reset();
    own.reset();
    run (pool, own, 1.0, 20);
    EXPECT_NEAR (pool.integrated(), own.integrated(), 1.0e-3);
}

TEST_F (GroupFixture, AGroupMeterResetStartsOverAndTakesTheLoudestMember)
{
    k4748dsp::GroupLoudnessPool pool;
    pool.prepare();
    k4748dsp::LoudnessAccumulator own;
    own.prepare();
    run (pool, own, 1.0, 10);
    ASSERT_GT (pool.integrated(), -70.0f);

    k4748dsp::LinkGroupSummary s;
    s.maxGroupLevel = -3.5f;
    EXPECT_FALSE (pool.pool (*bus, fs, s, 2000, {block100, 512, 4608}));
    s.maxGroupLevel = -9.0f;
    EXPECT_FALSE (pool.pool (*bus, fs, s, 2001, {block100, 512, 4608}));
    // The maximum is held, so the later and lower -9.0 does not replace it.
    EXPECT_EQ (pool.maxLevel(), -3.5f);

    // The reset drops the held -3.5 and then takes the level of the same summary, which is why
    // -9.0 is expected and not an empty value.
    s.anyMeterReset = true;
    EXPECT_TRUE (pool.pool (*bus, fs, s, 2002, {block100, 512, 4608}));
    EXPECT_EQ (pool.maxLevel(), -9.0f);
    EXPECT_EQ (pool.range(), 0.0f);
}

TEST_F (GroupFixture, AtMostThirtyTwoBlocksPerCall)
{
    k4748dsp::GroupLoudnessPool pool;
    pool.prepare();
    k4748dsp::LinkGroupSummary s;
    k4748dsp::GroupLoudnessPool::Timing timing{block100, 512, 0};
    pool.pool (*bus, fs, s, 100, timing);
    const auto start = pool.nextBlock();
    // 1000 chunks are 512000 samples, more than 106 blocks. The limit bounds the work of one call,
    // and the remaining blocks stay due. Nothing was published here, so the pool also moves on
    // over blocks without data.
    pool.pool (*bus, fs, s, 100 + 1000, timing); // a long way on: many blocks are due
    EXPECT_EQ (pool.nextBlock() - start, k4748dsp::GroupLoudnessPool::maxBlocksPerCall);
}

TEST_F (GroupFixture, AResetTakesOnlyWholeBlocksAfterIt)
{
    // Both members fall from -10 to -40 LUFS at the reset, which lands 40 % into a 100 ms block.
    // Decided block a is pooled in the chunk at 512 (a + 9), as with a link delay of 4608 samples.
    constexpr int h = 9;
    const auto chunkAt = [] (std::int64_t decided) { return 512 * (decided + h); };
    constexpr std::int64_t resetBlock = 200;
    const std::int64_t resetAt = chunkAt (resetBlock) + 512; // 107520 = 22.4 blocks of 100 ms
    ASSERT_NE (resetAt % block100, 0);
    const double loud = std::pow (10.0, (-10.0 + 0.691) / 10.0);
    const double quiet = std::pow (10.0, (-40.0 + 0.691) / 10.0);
    // Power of the whole group in block k. Each of the two members publishes half of it, so the
    // pooled sum comes back to this value.
    const auto powerOf = [&] (std::int64_t k)
    {
        const std::int64_t start = k * block100;
        // Block 22 starts at sample 105600, so 1920 of its 4800 samples are loud, a share of 0.4.
        // That alone reads about -14 LUFS, so the block must stay out of the new measure.
        const double loudShare = (double)std::clamp<std::int64_t> (resetAt - start, 0, block100) / block100;
        return loud * loudShare + quiet * (1.0 - loudShare);
    };
    // Rounds up to the next block start: (107520 + 4799) / 4800 gives 23.
    const std::int64_t firstWhole = (resetAt + block100 - 1) / block100;

    for (const bool requestedByTheGroup : {true, false})
    {
        SCOPED_TRACE (requestedByTheGroup ? "a group meter reset" : "a reset between two chunks");
        k4748dsp::GroupLoudnessPool pool;
        pool.prepare();
        k4748dsp::LoudnessAccumulator fresh;
        fresh.prepare();
        std::int64_t published = 0;

        int compared = 0;
        for (std::int64_t decided = 0; decided <= 700; ++decided)
        {
            // Each member publishes the blocks its chunk finished; the pool reads them later.
            for (; (published + 1) * block100 <= chunkAt (decided) + 512; ++published)
                for (int s : {a, b})
                    bus->writeLoudness (s, published, (float)(powerOf (published) / 2.0));
            k4748dsp::LinkGroupSummary summary;
            // The last two values are the start and length of the chunk in hand, which place the
            // reset on the sample timeline.
            k4748dsp::GroupLoudnessPool::Timing timing{block100, 512, 4608, chunkAt (decided), 512};
            if (! requestedByTheGroup && decided == resetBlock + 1)
                pool.reset(); // as after the previous chunk: the reset lands at this chunk's start
            // This reset lands at the end of chunk 200 and the other at the start of chunk 201.
            // Both are sample 107520, so one set of expected values serves both runs.
            summary.anyMeterReset = requestedByTheGroup && decided == resetBlock;
            const auto before = pool.nextBlock();
            EXPECT_EQ (pool.pool (*bus, fs, summary, decided, timing), summary.anyMeterReset);
            if (decided < resetBlock)
                continue;
            // The fresh group measure hears the blocks the pool took, from the first whole one on.
            for (auto k = std::max (before, firstWhole); k < pool.nextBlock(); ++k)
                fresh.push (powerOf (k));
            // From here on blocks 23 to 26 are in, the four that the first gating window needs.
            if (pool.nextBlock() > firstWhole + 3)
            {
                ++compared;
                EXPECT_NEAR (pool.integrated(), fresh.integrated(), 0.01) << decided;
            }
        }
        EXPECT_GE (pool.nextBlock(), firstWhole + 50) << "five seconds after the reset were pooled";
        EXPECT_GT (compared, 100);
        // A single window that included block 22 would read about -20 LUFS and pull the result
        // away from -40.
        EXPECT_NEAR (pool.integrated(), -40.0f, 0.01f);
    }
}

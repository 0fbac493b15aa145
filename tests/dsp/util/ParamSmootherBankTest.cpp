/*
 * Drives a ParamSmootherBank through atomic parameter values, as a processor would, and compares
 * its per-sample output with step and ramp formulas written out again here. A test sets a value in
 * the mirrors, calls updateTargets to have the bank pick it up, then calls advance in pieces until
 * the slot rests. prepare takes the current mirror values as the resting state, which is how tests
 * choose where a move starts. Two ways of moving are covered: the normal glide and the short
 * linear ramp after requestJump.
 */
#include "dsp/util/ParamSmootherBank.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// The processor's ranges (start, end, step, skew).
struct Mirrors
{
    // Listed by slot number, since the fixture binds v[i] to slot i; a change in the slot order
    // needs the same change here.
    std::atomic<float> v[k4748dsp::ParamSmootherBank::numSlots] { { 0.0f }, { 0.0f }, { 50.0f }, { 50.0f }, { 50.0f }, { 50.0f }, { -1.0f }, { 0.0f }, { 0.0f } };
};

// Drive is the one range with a skew other than 1, so its normalised position is not proportional
// to its value: 9 of 18 lies at 0.5^0.465, about 0.72. Slots without a case share 0 to 100.
juce::NormalisableRange<float> rangeFor (int slot)
{
    switch (slot)
    {
        case k4748dsp::ParamSmootherBank::gain: return { -12.0f, 12.0f, 0.1f, 1.0f };
        case k4748dsp::ParamSmootherBank::k47Trim: return { -12.0f, 6.0f, 0.1f, 1.0f };
        case k4748dsp::ParamSmootherBank::ceiling: return { -24.0f, 0.0f, 0.1f, 1.0f };
        case k4748dsp::ParamSmootherBank::drive: return { 0.0f, 18.0f, 0.1f, 0.465f };
        case k4748dsp::ParamSmootherBank::k48Trim: return { 0.0f, 30.0f, 0.1f, 1.0f };
        default: return { 0.0f, 100.0f, 0.1f, 1.0f };
    }
}

struct Fixture
{
    Mirrors mirrors;
    k4748dsp::ParamSmootherBank bank;

    explicit Fixture (double rate)
    {
        // The bank keeps these pointers and reads later writes through them, so mirrors is
        // declared before bank and outlives it. All slots are bound before prepare reads their
        // starting values.
        for (int i = 0; i < k4748dsp::ParamSmootherBank::numSlots; ++i)
            bank.bind (i, &mirrors.v[i], rangeFor (i));
        bank.prepare (rate);
    }

    // Runs until settled; returns the samples taken.
    int runToRest (int limit = 1 << 20)
    {
        int samples = 0;
        while (bank.anyMoving() && samples < limit)
        {
            bank.advance (32);
            samples += 32;
        }
        return samples;
    }
};
} // namespace

TEST (ParamSmootherBank, AFullRangeMoveFollowsTheStepRuleAndLandsOnTarget)
{
    constexpr double fs = 48000.0;
    Fixture f (fs);
    // The constructor prepared the bank with this slot at 50. Setting 0 and preparing again makes
    // it rest at the start of its range, so the write of 100 asks for a full-range move.
    f.mirrors.v[k4748dsp::ParamSmootherBank::composure] = 0.0f;
    f.bank.prepare (fs);
    f.mirrors.v[k4748dsp::ParamSmootherBank::composure] = 100.0f;
    f.bank.updateTargets();

    // Independent stepping in the normalised domain.
    double current = 0.0;
    int fastSteps = 0;
    int samples = 0;
    // The step is the distance left divided by 240 samples (5 ms), held between 1/48000 and 1/3840
    // of the range. It runs at full pace down to a distance of 240/3840 = 1/16 and at the slowest
    // pace below 0.005. The last step assigns exactly 1.0, so the loop can end on an exact
    // comparison.
    while (current != 1.0)
    {
        const double d = 1.0 - current;
        const double step = std::clamp (d / (0.005 * fs), 1.0 / fs, 1.0 / (0.08 * fs));
        if (step == 1.0 / (0.08 * fs))
            ++fastSteps;
        current = step >= d ? 1.0 : current + step;
        ++samples;
    }
    // The fastest pace holds until 1/16 (6.25%) of the range is left.
    EXPECT_NEAR (1.0 - fastSteps / (0.08 * fs), 0.0625, 1.0 / (0.08 * fs));

    int done = 0;
    while (f.bank.slotMoves (k4748dsp::ParamSmootherBank::composure))
    {
        f.bank.advance (1);
        ++done;
        // About 3600 fast steps of 1/3840 bring the value near 93.75, just before the slowing
        // begins.
        if (done == fastSteps)
        {
            EXPECT_NEAR (f.bank.currentValue (k4748dsp::ParamSmootherBank::composure), 100.0f * (float) (fastSteps / (0.08 * fs)), 1e-3f);
        }
    }
    EXPECT_EQ (done, samples);
    EXPECT_EQ (f.bank.currentValue (k4748dsp::ParamSmootherBank::composure), 100.0f);
}

TEST (ParamSmootherBank, JumpRampLengthFollowsTheRate)
{
    // The ramp lasts 5 ms in whole samples: 44100 Hz gives 220 from 220.5, and 100 Hz, where 5 ms
    // is half a sample, still gives one.
    for (auto [rate, length] : { std::pair { 48000.0, 240 }, std::pair { 44100.0, 220 }, std::pair { 100.0, 1 } })
    {
        Fixture f (rate);
        EXPECT_EQ (f.bank.getJumpRampLength(), length) << rate;
    }
}

TEST (ParamSmootherBank, AJumpRampsChangedSlotsLinearlyAndLeavesOthersAlone)
{
    Fixture f (48000.0);
    f.mirrors.v[k4748dsp::ParamSmootherBank::gain] = 6.0f;
    // Requested before updateTargets, so the change of target found there is made as a ramp and
    // not as a glide.
    f.bank.requestJump();
    f.bank.updateTargets();
    EXPECT_FALSE (f.bank.slotMoves (k4748dsp::ParamSmootherBank::k47Trim));
    EXPECT_FALSE (f.bank.slotMoves (k4748dsp::ParamSmootherBank::composure));

    // The ramp is linear in gain, not in decibels: from 1 to about 1.995, sample 120 is near
    // 1.498, where 3 dB would be 1.413.
    const double to = std::pow (10.0f, 6.0f * 0.05f);
    int samples = 0;
    while (f.bank.slotMoves (k4748dsp::ParamSmootherBank::gain))
    {
        f.bank.advance (32);
        const auto& s = f.bank.getSlot (k4748dsp::ParamSmootherBank::gain);
        // The eighth piece starts at sample 224, so just its first 16 values belong to the ramp.
        for (int i = 0; i < 32 && samples + i < 240; ++i)
        {
            const int k = samples + i + 1;
            const double expected = k >= 240 ? to : 1.0 + (to - 1.0) * k / 240.0;
            ASSERT_NEAR (s.values[(size_t) i], expected, 1e-6) << k;
        }
        samples += 32;
    }
    EXPECT_EQ (samples, 256); // 240 samples, run in pieces of 32
    EXPECT_EQ (f.bank.getSlot (k4748dsp::ParamSmootherBank::gain).output, to);
}

TEST (ParamSmootherBank, LinkedDriveAndTrimKeepTheirRatioAtEverySample)
{
    Fixture f (48000.0);
    f.mirrors.v[k4748dsp::ParamSmootherBank::drive] = 12.0f;
    f.mirrors.v[k4748dsp::ParamSmootherBank::k48Trim] = 6.0f;
    f.bank.updateTargets();
    EXPECT_EQ (f.bank.getLinkedLead(), k4748dsp::ParamSmootherBank::drive);

    int samples = 0;
    bool driveArrived = false, trimArrived = false;
    while (f.bank.anyMoving())
    {
        f.bank.advance (32);
        const auto& d = f.bank.getSlot (k4748dsp::ParamSmootherBank::drive);
        const auto& t = f.bank.getSlot (k4748dsp::ParamSmootherBank::k48Trim);
        // Read after advance: the flag must still be set for the piece in which a slot lands,
        // because its values are read sample by sample.
        ASSERT_TRUE (d.moving && t.moving);
        for (int i = 0; i < 32; ++i)
        {
            const double driveDb = 20 * std::log10 (d.values[(size_t) i]);
            // The trim's output is an attenuation, hence the minus sign. Its 6 dB against Drive's
            // 12 dB means that 8 dB of drive must meet 4 dB of trim, and both must arrive on the
            // same sample.
            const double trimDb = -20 * std::log10 (t.values[(size_t) i]);
            ASSERT_NEAR (trimDb, driveDb * 6.0 / 12.0, 2e-5) << samples + i;
            const bool dAt = std::abs (driveDb - 12.0) < 1e-9, tAt = std::abs (trimDb - 6.0) < 1e-5;
            EXPECT_EQ (dAt, tAt) << samples + i;
            driveArrived |= dAt;
            trimArrived |= tAt;
        }
        samples += 32;
        ASSERT_LT (samples, 48000);
    }
    EXPECT_TRUE (driveArrived && trimArrived);
    EXPECT_EQ (f.bank.currentValue (k4748dsp::ParamSmootherBank::k48Trim), 6.0f);
}

TEST (ParamSmootherBank, OutputConversionsHandleTheirLimits)
{
    // Exact silence is expected at -100 dB of gain and at 100 dB of trim, where the plain formula
    // would give 0.00001. Drive is held to 0 to 18 dB before conversion, and Grip passes through
    // as it is.
    EXPECT_EQ (k4748dsp::ParamSmootherBank::outputFor (k4748dsp::ParamSmootherBank::gain, -100.0), 0.0);
    EXPECT_EQ (k4748dsp::ParamSmootherBank::outputFor (k4748dsp::ParamSmootherBank::drive, -3.0), 1.0);
    EXPECT_DOUBLE_EQ (k4748dsp::ParamSmootherBank::outputFor (k4748dsp::ParamSmootherBank::drive, 30.0), std::pow (10.0, 18.0 / 20.0));
    EXPECT_EQ (k4748dsp::ParamSmootherBank::outputFor (k4748dsp::ParamSmootherBank::k48Trim, 100.0), 0.0);
    EXPECT_FLOAT_EQ ((float) k4748dsp::ParamSmootherBank::outputFor (k4748dsp::ParamSmootherBank::k48Trim, 6.0), std::pow (10.0f, -0.3f));
    EXPECT_EQ (k4748dsp::ParamSmootherBank::outputFor (k4748dsp::ParamSmootherBank::grip, 37.5), 37.5);
}

TEST (ParamSmootherBank, UpdatingAndAdvancingNeverAllocate)
{
    Fixture f (48000.0);
    // Created after the fixture, so binding and preparing are not counted. The loop then mixes
    // jumps into unfinished glides.
    testsupport::ScopedAllocationCounter counter;
    for (int b = 0; b < 20; ++b)
    {
        f.mirrors.v[b % k4748dsp::ParamSmootherBank::numSlots] = (float) (b % 7);
        if (b % 5 == 0)
            f.bank.requestJump();
        f.bank.updateTargets();
        f.bank.advance (32);
    }
    EXPECT_EQ (counter.count(), 0u);
}

// Drive and Gain gliding alone, in pieces that cut the glide and its landing at odd places: every
// sample's gain is the step rule's position through the range, then that value's gain.
TEST (ParamSmootherBank, AGlidingGainGivesEachSamplesGainOfTheStepRule)
{
    using Bank = k4748dsp::ParamSmootherBank;
    constexpr double fs = 48000.0;
    struct Case
    {
        int slot;
        float from, to;
    };
    // The third move covers about 0.0014 of the normalised range, below the 0.005 where the
    // slowest pace takes over, so it crawls all the way and lands after roughly 68 samples.
    const Case cases[] = {{Bank::drive, 18.0f, 15.0f}, {Bank::drive, 0.0f, 18.0f}, {Bank::drive, 15.0f, 15.05f}, {Bank::gain, -12.0f, 12.0f}};
    const int pieces[] = {32, 7, 1, 32, 25, 32, 3};

    for (const auto& tc : cases)
    {
        Fixture f (fs);
        f.mirrors.v[tc.slot] = tc.from;
        f.bank.prepare (fs);
        f.mirrors.v[tc.slot] = tc.to;
        f.bank.updateTargets();

        const auto range = rangeFor (tc.slot);
        const double target = (double) range.convertTo0to1 (tc.to);
        double current = (double) range.convertTo0to1 (tc.from);
        // Drive is converted in double and Gain in float. The results are compared exactly, so the
        // precision used here matters.
        const auto gainOf = [&] (double v)
        {
            if (tc.slot == Bank::drive)
                return std::pow (10.0, std::clamp (v, 0.0, 18.0) / 20.0);
            return (double) std::pow (10.0f, (float) v * 0.05f);
        };

        int samples = 0;
        for (int p = 0; f.bank.slotMoves (tc.slot); ++p)
        {
            const int n = pieces[p % 7];
            f.bank.advance (n);
            for (int k = 0; k < n; ++k, ++samples)
            {
                // Once landed, the value is the target itself, not the target sent through the
                // normalised range and back, which could round differently.
                double v = tc.to;
                if (current != target)
                {
                    const double d = target - current;
                    // Written as a multiplication by the reciprocal, since a division could differ
                    // in the last bit and fail the exact comparison.
                    const double size = std::clamp (std::abs (d) * (1.0 / (0.005 * fs)), 1.0 / (1.0 * fs), 1.0 / (0.08 * fs));
                    current = size >= std::abs (d) ? target : current + (d > 0.0 ? size : -size);
                    if (current != target)
                        v = range.convertFrom0to1 ((float) std::clamp (current, 0.0, 1.0));
                }
                const double expected = gainOf (v);
                ASSERT_EQ (f.bank.getSlot (tc.slot).values[(size_t) k], expected)
                    << tc.from << " -> " << tc.to << ", sample " << samples;
            }
            ASSERT_LT (samples, 48000) << "never landed";
        }
        EXPECT_EQ (current, target) << tc.from << " -> " << tc.to;
        EXPECT_EQ (f.bank.getSlot (tc.slot).output, gainOf (tc.to));
    }
}

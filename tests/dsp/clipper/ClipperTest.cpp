/*
 * Checks the clipper against formulas and constants written out a second time here, so a change in
 * either copy shows up as a mismatch. Apart from the curve test, each test starts from a clipper
 * prepared at 384 kHz with its drive settled at 0 dB, feeds it held levels, sines, noise or single
 * samples, and compares the output, the statistics or the state of a channel. That state carries
 * over from one process call to the next. Tests that need a settled start therefore build a new
 * clipper or first hold a level long enough for the transient and the spring to come to rest.
 */
#include "dsp/clipper/Clipper.h"

#include "dsp/DspTestSupport.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <random>

namespace
{
// holdDc turns seconds into samples with this constant, so a clipper prepared at another rate
// would be held for a different time than asked.
constexpr double rate8x = 384000.0;

// The flavours as the engine defines them, written out again for reference.
struct FlavourReference
{
    // Used as an index into the curve array, while flavours[1] and flavours[2] are picked by
    // position further down, so the table must stay in the order of the flavour numbers.
    int flavour;
    const char* name;
    // Sets the stiffness of the spring, (2 pi / period) squared: 0.160 s gives about 1542 and
    // 0.065 s about 9344.
    double periodSeconds;
    // Pull of the level on the spring, which matters only against the stiffness. VINTAGE rests at
    // 40 / (40 + 1542), about 2.5 % of the decibels above full scale, MODERN at about 0.6 %.
    double levelWeight;
    // Scales the transient term and also sets its release of ((1 - weight) x 8 + 2) ms: 0.3 gives
    // 7.6 ms, 0.75 gives 4 ms.
    double transientWeight;
    // Final clamp in linear amplitude. It lies below the 1.0 that the curves tend to, so a loud
    // enough input ends exactly on it.
    double ceiling;
    double kneePositive;
    double kneeNegative;
};

const FlavourReference flavours[] = {
    {k4748dsp::Clipper::vintage, "VINTAGE", 0.160, 40.0, 0.3, 0.96605, 0.89125, 0.8414},
    {k4748dsp::Clipper::modern, "MODERN", 0.065, 60.0, 0.75, 0.97724, 0.95499, 0.95499},
    {k4748dsp::Clipper::sharp, "SHARP", 0.100, 50.0, 0.55, 0.97724, 0.94406, 0.94406},
};

// Returns the input up to the knee and bends the rest towards 1.0. MODERN at 1.0 has d = 1, so y =
// 0.95499 + 0.04501 x 0.7616 = 0.98927, which the ceiling later cuts to 0.97724.
double referenceCurve (const FlavourReference& f, double x)
{
    const double a = std::abs (x);
    const double knee = x >= 0.0 ? f.kneePositive : f.kneeNegative;

    if (a <= knee)
        return x;

    const double width = 1.0 - knee;
    // The same width divides here and multiplies the tanh below, which makes the slope at the knee
    // exactly 1; a different divisor would put a corner there.
    const double d = (a - knee) / width;
    double y = knee + width * std::tanh (d);

    // The extra term begins with the third power of d, so it changes neither value nor slope at
    // the knee, and the exponential makes it vanish far above it.
    if (f.flavour == k4748dsp::Clipper::sharp)
        y = knee + width * (std::tanh (d) - std::exp (-d * d) * 0.5 * d * d * d);

    return std::clamp (x >= 0.0 ? y : -y, -1.0, 1.0);
}

/** Held DC after drive: the envelope sits at the level, the transient has died away and the
    spring rests where level weight x (E - position) balances spring x position. */
double referenceStaticOutput (const FlavourReference& f, double x)
{
    const double a = std::abs (x);

    // Below the engage level there is no reduction. From there up to 1.0 e is 0, so the result is
    // still the plain curve, and only inputs above full scale are turned down.
    if (a < 0.70795)
        return std::clamp (referenceCurve (f, x), -f.ceiling, f.ceiling);

    const double omega = 2.0 * std::numbers::pi / f.periodSeconds;
    const double e = std::max (0.0, 20.0 * std::log10 (a));
    // Solves weight x (e - p) = omega squared x p for p. VINTAGE held at 8.0 has e = 18.06 dB and
    // p of about 0.46 dB, so the curve sees about 7.59.
    const double position = f.levelWeight * e / (f.levelWeight + omega * omega);
    return std::clamp (referenceCurve (f, x * std::pow (10.0, -position / 20.0)), -f.ceiling, f.ceiling);
}

// The snap puts the drive at its target at once. A test that sets another drive afterwards without
// a snap runs through the 20 ms ramp.
k4748dsp::Clipper makeClipper (int flavour, std::vector<int> channels = {0}, double rate = rate8x)
{
    k4748dsp::Clipper c;
    c.prepare (rate, channels);
    c.setDriveAndFlavor (0.0f, flavour);
    c.snapDrive();
    return c;
}

double holdDc (k4748dsp::Clipper& c, double value, double seconds)
{
    const int block = 4096;
    auto b = dsptest::constant (1, block, value);
    const int blocks = static_cast<int> (seconds * rate8x / block) + 1;

    for (int k = 0; k < blocks; ++k)
    {
        // process works in place, so after the first round the buffer holds output and has to be
        // filled with the level again.
        for (int i = 0; i < block; ++i)
            b.setSample (0, i, value);

        c.process (b, block, nullptr);
    }

    return b.getSample (0, block - 1);
}

// Runs exactly the given samples in one call, with no rounding to blocks, so the state can be
// checked at a chosen sample. The input vector itself stays unchanged.
void processSamples (k4748dsp::Clipper& c, const std::vector<double>& in, std::vector<double>& out)
{
    juce::AudioBuffer<double> b (1, static_cast<int> (in.size()));

    for (size_t i = 0; i < in.size(); ++i)
        b.setSample (0, static_cast<int> (i), in[i]);

    c.process (b, static_cast<int> (in.size()), nullptr);
    out.resize (in.size());

    for (size_t i = 0; i < in.size(); ++i)
        out[i] = b.getSample (0, static_cast<int> (i));
}
} // namespace

//==============================================================================
TEST (Clipper, CurvesAreMonotonicWithSlopeAtMostOneAndSmoothAtTheKnee)
{
    // Indexed by flavour number, so the order must stay vintage, modern, sharp.
    const std::function<double (double)> curves[] = {k4748dsp::Clipper::curveVintage, k4748dsp::Clipper::curveModern, k4748dsp::Clipper::curveSharp};

    for (const auto& f : flavours)
    {
        const auto& curve = curves[f.flavour];
        // Step of the difference quotient. Rounding errors near 1e-16 grow to about 1e-10 when
        // divided by it, which is why the slope limits below have a little slack.
        const double h = 1.0e-6;

        for (double x = -3.0; x < 3.0; x += 1.0e-4)
        {
            ASSERT_NEAR (curve (x), referenceCurve (f, x), 1.0e-12) << f.name << " at " << x;
            const double slope = (curve (x + h) - curve (x)) / h;
            ASSERT_GE (slope, -1.0e-9) << f.name << " at " << x;
            ASSERT_LE (slope, 1.0 + 1.0e-6) << f.name << " at " << x;
        }

        // C1: the slope just above each knee is 1, as below it.
        for (const double knee : {f.kneePositive, -f.kneeNegative})
        {
            const double outward = knee > 0.0 ? 1.0 : -1.0;
            // Both points lie beyond the knee, at h and 2h, so the straight part does not enter.
            // Dividing by the signed step gives a positive slope on the negative side too.
            const double slopeAbove = (curve (knee + outward * 2.0 * h) - curve (knee + outward * h)) / (outward * h);
            EXPECT_NEAR (slopeAbove, 1.0, 1.0e-4) << f.name << " at " << knee;
        }

        EXPECT_LE (curve (100.0), 1.0);
        // Far out the curve tends to 1.0 and not to the flavour's ceiling, because the ceiling is
        // a separate clamp.
        EXPECT_GT (curve (100.0), 0.9999) << f.name;
        EXPECT_GE (curve (-100.0), -1.0);
    }

    // VINTAGE is asymmetric: -0.9 lies above the negative knee, +0.9 only just above the positive one.
    EXPECT_NEAR (k4748dsp::Clipper::curveVintage (0.9), 0.89125 + 0.10875 * std::tanh ((0.9 - 0.89125) / 0.10875), 1.0e-15);
    // Here d = 0.0586 / 0.1586 = 0.369, which gives about -0.8975, while +0.9 comes out at about
    // 0.9000. Their sum of about 0.0025 is what the next check looks at.
    EXPECT_NEAR (k4748dsp::Clipper::curveVintage (-0.9), -(0.8414 + 0.1586 * std::tanh ((0.9 - 0.8414) / 0.1586)), 1.0e-15);
    EXPECT_GT (k4748dsp::Clipper::curveVintage (0.9) + k4748dsp::Clipper::curveVintage (-0.9), 0.002);
}

TEST (Clipper, HeldDcFollowsTheStaticCurveOfEachFlavour)
{
    // 0.7 and 0.72 lie on either side of the engage level, 0.85 passes only the negative VINTAGE
    // knee, and the levels above 1.0 bring in the spring. The order must rise for the comparison
    // with the previous output.
    const double levels[] = {0.05, 0.3, 0.6, 0.7, 0.72, 0.8, 0.85, 0.9, 0.93, 0.96, 0.99, 1.0, 1.3, 2.5, 8.0};

    for (const auto& f : flavours)
    {
        double previous = -1.0;

        for (const double level : levels)
        {
            for (const double sign : {1.0, -1.0})
            {
                // A new clipper for each level, since a spring still displaced by the last one
                // would shift the result. 1.5 s is more than nine periods of the slowest spring.
                auto c = makeClipper (f.flavour);
                const double x = sign * level;
                const double y = holdDc (c, x, 1.5);
                EXPECT_NEAR (y, referenceStaticOutput (f, x), 1.0e-6) << f.name << " at " << x;
                EXPECT_LE (std::abs (y), f.ceiling);

                if (sign > 0.0)
                {
                    // A louder input must not come out softer, although the reduction grows with
                    // the level. Once the ceiling is reached, neighbouring outputs are equal.
                    EXPECT_GE (y, previous - 1.0e-12) << f.name << " at " << x;
                    previous = y;
                }
            }
        }
    }
}

// MODERN and SHARP skip their curve where it lies above the ceiling anyway: held levels in fine
// steps across that crossing must still follow the curve and its clamp.
TEST (Clipper, HeldDcAcrossTheCeilingCrossingFollowsTheCurve)
{
    for (const auto& f : {flavours[1], flavours[2]})
    {
        // Where the reference curve meets the ceiling, found by halving.
        double lo = f.kneePositive, hi = 4.0;

        // Keeps the curve below the ceiling at lo and at or above it at hi, and moves the end that
        // the midpoint belongs to. Eighty halvings exhaust double precision, so hi ends on the
        // crossing, about 0.9794 for MODERN.
        for (int i = 0; i < 80; ++i)
            (referenceCurve (f, 0.5 * (lo + hi)) >= f.ceiling ? hi : lo) = 0.5 * (lo + hi);

        int belowCeiling = 0;

        for (int k = -10; k <= 10; ++k)
        {
            const double x = hi + 0.0005 * k;
            auto c = makeClipper (f.flavour);
            const double y = holdDc (c, x, 1.5);
            const double expected = referenceStaticOutput (f, x);
            EXPECT_NEAR (y, expected, 1.0e-7) << f.name << " at " << x;
            // Counts the points clearly below the ceiling. Without them a clipper that simply
            // returned the ceiling would pass the whole sweep.
            belowCeiling += expected < f.ceiling - 1.0e-4 ? 1 : 0;
        }

        EXPECT_GE (belowCeiling, 5) << f.name; // the sweep does reach below the crossing
    }
}

TEST (Clipper, DriveMultipliesBeforeTheCurve)
{
    auto c = makeClipper (k4748dsp::Clipper::modern);
    c.setDriveAndFlavor (6.0f, k4748dsp::Clipper::modern);
    c.snapDrive();
    const double gain = std::pow (10.0, 6.0 / 20.0);
    // 0.3 x 1.9953 = 0.5986 stays below the engage level, so only the gain shows. In the next
    // check 0.48 becomes 0.9577, just over the MODERN knee, so the curve must see the driven
    // signal.
    EXPECT_NEAR (holdDc (c, 0.3, 0.05), 0.3 * gain, 1.0e-12);
    EXPECT_NEAR (holdDc (c, 0.48, 1.5), referenceStaticOutput (flavours[1], 0.48 * gain), 1.0e-6);

    // Drive is limited to the range from 0 to 18 dB: -3 gives unity, and 24 gives the gain of 18
    // dB, about 7.94.
    EXPECT_EQ (k4748dsp::Clipper::driveGain (-3.0f), 1.0);
    EXPECT_NEAR (k4748dsp::Clipper::driveGain (24.0f), std::pow (10.0, 18.0 / 20.0), 1.0e-12);
}

TEST (Clipper, CeilingIsNeverExceededAndReachedByAFullScaleSquare)
{
    std::mt19937 rng (48);
    std::normal_distribution<double> noise (0.0, 1.0);

    for (const auto& f : flavours)
    {
        auto c = makeClipper (f.flavour, {0, 1});
        // There is no snap here, so the first round also covers the drive ramp.
        c.setDriveAndFlavor (18.0f, f.flavour);
        const int n = 38400;
        juce::AudioBuffer<double> b (2, n);

        for (int round = 0; round < 10; ++round)
        {
            for (int i = 0; i < n; ++i)
            {
                b.setSample (0, i, noise (rng) * 0.5);
                // Each half period lasts 400 samples, about 1 ms. A round holds 96 of them, an
                // even number, so the square runs on into the next round without a phase jump.
                b.setSample (1, i, (i / 400) % 2 == 0 ? 1.0 : -1.0);
            }

            c.process (b, n, nullptr);
            double peak0 = 0.0;
            double peak1 = 0.0;

            for (int i = 0; i < n; ++i)
            {
                peak0 = std::max (peak0, std::abs (b.getSample (0, i)));
                peak1 = std::max (peak1, std::abs (b.getSample (1, i)));
            }

            ASSERT_LE (peak0, f.ceiling) << f.name;
            ASSERT_LE (peak1, f.ceiling) << f.name;
            EXPECT_EQ (peak1, f.ceiling) << f.name;
        }
    }
}

TEST (Clipper, FixedPeakingFiltersOfSharpAndVintage)
{
    struct Case
    {
        int flavour;
        double frequency;
        double expectedDb;
    };

    // Below -3 dBFS nothing else acts: SHARP and VINTAGE show their filter, MODERN passes the signal as it is.
    for (const auto& tc : {Case{k4748dsp::Clipper::sharp, 4678.5, 1.0},
                           Case{k4748dsp::Clipper::vintage, 18000.0, 0.5},
                           Case{k4748dsp::Clipper::modern, 4678.5, 0.0},
                           Case{k4748dsp::Clipper::modern, 18000.0, 0.0}})
    {
        auto c = makeClipper (tc.flavour);
        const int n = static_cast<int> (rate8x);
        auto in = dsptest::sine (1, n, tc.frequency, rate8x, 0.1);
        auto out = in;
        c.process (out, n, nullptr);

        // Leaves out the first quarter of a second, so the start-up of the filter does not enter
        // the measured level.
        const int settle = n / 4;
        const double gainDb = dsptest::toDb (dsptest::rms (out, 0, settle, n) / dsptest::rms (in, 0, settle, n));
        EXPECT_NEAR (gainDb, tc.expectedDb, 0.0005) << tc.flavour << " at " << tc.frequency;

        // Exact equality: at unity drive and below the engage level MODERN must not alter a sample
        // even by rounding.
        if (tc.flavour == k4748dsp::Clipper::modern)
        {
            for (int i = 0; i < n; ++i)
                ASSERT_EQ (out.getSample (0, i), in.getSample (0, i));
        }
    }
}

TEST (Clipper, EngageHysteresisAndItsTwoMillisecondRamp)
{
    auto c = makeClipper (k4748dsp::Clipper::modern);
    const int rampSamples = static_cast<int> (rate8x * 0.002);
    ASSERT_DOUBLE_EQ (c.engageStepPerSample(), 1.0 / rampSamples);

    struct Step
    {
        double levelDb;
        bool engagedAfter;
    };

    // Engages at 0.70795 (a hair above -3 dB), stays engaged down to -3.5 dB.
    const Step steps[] = {{-3.1, false},
                          {-2.9, true},
                          {-3.2, true},
                          {-3.4, true},
                          {-3.2, true},
                          {-3.4, true},
                          {-3.6, false},
                          {-3.1, false},
                          {-2.99, true}};

    for (const auto& s : steps)
    {
        // One block outlasts the 768-sample ramp. The same clipper goes through the whole list
        // because the answer depends on its past: -3.1 dB leaves it off at the start, yet -3.2 dB
        // leaves it on after -2.9 dB.
        holdDc (c, std::pow (10.0, s.levelDb / 20.0), 0.001);
        EXPECT_EQ (c.channelState (0).engaged, s.engagedAfter) << s.levelDb;
    }

    // The engage amount moves by 1 / (2 ms) per sample.
    auto r = makeClipper (k4748dsp::Clipper::modern);
    std::vector<double> out;
    // 384 of 768 steps bring the amount half way, and the second call completes the ramp.
    processSamples (r, std::vector<double> (static_cast<size_t> (rampSamples / 2), 0.8), out);
    EXPECT_NEAR (r.channelState (0).engageAmount, 0.5, 1.0e-9);
    processSamples (r, std::vector<double> (static_cast<size_t> (rampSamples / 2), 0.8), out);
    EXPECT_NEAR (r.channelState (0).engageAmount, 1.0, 1.0e-9);

    // 192 samples after the drop the flag is already off, while the amount has only come down from
    // 1 to 0.75. The reduction must still be there, since clearing it at once would make the level
    // jump.
    processSamples (r, std::vector<double> (static_cast<size_t> (rampSamples / 4), 0.1), out);
    EXPECT_FALSE (r.channelState (0).engaged);
    EXPECT_NEAR (r.channelState (0).engageAmount, 0.75, 1.0e-9);
    EXPECT_GT (r.channelState (0).transientReduction + r.channelState (0).position, 0.0);

    // The amount needs 576 more samples to reach 0 and gets 768. At 0 the state must be cleared to
    // exact zeros, not left to decay.
    processSamples (r, std::vector<double> (static_cast<size_t> (rampSamples), 0.1), out);
    EXPECT_EQ (r.channelState (0).engageAmount, 0.0);
    EXPECT_EQ (r.channelState (0).position, 0.0);
    EXPECT_EQ (r.channelState (0).velocity, 0.0);
    EXPECT_EQ (r.channelState (0).transientReduction, 0.0);
    EXPECT_EQ (r.channelState (0).envelope, 0.0);
    EXPECT_EQ (out.back(), 0.1);
}

TEST (Clipper, TransientTermIsTheOneSampleRiseInDecibelsTimesAThousand)
{
    for (const auto& f : flavours)
    {
        // Solves (rise - 1) x weight x 0.05 = 3 for the rise: 201 for VINTAGE, 81 for MODERN and
        // about 110.1 for SHARP. The values 0.01 to either side test both sides of the cap.
        const double capRise = 1.0 + 3.0 / (f.transientWeight * 0.05); // the rise x 1000 where t reaches 3 dB

        for (const double rise : {0.5, 1.0, 1.5, 2.0, 10.0, capRise - 0.01, capRise + 0.01, 500.0})
        {
            auto c = makeClipper (f.flavour);
            // Half a second is over 60 release times even for VINTAGE, so the start-up transient
            // is gone and the next sample alone makes the term.
            holdDc (c, 0.8, 0.5);
            const double before = c.channelState (0).transientReduction;
            ASSERT_LT (before, 1.0e-20);

            std::vector<double> out;
            // rise counts thousandths of a decibel, so 10 means a step of 0.01 dB.
            processSamples (c, {0.8 * std::pow (10.0, rise / 20.0 / 1000.0)}, out);

            // The first thousandth is ignored, so rises of 0.5 and 1.0 give nothing. For MODERN a
            // rise of 10 gives 9 x 0.75 x 0.05 = 0.3375 dB.
            const double expected = std::min (3.0, std::max (0.0, rise - 1.0) * f.transientWeight * 0.05);
            EXPECT_NEAR (c.channelState (0).transientReduction, expected, 1.0e-9) << f.name << " rise " << rise;
        }
    }
}

TEST (Clipper, TransientDecaysWithTheFlavoursRelease)
{
    for (const auto& f : flavours)
    {
        auto c = makeClipper (f.flavour);
        // Going from 0.5 to 0.9 is a rise of 5.1 dB in one sample, about 5105 on the scale of
        // thousandths and far beyond the cap.
        holdDc (c, 0.5, 0.1);
        std::vector<double> out;
        processSamples (c, {0.9}, out); // a large rise: t = 3 dB
        ASSERT_EQ (c.channelState (0).transientReduction, 3.0);

        // Time in which the term falls to 1/e, 1536 samples for MODERN. Holding 0.9 adds no new
        // rise, so the term only decays, from 3 dB to about 1.10 dB.
        const double releaseSeconds = ((1.0 - f.transientWeight) * 8.0 + 2.0) * 0.001;
        const int n = static_cast<int> (releaseSeconds * rate8x);
        processSamples (c, std::vector<double> (static_cast<size_t> (n), 0.9), out);
        EXPECT_NEAR (c.channelState (0).transientReduction, 3.0 * std::exp (-1.0), 3.0 * 0.01) << f.name;
    }
}

TEST (Clipper, StatisticsCountClippedSamplesExactly)
{
    // Samples of 4.0 stay above the ceiling after any reduction the dynamic stage can make; 0.2 never reaches it.
    auto c = makeClipper (k4748dsp::Clipper::modern, {0, 2});
    const int n = 2000;
    juce::AudioBuffer<double> b (3, n);
    int expected0 = 0;
    int expected2 = 0;

    for (int i = 0; i < n; ++i)
    {
        // The first hit and the spacing are both odd, so hits alternate between -4.0 and 4.0 and
        // both polarities are counted. Channel 0 gets 286 hits and channel 2 gets 20.
        const bool over0 = i % 7 == 3;
        const bool over2 = i % 101 == 50;
        expected0 += over0 ? 1 : 0;
        expected2 += over2 ? 1 : 0;
        b.setSample (0, i, over0 ? (i % 2 == 0 ? 4.0 : -4.0) : 0.2);
        b.setSample (1, i, 4.0);
        b.setSample (2, i, over2 ? 4.0 : -0.2);
    }

    // A count of -1 takes the whole buffer, as the sample counts below confirm.
    c.process (b, -1, nullptr);
    const auto& s = c.stats();
    ASSERT_EQ (s.clippedPerChannel.size(), 2u);
    EXPECT_EQ (s.clippedPerChannel[0], expected0);
    // Counts follow the position in the channel list, not in the buffer: entry 1 belongs to buffer
    // channel 2.
    EXPECT_EQ (s.clippedPerChannel[1], expected2);
    EXPECT_EQ (s.clippedSamples, expected0 + expected2);
    EXPECT_EQ (s.processedSamples, 2 * n);
    EXPECT_EQ (s.samplesPerChannel, n);
    EXPECT_EQ (s.ceiling, 0.97724);
    EXPECT_GT (s.peakBeforeCurve, 0.97724);
    EXPECT_LE (s.peakBeforeCurve, 4.0);

    // Channel 1 is not listed (an LFE): untouched and without a state of its own.
    for (int i = 0; i < n; ++i)
        ASSERT_EQ (b.getSample (1, i), 4.0);

    // The next call starts from fresh counts.
    juce::AudioBuffer<double> quiet (3, 10);
    quiet.clear();
    c.process (quiet, 10, nullptr);
    EXPECT_EQ (c.stats().clippedSamples, 0);
    EXPECT_EQ (c.stats().samplesPerChannel, 10);
}

TEST (Clipper, FlavourChangeClearsTheStateAndTheSameFlavourDoesNot)
{
    auto c = makeClipper (k4748dsp::Clipper::sharp, {0, 1});
    juce::AudioBuffer<double> b (2, 4096);

    for (int i = 0; i < 4096; ++i)
    {
        b.setSample (0, i, 1.5 * std::sin (i * 0.01));
        b.setSample (1, i, 0.9);
    }

    c.process (b, 4096, nullptr);
    // Held as a copy, so the calls below cannot change the values they are compared with.
    const auto before = c.channelState (1);
    ASSERT_TRUE (before.engaged);
    ASSERT_GT (before.envelope, 0.0);

    c.setDriveAndFlavor (0.0f, k4748dsp::Clipper::sharp);
    EXPECT_EQ (c.channelState (1).engaged, before.engaged);
    EXPECT_EQ (c.channelState (1).envelope, before.envelope);
    EXPECT_EQ (c.channelState (1).position, before.position);
    EXPECT_EQ (c.channelState (1).sharpY1, before.sharpY1);
    EXPECT_EQ (c.channelState (1).sampleCounter, before.sampleCounter);

    c.setDriveAndFlavor (0.0f, k4748dsp::Clipper::vintage);
    // 0.040 s at 384 kHz is 15360 samples. Each channel's window must take this size and hold
    // nothing but zeros.
    EXPECT_EQ (c.riseWindowLength(), static_cast<int> (0.040 * rate8x));

    for (int k = 0; k < 2; ++k)
    {
        const auto& s = c.channelState (k);
        EXPECT_FALSE (s.engaged);
        EXPECT_EQ (s.envelope, 0.0);
        EXPECT_EQ (s.position, 0.0);
        EXPECT_EQ (s.velocity, 0.0);
        EXPECT_EQ (s.transientReduction, 0.0);
        EXPECT_EQ (s.engageAmount, 0.0);
        EXPECT_EQ (s.previousMagnitude, 0.0);
        EXPECT_EQ (s.sampleCounter, 0);
        EXPECT_EQ (s.riseFill, 0);
        EXPECT_EQ (s.sharpY1, 0.0);
        EXPECT_EQ (s.riseWindow.size(), static_cast<size_t> (c.riseWindowLength()));

        for (const double v : s.riseWindow)
            ASSERT_EQ (v, 0.0);
    }

    // Out-of-range flavours are clamped.
    c.setDriveAndFlavor (0.0f, 7);
    EXPECT_EQ (c.flavour(), k4748dsp::Clipper::sharp);
    c.setDriveAndFlavor (0.0f, -2);
    EXPECT_EQ (c.flavour(), k4748dsp::Clipper::vintage);
}

TEST (Clipper, DriveRampIsLinearOverTwentyMilliseconds)
{
    auto c = makeClipper (k4748dsp::Clipper::modern);
    c.setDriveAndFlavor (18.0f, k4748dsp::Clipper::modern);
    const double target = std::pow (10.0, 18.0 / 20.0);
    const int rampSamples = static_cast<int> (rate8x * 0.02);
    const int n = rampSamples + 500;
    // Small enough that even 0.01 x 7.94 = 0.079 stays below the engage level and the knee, so
    // output divided by input is the gain itself.
    const double input = 0.01;

    std::vector<double> out;
    std::vector<double> chunk;

    // In pieces, as the chain calls it: the ramp carries across calls.
    for (int done = 0; done < n; done += 256)
    {
        processSamples (c, std::vector<double> (static_cast<size_t> (std::min (256, n - done)), input), chunk);
        out.insert (out.end(), chunk.begin(), chunk.end());
    }

    for (int i = 0; i < n; ++i)
    {
        // i + 1 because the first sample already takes one step, to about 1.0009. The ramp lasts
        // 7680 samples, so sample 7679 is the first at the target.
        const double expected = i < rampSamples ? 1.0 + (target - 1.0) * (i + 1) / rampSamples : target;
        ASSERT_NEAR (out[static_cast<size_t> (i)] / input, expected, 1.0e-9) << i;
    }

    // Exact equality: the ramp must end on the target itself and not keep a summed rounding error.
    EXPECT_EQ (c.currentDriveGain(), target);

    // A snapshot jumps.
    c.setDriveAndFlavor (0.0f, k4748dsp::Clipper::modern);
    c.snapDrive();
    EXPECT_EQ (c.currentDriveGain(), 1.0);
}

TEST (Clipper, PerSampleDriveGainsAreUsedWhenGiven)
{
    auto c = makeClipper (k4748dsp::Clipper::modern);
    const int n = 64;
    auto b = dsptest::constant (1, n, 0.05);
    // The gains run from 1.0 to 7.3, so the largest output is 0.365, still in the linear range.
    std::vector<double> gains (n);

    for (int i = 0; i < n; ++i)
        gains[static_cast<size_t> (i)] = 1.0 + 0.1 * i;

    c.process (b, n, gains.data());

    for (int i = 0; i < n; ++i)
        EXPECT_NEAR (b.getSample (0, i), 0.05 * gains[static_cast<size_t> (i)], 1.0e-15);
}

TEST (Clipper, NonFiniteAndHugeInputNeverLeavesANaN)
{
    for (const auto& f : flavours)
    {
        auto c = makeClipper (f.flavour, {0, 1});
        c.setDriveAndFlavor (18.0f, f.flavour);
        c.snapDrive();
        auto b = dsptest::sine (2, 4096, 1000.0, rate8x, 0.9);
        b.setSample (0, 10, std::numeric_limits<double>::quiet_NaN());
        b.setSample (0, 20, std::numeric_limits<double>::infinity());
        b.setSample (1, 30, -std::numeric_limits<double>::infinity());
        // Finite at the input, but multiplied by the drive gain of 7.94 it overflows to infinity.
        b.setSample (1, 40, 1.0e308);
        c.process (b, 4096, nullptr);

        for (int ch = 0; ch < 2; ++ch)
        {
            // This catches NaN as well, because a comparison with NaN is false.
            for (int i = 0; i < 4096; ++i)
                ASSERT_LE (std::abs (b.getSample (ch, i)), f.ceiling) << f.name;

            // Filter and spring values feed the samples that follow, so a NaN left here would
            // spread even if the output of the bad sample had been replaced.
            const auto& s = c.channelState (ch);

            for (const double v : {s.position,
                                   s.velocity,
                                   s.transientReduction,
                                   s.envelope,
                                   s.engageAmount,
                                   s.lastRise,
                                   s.vintageY1,
                                   s.vintageY2,
                                   s.sharpY1,
                                   s.sharpY2})
                ASSERT_TRUE (std::isfinite (v)) << f.name;
        }

        EXPECT_TRUE (std::isfinite (c.stats().peakBeforeCurve));
    }
}

TEST (Clipper, ProcessAndFlavourChangesDoNotAllocate)
{
    auto c = makeClipper (k4748dsp::Clipper::modern, {0, 1, 2, 4, 5});
    auto b = dsptest::sine (6, 512, 1000.0, rate8x, 1.2);

    // Counting starts only here, after the clipper and the buffer have been built.
    testsupport::ScopedAllocationCounter counter;

    // The clipper starts as MODERN, which is 1, so each pass is a real change of flavour. Memory
    // for the state must be set aside beforehand, since an allocation can stall an audio thread.
    for (const int flavour : {0, 1, 2, 0})
    {
        c.setDriveAndFlavor (6.0f, flavour);
        c.process (b, 512, nullptr);
    }

    c.reset();
    EXPECT_EQ (counter.count(), 0u);
}

/*
 * Checks the two-stage K-weighting filter in three ways: its coefficients against constants for 48
 * kHz, its magnitude response at other rates, and the output of process() sample by sample.
 * expectStage compares coefficients one at a time, while standardMagnitudeDb and magnitudeDb turn
 * shelf and high-pass into one response in dB. Tests that run samples design the filter first and
 * reset it between signals, except the last one, which uses it undesigned on purpose.
 */
#include "dsp/meters/KWeightingFilter.h"

#include "dsp/DspTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
// As printed in ITU-R BS.1770 for 48 kHz.
constexpr dsptest::BiquadCoefficients standardShelf{
    1.53512485958697, -2.69169618940638, 1.19839281085285, -1.69065929318241, 0.73248077421585};
// The numerator is not scaled for unity gain. At Nyquist the stage gives 4 / 3.98012 = 1.005,
// about +0.04 dB, so scaling it to unity would fail the coefficient tests.
constexpr dsptest::BiquadCoefficients standardHighPass{1.0, -2.0, 1.0, -1.99004745483398, 0.99007225036621};

dsptest::BiquadCoefficients toCoefficients (const k4748dsp::KWeightingFilter::Stage& s)
{
    return {s.b0, s.b1, s.b2, s.a1, s.a2};
}

// The stages run in series, so their magnitudes multiply. The rate is fixed at 48 kHz because this
// is the reference for every rate under test.
double standardMagnitudeDb (double frequency)
{
    return dsptest::toDb (dsptest::biquadMagnitude (standardShelf, frequency, 48000.0) *
                          dsptest::biquadMagnitude (standardHighPass, frequency, 48000.0));
}

double magnitudeDb (const k4748dsp::KWeightingFilter::Coefficients& c, double frequency, double sampleRate)
{
    return dsptest::toDb (dsptest::biquadMagnitude (toCoefficients (c.shelf), frequency, sampleRate) *
                          dsptest::biquadMagnitude (toCoefficients (c.highPass), frequency, sampleRate));
}

// Compares the five coefficients only; the stage's state s1 and s2 plays no part.
void expectStage (const k4748dsp::KWeightingFilter::Stage& s, const dsptest::BiquadCoefficients& ref, double tolerance)
{
    EXPECT_NEAR (s.b0, ref.b0, tolerance);
    EXPECT_NEAR (s.b1, ref.b1, tolerance);
    EXPECT_NEAR (s.b2, ref.b2, tolerance);
    EXPECT_NEAR (s.a1, ref.a1, tolerance);
    EXPECT_NEAR (s.a2, ref.a2, tolerance);
}
} // namespace

TEST (KWeightingFilter, UsesThePublishedCoefficientsAt48kHz)
{
    k4748dsp::KWeightingFilter f;
    f.design (48000.0);
    expectStage (f.shelfStage(), standardShelf, 1.0e-14);
    expectStage (f.highPassStage(), standardHighPass, 1.0e-14);
}

TEST (KWeightingFilter, PrototypeReproducesThePublishedCoefficients)
{
    const auto c = k4748dsp::KWeightingFilter::designFromPrototype (48000.0);
    expectStage (c.shelf, standardShelf, 1.0e-9);
    expectStage (c.highPass, standardHighPass, 1.0e-9);
}

TEST (KWeightingFilter, OtherRatesFollowTheStandardResponse)
{
    // Every rate stays within 0.05 dB of the 48 kHz response from 20 Hz to 20 kHz. The 48 kHz
    // coefficients run unchanged at the same rate miss by far more, so the bound can tell.
    const auto unchanged = k4748dsp::KWeightingFilter::designCoefficients (48000.0);
    for (const double rate : {44100.0, 96000.0, 192000.0})
    {
        const auto c = k4748dsp::KWeightingFilter::designCoefficients (rate);
        double deviation = 0.0, unchangedDeviation = 0.0;

        // Steps of 1 % give about 695 points, evenly spaced in pitch. The top, 20 kHz, is still
        // below the 22.05 kHz Nyquist limit of the lowest rate.
        for (double f = 20.0; f <= 20000.0; f *= 1.01)
        {
            const double standard = standardMagnitudeDb (f);
            deviation = std::max (deviation, std::abs (magnitudeDb (c, f, rate) - standard));
            // Unchanged coefficients scale the curve with the rate: at 96 kHz they give 2 kHz the
            // gain meant for 1 kHz.
            unchangedDeviation = std::max (unchangedDeviation, std::abs (magnitudeDb (unchanged, f, rate) - standard));
        }

        EXPECT_LT (deviation, 0.05) << rate;
        EXPECT_GT (unchangedDeviation, 0.5) << rate;
    }
}

TEST (KWeightingFilter, ProcessFollowsTheTransferFunction)
{
    // A sine through process() must come out with the gain the coefficients promise,
    // which catches a wrong state update in the filter structure.
    for (const double rate : {44100.0, 48000.0, 96000.0})
    {
        k4748dsp::KWeightingFilter f;
        f.design (rate);
        const auto c = k4748dsp::KWeightingFilter::designCoefficients (rate);

        for (const double freq : {50.0, 997.0, 4000.0, 12000.0})
        {
            f.reset();
            const int n = static_cast<int> (rate * 2.0);
            auto in = dsptest::sine (1, n, freq, rate, 0.5);
            juce::AudioBuffer<double> out (1, n);

            for (int i = 0; i < n; ++i)
                out.setSample (0, i, f.process (in.getSample (0, i)));

            // The first second lets the start transient die away. The second one holds a whole
            // number of cycles of each test frequency, so the RMS ratio has no error from a cut
            // period.
            const int settle = n / 2;
            const double measured = dsptest::toDb (dsptest::rms (out, 0, settle, n) / dsptest::rms (in, 0, settle, n));
            EXPECT_NEAR (measured, magnitudeDb (c, freq, rate), 2.0e-3) << rate << " Hz, " << freq << " Hz";
        }
    }
}

TEST (KWeightingFilter, ResetClearsTheStateAndKeepsTheDesign)
{
    k4748dsp::KWeightingFilter f;
    f.design (48000.0);

    // The input has a mean of 0.25 and an alternating part, so both stages have been driven before
    // the reset.
    for (int i = 0; i < 100; ++i)
        f.process (i % 2 == 0 ? 1.0 : -0.5);

    f.reset();
    EXPECT_EQ (f.shelfStage().s1, 0.0);
    EXPECT_EQ (f.shelfStage().s2, 0.0);
    EXPECT_EQ (f.highPassStage().s1, 0.0);
    EXPECT_EQ (f.highPassStage().s2, 0.0);
    // First output of an impulse is b0 of the shelf times b0 of the high-pass.
    EXPECT_DOUBLE_EQ (f.process (1.0), standardShelf.b0 * standardHighPass.b0);
}

TEST (KWeightingFilter, UndesignedFilterPassesTheSignal)
{
    k4748dsp::KWeightingFilter f;

    for (const double x : {0.25, -1.0, 0.0, 3.5})
        EXPECT_EQ (f.process (x), x);
}

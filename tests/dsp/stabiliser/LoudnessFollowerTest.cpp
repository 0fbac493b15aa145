/*
 * Checks a follower that keeps a slow K-weighted loudness and a fast unweighted level over a
 * chosen list of channels. process takes in a range of a buffer, while adaptTau, called once per
 * control step, steers the slow time constant tau from a slope and an amount. setTau may come from
 * another thread and takes effect through applyPendingTau or while the audio side runs. Expected
 * loudness comes from a reference filter response or from known tone levels.
 */
#include "dsp/stabiliser/LoudnessFollower.h"

#include "dsp/DspTestSupport.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

namespace
{
constexpr double rate = 48000.0;

// ITU-R BS.1770's 48 kHz coefficients, as printed there.
constexpr dsptest::BiquadCoefficients standardShelf{
    1.53512485958697, -2.69169618940638, 1.19839281085285, -1.69065929318241, 0.73248077421585};
constexpr dsptest::BiquadCoefficients standardHighPass{1.0, -2.0, 1.0, -1.99004745483398, 0.99007225036621};

// The two filters run in series, so their magnitudes multiply; the square turns the amplitude gain
// into a gain of power.
double kWeightingPowerGain (double frequency)
{
    const double m =
        dsptest::biquadMagnitude (standardShelf, frequency, rate) * dsptest::biquadMagnitude (standardHighPass, frequency, rate);
    return m * m;
}

void prepareFollower (k4748dsp::LoudnessFollower& f, std::vector<int> channels = {0})
{
    f.prepare (rate, channels);
    // Sets how much time one adaptTau call stands for. The expected smoothing further down relies
    // on this 1 ms.
    f.setStepSeconds (0.001);
}
} // namespace

TEST (LoudnessFollower, ToneOfKnownLevelReadsItsKWeightedLoudness)
{
    struct Case
    {
        double frequency;
        double amplitudeDb;
        std::vector<int> listed;
        int channels;
        // An amplitude of -20 dB is 0.1, a mean square of 0.005 or -23.01 dB. Near 997 Hz the
        // filter's gain and the -0.691 offset cancel, which gives -23.0. A second, silent channel
        // halves the mean and gives -26.0.
        double expectedLufs; // NaN: from the standard filter's gain at the frequency
    };

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {997.0, -20.0, {0}, 1, -23.0}, // reads -23.0 to a tenth
        {997.0, -20.0, {0}, 1, nan},
        {1000.0, -20.0, {0}, 1, nan},
        {100.0, -12.0, {0}, 1, nan},
        {5000.0, -30.0, {0}, 1, nan},
        // The tone in one of two listed channels: the mean over the channels is 3 dB lower.
        {997.0, -20.0, {0, 1}, 2, -26.0},
    };

    for (const auto& tc : cases)
    {
        k4748dsp::LoudnessFollower f;
        prepareFollower (f, tc.listed);
        const double amplitude = std::pow (10.0, tc.amplitudeDb / 20.0);
        // After twelve time constants the start-up error is e^-12, about 0.00003 dB, well inside
        // the tolerance.
        const int n = static_cast<int> (rate * 12.0); // twelve tau of 1 s
        juce::AudioBuffer<double> b (tc.channels, n);
        b.clear();

        for (int i = 0; i < n; ++i)
            b.setSample (0, i, amplitude * std::sin (2.0 * std::numbers::pi * tc.frequency * i / rate));

        f.process (b, 0, n);
        const double expected = std::isnan (tc.expectedLufs)
                                    ? 10.0 * std::log10 (amplitude * amplitude / 2.0 * kWeightingPowerGain (tc.frequency) /
                                                         static_cast<double> (tc.listed.size())) -
                                          0.691
                                    : tc.expectedLufs;
        // The 1 s power follower keeps a ripple of a few thousandths of a dB at low frequencies.
        const double tolerance = std::isnan (tc.expectedLufs) ? 0.005 : 0.05;
        EXPECT_NEAR (f.loudnessLufs(), expected, tolerance) << tc.frequency << " Hz";
    }
}

TEST (LoudnessFollower, FastLevelIsTheRawMeanPower)
{
    k4748dsp::LoudnessFollower f;
    // The level is a mean over the listed channels and not a sum: a sine of amplitude 0.5 has a
    // mean square of 0.125, so the expected value is about -9.03 dB, with no K-weighting and no
    // offset.
    prepareFollower (f, {0, 2});
    const int n = static_cast<int> (rate * 1.0);
    auto b = dsptest::sine (3, n, 440.0, rate, 0.5);
    // Channel 1 is left out of the list (an LFE): its level must not count.
    for (int i = 0; i < n; ++i)
        b.setSample (1, i, 0.99);

    f.process (b, 0, n);
    EXPECT_NEAR (f.fastLevelDb(), 10.0 * std::log10 (0.125), 0.02);
}

TEST (LoudnessFollower, ProcessingInPiecesEqualsOneCall)
{
    k4748dsp::LoudnessFollower whole;
    prepareFollower (whole, {0, 1});
    k4748dsp::LoudnessFollower pieces;
    prepareFollower (pieces, {0, 1});
    const int n = 4800;
    auto b = dsptest::sine (2, n, 1234.0, rate, 0.3);
    whole.process (b, 0, n);

    // One hundred calls of 48 samples. Equality is exact, so the filters and powers must carry
    // over between calls with no rounding or update of their own at a call's end.
    for (int start = 0; start < n; start += 48)
        pieces.process (b, start, 48);

    EXPECT_EQ (whole.loudnessLufs(), pieces.loudnessLufs());
    EXPECT_EQ (whole.fastLevelDb(), pieces.fastLevelDb());

    // A range past the buffer end stops at the end.
    k4748dsp::LoudnessFollower clipped;
    prepareFollower (clipped, {0, 1});
    clipped.process (b, 0, n - 48);
    // Asks for 1000 samples where only 48 remain; those 48 must still be processed to match the
    // whole run.
    clipped.process (b, n - 48, 1000);
    EXPECT_EQ (whole.loudnessLufs(), clipped.loudnessLufs());
}

TEST (LoudnessFollower, SilenceAndNoChannels)
{
    k4748dsp::LoudnessFollower f;
    prepareFollower (f, {});
    // With no channels the weight is 0 instead of a division by zero. Both readings then rest on
    // the -140 dB floor, and loudness has the -0.691 offset on top.
    EXPECT_EQ (f.channelWeightValue(), 0.0);
    auto b = dsptest::sine (2, 4800, 1000.0, rate, 0.5);
    f.process (b, 0, 4800);
    EXPECT_FLOAT_EQ (f.loudnessLufs(), -140.691f);
    EXPECT_FLOAT_EQ (f.fastLevelDb(), -140.0f);
}

TEST (LoudnessFollower, SetTauClampsAndReachesTheAudioThread)
{
    struct Case
    {
        float requested;
        double expected;
    };

    // The lower limit is compared as 0.3f widened to double, since that differs slightly from the
    // double 0.3 and the check is exact.
    for (const auto& tc : {Case{5.0f, 3.0}, Case{0.1f, static_cast<double> (0.3f)}, Case{1.5f, 1.5}, Case{3.0f, 3.0}})
    {
        k4748dsp::LoudnessFollower f;
        prepareFollower (f);
        // Joining the thread first guarantees that the request is visible before applyPendingTau
        // collects it.
        std::thread messageThread ([&f, &tc] { f.setTau (tc.requested); });
        messageThread.join();
        f.applyPendingTau();
        EXPECT_EQ (f.tauSeconds(), tc.expected) << tc.requested;
        EXPECT_EQ (f.targetTauSeconds(), tc.expected) << tc.requested;
        EXPECT_NEAR (f.tauCoefficient(), 1.0 - std::exp (-1.0 / (rate * tc.expected)), 1.0e-15);
    }

    k4748dsp::LoudnessFollower f;
    prepareFollower (f);
    // A NaN would slip through a plain clamp, so it must be ignored and tau stays at its starting
    // 1 s.
    f.setTau (std::numeric_limits<float>::quiet_NaN());
    f.applyPendingTau();
    EXPECT_EQ (f.tauSeconds(), 1.0);
}

TEST (LoudnessFollower, SetTauWhileTheAudioThreadRuns)
{
    k4748dsp::LoudnessFollower f;
    prepareFollower (f, {0, 1});
    auto b = dsptest::sine (2, 480, 1000.0, rate, 0.25);
    std::atomic<bool> done{false};

    // Requests from 0.3 to about 2.3 s arrive while process and adaptTau run. Which one is seen
    // last depends on timing, so only the range of tau is checked, and only after the join, when
    // nothing else touches it.
    std::thread audio (
        [&]
        {
            while (! done.load())
            {
                f.process (b, 0, 480);
                f.adaptTau (20.0f, 0.5f);
            }
        });

    for (int i = 0; i < 2000; ++i)
        f.setTau (0.3f + 0.001f * static_cast<float> (i));

    done = true;
    audio.join();
    EXPECT_GE (f.tauSeconds(), 0.3 - 1.0e-7);
    EXPECT_LE (f.tauSeconds(), 3.0);
}

TEST (LoudnessFollower, AdaptTauTargets)
{
    struct Case
    {
        float slope;
        float amount;
        double target;
    };

    // The cases follow target = 1 + amount * (clamp (40 / |slope|, 0.3, 3) - 1), with amount held
    // to 0..1. A slope of 20 gives 2 s and 80 gives 0.5 s; a slope of 10 would give 4 s, is held
    // at 3, and with amount 0.5 lands at 2. A slope of 0 takes the upper limit.
    const Case cases[] = {
        {0.0f, 0.0f, 1.0},
        {500.0f, 0.0f, 1.0},
        {40.0f, 1.0f, 1.0},
        {-40.0f, 1.0f, 1.0},
        {10.0f, 1.0f, 3.0},
        {0.0f, 1.0f, 3.0},
        {134.0f, 1.0f, static_cast<double> (0.3f)},
        {1000.0f, 1.0f, static_cast<double> (0.3f)},
        {20.0f, 1.0f, 2.0},
        {80.0f, 1.0f, 0.5},
        {10.0f, 0.5f, 2.0},
        {10.0f, 2.0f, 3.0},
        {10.0f, -1.0f, 1.0},
    };

    for (const auto& tc : cases)
    {
        k4748dsp::LoudnessFollower f;
        prepareFollower (f);
        f.adaptTau (tc.slope, tc.amount);
        EXPECT_NEAR (f.targetTauSeconds(), tc.target, 1.0e-6) << tc.slope << " / " << tc.amount;

        // tau moves from 1 s toward the target: 100 ms down, 400 ms up.
        const double tauStep = tc.target < 1.0 ? 0.1 : 0.4;
        EXPECT_NEAR (f.tauSeconds(), 1.0 + (tc.target - 1.0) * (1.0 - std::exp (-0.001 / tauStep)), 1.0e-6);

        // Ten more seconds of steps, 25 of the slower time constants, so tau has arrived.
        for (int i = 0; i < 10000; ++i)
            f.adaptTau (tc.slope, tc.amount);

        EXPECT_NEAR (f.tauSeconds(), tc.target, 1.0e-6);
    }

    // 133 dB/s is just above the lower clamp.
    k4748dsp::LoudnessFollower f;
    prepareFollower (f);
    f.adaptTau (133.0f, 1.0f);
    EXPECT_NEAR (f.targetTauSeconds(), 40.0 / 133.0, 1.0e-6);
}

TEST (LoudnessFollower, ResetRestoresTheStartingTau)
{
    k4748dsp::LoudnessFollower f;
    prepareFollower (f);
    auto b = dsptest::sine (1, 4800, 1000.0, rate, 0.5);
    f.process (b, 0, 4800);

    // A slope of 200 aims at the 0.3 s limit, and 100 ms of steps bring tau to about 0.56 s, so
    // the reset has something to undo.
    for (int i = 0; i < 100; ++i)
        f.adaptTau (200.0f, 1.0f);

    f.reset();
    EXPECT_EQ (f.tauSeconds(), 1.0);
    EXPECT_EQ (f.targetTauSeconds(), 1.0);
    EXPECT_NEAR (f.tauCoefficient(), 1.0 - std::exp (-1.0 / rate), 1.0e-15);
    EXPECT_FLOAT_EQ (f.loudnessLufs(), -140.691f);
}

TEST (LoudnessFollower, NonFiniteInputLeavesFinitePowers)
{
    k4748dsp::LoudnessFollower f;
    prepareFollower (f, {0, 1});
    auto b = dsptest::sine (2, 4800, 1000.0, rate, 0.5);
    b.setSample (0, 100, std::numeric_limits<double>::infinity());
    b.setSample (1, 200, std::numeric_limits<double>::quiet_NaN());
    // Finite itself, but its square overflows a double, so checking the input for infinity would
    // not be enough.
    b.setSample (0, 300, 1.0e300);
    f.process (b, 0, 4800);
    f.adaptTau (std::numeric_limits<float>::quiet_NaN(), 1.0f);
    EXPECT_TRUE (std::isfinite (f.loudnessLufs()));
    EXPECT_TRUE (std::isfinite (f.fastLevelDb()));
    EXPECT_TRUE (std::isfinite (f.tauSeconds()));

    // Clean signal must bring the reading back. With tau at 1 s, 45 s lower any remnant of the
    // absurd samples by about 195 dB.
    auto clean = dsptest::sine (2, static_cast<int> (rate * 45.0), 997.0, rate, 0.1);
    f.process (clean, 0, clean.getNumSamples());
    EXPECT_NEAR (f.loudnessLufs(), -23.0, 0.05);
}

TEST (LoudnessFollower, ProcessDoesNotAllocate)
{
    k4748dsp::LoudnessFollower f;
    prepareFollower (f, {0, 1, 2, 4, 5});
    auto b = dsptest::sine (6, 480, 1000.0, rate, 0.5);
    // Starts counting only after prepare and the buffer. setTau is included, so a request from
    // another thread must not allocate either.
    testsupport::ScopedAllocationCounter counter;
    f.process (b, 0, 480);
    f.adaptTau (30.0f, 0.7f);
    f.setTau (2.0f);
    f.applyPendingTau();
    EXPECT_EQ (counter.count(), 0u);
}

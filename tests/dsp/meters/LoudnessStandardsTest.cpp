// Both meters against the EBU loudness test cases and against libebur128 on the same signals.
#include "MeterSignals.h"
#include "dsp/meters/LoudnessMeter.h"
#include "dsp/meters/ReadoutMeter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace
{
using metersignals::Programme;
using metersignals::Reference;

constexpr double rates[] = {44100.0, 48000.0, 96000.0};
constexpr double loudnessTolerance = 0.1;
// NaN compares unequal to everything, itself included, so the test has to ask std::isnan before it
// uses a case's nominal value.
constexpr double noNominal = std::numeric_limits<double>::quiet_NaN();
constexpr int chunk = 512;

// The weights and groups run parallel to measured, not to the channel numbers: weights[3] belongs
// to channel 4. Channel 3 is missing from measured because it is the LFE, so an entry added to one
// of the three lists needs its partner in the other two.
k4748dsp::MeterChannels fiveOneChannels()
{
    k4748dsp::MeterChannels c;
    c.measured = {0, 1, 2, 4, 5};
    c.weights = {1.0, 1.0, 1.0, k4748dsp::MeterChannels::surroundWeight, k4748dsp::MeterChannels::surroundWeight};
    c.groups = {
        k4748dsp::MeterChannels::front, k4748dsp::MeterChannels::front, k4748dsp::MeterChannels::front, k4748dsp::MeterChannels::surround, k4748dsp::MeterChannels::surround};
    c.lfe = {3};
    return c;
}

// One entry per channel of the programme, in the order of fiveOneTones. The LFE keeps its place as
// unused, because Reference takes the channel count from the size of this map.
const std::vector<int> fiveOneMap{
    EBUR128_LEFT, EBUR128_RIGHT, EBUR128_CENTER, EBUR128_UNUSED, EBUR128_LEFT_SURROUND, EBUR128_RIGHT_SURROUND};

/** L and R at -28, C at -24, Ls and Rs at -30 dBFS, and a loud LFE the loudness must ignore. */
Programme fiveOneTones (double rate)
{
    const double seconds = 20.0;
    // A tone counts with half its squared peak, so the sum is (2 * 10^-2.8 + 10^-2.4 + 2 * 1.41 *
    // 10^-3) / 2 = 0.00499, which is -23.0 LUFS. With the surrounds at weight 1 it would be -23.4,
    // well outside the tolerance.
    return {metersignals::sine (rate, 1000.0, -28.0, seconds),
            metersignals::sine (rate, 1000.0, -28.0, seconds),
            metersignals::sine (rate, 1000.0, -24.0, seconds),
            metersignals::sine (rate, 50.0, -6.0, seconds),
            metersignals::sine (rate, 1000.0, -30.0, seconds),
            metersignals::sine (rate, 1000.0, -30.0, seconds)};
}

// The programme from make, referenceMap and channels must describe the same channels in the same
// order, or the meters and the reference measure different things. A case may be steady only if it
// has a nominal value.
struct LoudnessCase
{
    const char* label;
    std::function<Programme (double)> make;
    std::vector<int> referenceMap;
    k4748dsp::MeterChannels channels;
    double nominalIntegrated; // the standard's expected reading, NaN when only the reference applies
    bool steady;              // momentary and short-term also read the nominal value at the end
};

std::vector<LoudnessCase> loudnessCases()
{
    const auto stereo = k4748dsp::MeterChannels::plain (2);
    // The returned function holds its own copy of the segments, so it stays valid after this call;
    // no samples exist until it is called with a rate.
    const auto tones = [] (std::vector<std::pair<double, double>> segments)
    { return [segments] (double rate) { return metersignals::stereoToneSequence (rate, segments); }; };

    // The sequences exercise the gates. With -36, -23, -36 the ungated mean is -24.2, so the
    // relative gate lies at -34.2 and drops the -36 parts, leaving -23. The -72 parts fall below
    // the absolute gate of -70, and ending on one takes the short-term value below it too. With
    // -26, -20, -26 nothing is gated, and the mean of 40 s and 20.1 s comes to -23.0.
    return {
        {"1 kHz at -23 dBFS", tones ({{-23.0, 20.0}}), Reference::stereo(), stereo, -23.0, true},
        {"1 kHz at -33 dBFS", tones ({{-33.0, 20.0}}), Reference::stereo(), stereo, -33.0, true},
        {"-36, -23, -36 dBFS", tones ({{-36.0, 10.0}, {-23.0, 60.0}, {-36.0, 10.0}}), Reference::stereo(), stereo, -23.0, false},
        {"-72, -36, -23, -36, -72 dBFS",
         tones ({{-72.0, 10.0}, {-36.0, 10.0}, {-23.0, 60.0}, {-36.0, 10.0}, {-72.0, 10.0}}),
         Reference::stereo(),
         stereo,
         -23.0,
         false},
        {"-26, -20, -26 dBFS", tones ({{-26.0, 20.0}, {-20.0, 20.1}, {-26.0, 20.0}}), Reference::stereo(), stereo, -23.0, false},
        {"5.1 tones with surround weights", fiveOneTones, fiveOneMap, fiveOneChannels(), -23.0, true},
        {"pink noise",
         [] (double rate) {
             // Different seeds give two unrelated channels, unlike the tone cases, where left and
             // right are equal.
             return Programme{metersignals::pinkNoise (rate, -20.0, 15.0, 1), metersignals::pinkNoise (rate, -20.0, 15.0, 2)};
         },
         Reference::stereo(),
         stereo,
         noNominal,
         false},
        {"1682 Hz tone, mono",
         [] (double rate) { return Programme{metersignals::sine (rate, 1682.0, -20.0, 10.0)}; },
         {EBUR128_LEFT},
         k4748dsp::MeterChannels::plain (1),
         noNominal,
         false},
    };
}

TEST (LoudnessStandards, BothMetersReadLikeTheReferenceAndTheStandard)
{
    for (const double rate : rates)
    {
        for (const auto& c : loudnessCases())
        {
            SCOPED_TRACE (std::string (c.label) + " at " + std::to_string (static_cast<int> (rate)) + " Hz");
            auto programme = c.make (rate);

            k4748dsp::LoudnessMeter meter;
            meter.prepare (rate, 8.0 * rate, c.channels, chunk);
            k4748dsp::ReadoutMeter readout;
            readout.prepare (rate, c.channels);
            metersignals::feed (programme,
                                chunk,
                                [&] (const juce::AudioBuffer<double>& b, int n)
                                {
                                    // The last argument is -1 for every block here, not a running
                                    // timeline position.
                                    meter.measureOutput (b, n, -1);
                                    readout.measureOutput (b, n);
                                });

            // The reference takes the programme in a single call while the meters got it in
            // chunks, so agreement also shows that the chunk length does not matter. Momentary and
            // short-term cover just the last 400 ms and 3 s, so both sides must be read at the
            // same point, after the last sample.
            Reference reference (rate, c.referenceMap);
            reference.add (programme);

            EXPECT_NEAR (meter.getIntegrated(), reference.integrated(), loudnessTolerance);
            EXPECT_NEAR (readout.outputIntegrated(), reference.integrated(), loudnessTolerance);
            EXPECT_NEAR (meter.getMomentary(), reference.momentary(), loudnessTolerance);
            EXPECT_NEAR (meter.getShortTerm(), reference.shortTerm(), loudnessTolerance);
            // The readout shows no value below the absolute gate.
            if (reference.shortTerm() > -70.0)
                EXPECT_NEAR (readout.outputShortTerm(), reference.shortTerm(), loudnessTolerance);
            else
                EXPECT_EQ (readout.outputShortTerm(), k4748dsp::ReadoutMeter::noLoudness);

            if (! std::isnan (c.nominalIntegrated))
            {
                EXPECT_NEAR (meter.getIntegrated(), c.nominalIntegrated, loudnessTolerance);
                EXPECT_NEAR (readout.outputIntegrated(), c.nominalIntegrated, loudnessTolerance);
            }
            if (c.steady)
            {
                EXPECT_NEAR (meter.getMomentary(), c.nominalIntegrated, loudnessTolerance);
                EXPECT_NEAR (meter.getShortTerm(), c.nominalIntegrated, loudnessTolerance);
            }
        }
    }
}

struct RangeCase
{
    std::vector<std::pair<double, double>> segments;
    double nominal;
};

TEST (LoudnessStandards, LoudnessRangeOfTheTechCasesOnBothMeters)
{
    // The range is taken over short-term values no more than 20 LU below their mean power. For -40
    // and -20 the mean is -23.0 and the gate -43.0, so -40 stays and the range is 20. In the last
    // case the mean is -26.7 and the gate -46.7, so the -50 parts drop out and -35 to -20 leaves
    // 15.
    const RangeCase cases[] = {
        {{{-20.0, 20.0}, {-30.0, 20.0}}, 10.0},
        {{{-20.0, 20.0}, {-35.0, 20.0}}, 15.0},
        {{{-40.0, 20.0}, {-20.0, 20.0}}, 20.0},
        // Read 30 LU with the relative gate taken from the mean of the LUFS values.
        {{{-50.0, 20.0}, {-35.0, 20.0}, {-20.0, 20.0}, {-35.0, 20.0}, {-50.0, 20.0}}, 15.0},
    };
    constexpr double standardTolerance = 1.0;
    // Tighter than the nominal tolerance, because the reference measures the very same samples,
    // including the windows that straddle a step.
    constexpr double referenceTolerance = 0.5;

    for (const double rate : rates)
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE ("nominal " + std::to_string (c.nominal) + " LU at " + std::to_string (static_cast<int> (rate)) + " Hz");
            auto programme = metersignals::stereoToneSequence (rate, c.segments);

            k4748dsp::LoudnessMeter meter;
            meter.prepare (rate, 8.0 * rate, k4748dsp::MeterChannels::plain (2), chunk);
            k4748dsp::ReadoutMeter readout;
            readout.prepare (rate, k4748dsp::MeterChannels::plain (2));
            metersignals::feed (programme,
                                chunk,
                                [&] (const juce::AudioBuffer<double>& b, int n)
                                {
                                    meter.measureOutput (b, n, -1);
                                    readout.measureOutput (b, n);
                                });
            Reference reference (rate, Reference::stereo());
            reference.add (programme);

            EXPECT_NEAR (meter.getLoudnessRange(), c.nominal, standardTolerance);
            EXPECT_NEAR (readout.loudnessRange(), c.nominal, standardTolerance);
            EXPECT_NEAR (meter.getLoudnessRange(), reference.range(), referenceTolerance);
            EXPECT_NEAR (readout.loudnessRange(), reference.range(), referenceTolerance);
        }
    }
}

TEST (LoudnessStandards, FoldDownModeWeightsTheSurroundsToo)
{
    // The meter fed the 5.1 fold-down in its fold-down mode reads what the role channels read.
    const double rate = 48000.0;
    auto programme = fiveOneTones (rate);
    k4748dsp::LoudnessMeter folded;
    folded.prepare (rate, 8.0 * rate, k4748dsp::MeterChannels::plain (2), chunk);
    // The meter was prepared for two channels but is fed six, so the mode is set before the first
    // block.
    folded.setChannelMode (k4748dsp::LoudnessMeter::foldDownMode);
    metersignals::feed (programme, chunk, [&] (const juce::AudioBuffer<double>& b, int n) { folded.measureOutput (b, n, -1); });

    EXPECT_EQ (folded.getActiveChannelMode(), k4748dsp::LoudnessMeter::foldDownMode);
    // Left and right alone would read -28, and all five channels with unweighted surrounds -23.4,
    // so only the weighted sum passes.
    EXPECT_NEAR (folded.getIntegrated(), -23.0, loudnessTolerance);
}

} // namespace

namespace
{
// Stereo 1 kHz tone levels stepping every ten minutes; the last step is far louder, so a reading
// that stopped at one hour would stay well away from the whole programme's.
double steppedLevelDb (double seconds)
{
    constexpr double levels[] = {-24.0, -20.0, -27.0, -22.0, -29.0, -25.0, -14.0};
    // The clamp keeps the last level from 3600 s on, however long the programme runs.
    return levels[std::min (6, static_cast<int> (seconds / 600.0))];
}

// An engine that adds 3 dB during the first hour and 8 dB after it.
double engineGainDb (double seconds)
{
    return seconds < 3600.0 ? 3.0 : 8.0;
}
} // namespace

TEST (LoudnessStandards, SeventyMinutesReadLikeTheReferenceAndMatchFollowsThemWhole)
{
    // A low rate keeps seventy minutes quick; the filters are designed for it as for any other.
    constexpr double lowRate = 12000.0;
    // Half a second, so each change of level or gain falls on a block boundary and one value per
    // block is exact.
    constexpr int block = 6000;
    constexpr double minutes = 70.0;
    k4748dsp::LoudnessMeter meter;
    meter.prepare (lowRate, 8.0 * lowRate, k4748dsp::MeterChannels::plain (2), block);
    Reference input (lowRate, Reference::stereo());
    Reference output (lowRate, Reference::stereo());

    Programme in (2, std::vector<double> (block));
    Programme out (2, std::vector<double> (block));
    std::vector<double*> inPointers{in[0].data(), in[1].data()};
    std::vector<double*> outPointers{out[0].data(), out[1].data()};
    // The views refer to the vectors' samples, so refilling in and out below changes what the
    // meter is given. The vectors must not be resized while the views are in use.
    const juce::AudioBuffer<double> inView (inPointers.data(), 2, block);
    const juce::AudioBuffer<double> outView (outPointers.data(), 2, block);

    const auto blocks = static_cast<std::int64_t> (minutes * 60.0 * lowRate / block);
    // 65 minutes are 7800 of the 8400 blocks, so the match is read when five minutes of the loud
    // last step have been heard.
    const auto matchBlock = static_cast<std::int64_t> (65.0 * 60.0 * lowRate / block);
    double expectedMatchDb = 0.0;
    double firstHourOutput = 0.0;
    for (std::int64_t b = 0; b < blocks; ++b)
    {
        const double seconds = static_cast<double> (b * block) / lowRate;
        const double a = metersignals::dbToGain (steppedLevelDb (seconds));
        const double g = metersignals::dbToGain (engineGainDb (seconds));
        for (int i = 0; i < block; ++i)
        {
            // Counting samples from the start of the programme, not of the block, keeps the sine's
            // phase continuous across blocks.
            const auto n = static_cast<double> (b * block + i);
            const double x = a * std::sin (2.0 * std::numbers::pi * 1000.0 * n / lowRate);
            in[0][(size_t)i] = in[1][(size_t)i] = x;
            out[0][(size_t)i] = out[1][(size_t)i] = x * g;
        }
        meter.measureInput (inView, block);
        meter.measureOutput (outView, block, -1);
        input.add (in);
        output.add (out);

        if (b + 1 == static_cast<std::int64_t> (3600.0 * lowRate / block))
            firstHourOutput = output.integrated();
        if (b + 1 == matchBlock)
        {
            // The input reads about -21.4 and the output about -15.3 here, so d is about -6.1 dB
            // and the tanh curve, which cannot pass 18 dB, makes it -5.9. The min keeps the match
            // from ever raising the level. The first hour alone, with its steady 3 dB, would give
            // about -3.0.
            const double d = input.integrated() - output.integrated();
            expectedMatchDb = std::min (0.0, 18.0 * std::tanh (d / 18.0));
            // The gain is read only after computeMatch has succeeded, so a failure ends the test
            // here.
            ASSERT_TRUE (meter.computeMatch());
            EXPECT_NEAR (meter.getMatchGainDb(), expectedMatchDb, 0.1);
            EXPECT_GT (std::abs (expectedMatchDb - 18.0 * std::tanh (-3.0 / 18.0)), 1.0)
                << "the whole programme's match must differ from the first hour's";
        }
    }

    EXPECT_NEAR (meter.getIntegrated(), output.integrated(), loudnessTolerance);
    EXPECT_NEAR (meter.getInputIntegrated(), input.integrated(), loudnessTolerance);
    // The output goes from about -20.5 after one hour to about -12.2 at the end. This guards the
    // test itself: without such a gap, a meter that stopped at one hour could pass.
    EXPECT_GT (std::abs (output.integrated() - firstHourOutput), 1.0) << "the last ten minutes must move the reading";
}

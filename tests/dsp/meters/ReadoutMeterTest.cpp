/*
 * Drives a ReadoutMeter with synthetic programmes and checks what it publishes against closed-form
 * levels, a small model of the peak hold or plain reference sums. Programmes are cut into chunks
 * for measureInput or measureOutput, clipping statistics go straight to measureClipping, and
 * results come back through getReadouts, computeMatch and the loudness getters. Other tests bypass
 * the meter and call LoudnessRange, TruePeakInterpolator and blockPeak directly, mostly asking for
 * exact equality with simple loops. A meter is prepared before it is fed, and meters and
 * interpolators carry history between calls, so the order of blocks matters.
 */
#include "MeterSignals.h"
#include "dsp/meters/LoudnessRange.h"
#include "dsp/meters/MeterMath.h"
#include "dsp/meters/ReadoutMeter.h"
#include "support/AllocationCounter.h"
#include "support/PlainTruePeak.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace
{
using metersignals::Programme;

constexpr double rate = 48000.0;
// At 48 kHz this is 10 ms, the unit in which the clipping test counts its hold and release calls.
constexpr int chunk = 480;

// Nothing is reset here, so successive calls continue one stream; the NaN test relies on that to
// follow its burst with a tone.
void feedOutput (k4748dsp::ReadoutMeter& meter, Programme& p)
{
    metersignals::feed (p, chunk, [&] (const juce::AudioBuffer<double>& b, int n) { meter.measureOutput (b, n); });
}

TEST (ReadoutMeter, SilenceReadsNoValues)
{
    k4748dsp::ReadoutMeter meter;
    meter.prepare (rate, k4748dsp::MeterChannels::plain (2));
    // Read before any audio goes in, so the flag can only come from prepare.
    EXPECT_TRUE (meter.takeMatchUnavailable()) << "prepare clears the match";
    // Four seconds outlast the 3 s short-term window, so the floor readings below come from a full
    // window of silence and not from one still filling.
    Programme silence { std::vector<double> (48000 * 4), std::vector<double> (48000 * 4) };
    feedOutput (meter, silence);
    metersignals::feed (silence, chunk, [&] (const juce::AudioBuffer<double>& b, int n) { meter.measureInput (b, n); });

    // Loudness values rest at -100 and peaks at -140. These are fixed floors, not logarithms of
    // tiny numbers, so exact comparison works.
    const auto r = meter.getReadouts();
    EXPECT_EQ (meter.outputIntegrated(), -100.0f);
    EXPECT_EQ (meter.inputIntegrated(), -100.0f);
    EXPECT_EQ (meter.outputShortTerm(), -100.0f);
    EXPECT_EQ (r.range, 0.0f);
    EXPECT_EQ (r.truePeakHoldDb, -140.0f);
    EXPECT_EQ (r.clipPercent, 0.0f);
    EXPECT_FALSE (meter.computeMatch());
}

TEST (ReadoutMeter, TruePeakOfClosedFormTones)
{
    struct Case
    {
        // The tone's frequency as a fraction of the sample rate, the place of its crest in samples
        // after sample 0, and its peak level.
        double cyclesPerSample, peakPosition, dbfs;
    };
    const Case cases[] = {
        { 0.25, 0.5, -1.0 }, // fs/4 at 45 degrees: every sample is 3 dB under the peak
        { 0.25, 0.25, -3.0 },
        { 1.0 / 6.0, 0.5, -0.5 },
        { 0.1, 0.375, -6.0 },
        { 0.01, 0.0, -2.0 }, // a peak on a sample
    };
    for (const double sampleRate : { 44100.0, 48000.0, 96000.0 })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (std::to_string (c.cyclesPerSample) + " cycles per sample at " + std::to_string (sampleRate));
            // Solves 2 pi c n + phase = pi / 2 for a crest at n = peakPosition. With c = 0.25 and
            // position 0.5 the phase is pi / 4, so samples 0 and 1 both read 0.707 and the crest
            // lies midway between them.
            const double phase = std::numbers::pi / 2.0 - 2.0 * std::numbers::pi * c.cyclesPerSample * c.peakPosition;
            Programme p { metersignals::sine (sampleRate, c.cyclesPerSample * sampleRate, c.dbfs, 0.5, phase) };
            const double samplePeak = *std::max_element (p[0].begin(), p[0].end());

            k4748dsp::ReadoutMeter meter;
            meter.prepare (sampleRate, k4748dsp::MeterChannels::plain (1));
            feedOutput (meter, p);
            const auto r = meter.getReadouts();
            EXPECT_NEAR (r.truePeakMaxDb, c.dbfs, 0.1);
            // The true peak may not read below the largest sample. The small allowance covers
            // rounding to float, whose steps near 6 dB are about 5e-7.
            EXPECT_GE (r.truePeakMaxDb, 20.0 * std::log10 (samplePeak) - 1.0e-6);
        }
    }
}

TEST (ReadoutMeter, TruePeakIsTheSamplePeakDuringWarmUp)
{
    // fs/4 at 45 degrees: the samples are 3 dB under the true peak, which the interpolator only
    // finds once its history is full.
    k4748dsp::TruePeakInterpolator interpolator;
    const auto taps = k4748dsp::TruePeakInterpolator::designTaps();
    interpolator.reset();
    const auto tone = metersignals::sine (rate, rate / 4.0, 0.0, 0.01, std::numbers::pi / 4.0);
    double early = 0.0, late = 0.0;
    // The same index test picks the accumulator that is read and the one that is written, so
    // outputs of the first warmUpSamples calls gather in early and the rest in late.
    for (size_t i = 0; i < tone.size(); ++i)
        (i < k4748dsp::TruePeakInterpolator::warmUpSamples ? early : late) = std::max (i < k4748dsp::TruePeakInterpolator::warmUpSamples ? early : late,
                                                                              interpolator.process (tone[i], taps));
    EXPECT_NEAR (early, std::sqrt (0.5), 1.0e-9);
    EXPECT_NEAR (20.0 * std::log10 (late), 0.0, 0.1);
}

TEST (ReadoutMeter, ClipDepthHoldsThenReleases)
{
    k4748dsp::ReadoutMeter meter;
    meter.prepare (rate, k4748dsp::MeterChannels::plain (2));
    k4748dsp::Clipper::Stats stats;
    stats.ceiling = 0.5;
    // Clipping is counted at eight times the base rate: 3840 samples per channel stand for one
    // chunk of 480, or 10 ms. processedSamples then adds up both channels, 7680.
    stats.samplesPerChannel = 8 * chunk;
    stats.processedSamples = 2 * stats.samplesPerChannel;
    stats.clippedPerChannel = { 0, 0 };

    stats.peakBeforeCurve = 1.0; // 6.02 dB over the ceiling
    stats.clippedSamples = stats.processedSamples;
    stats.clippedPerChannel = { stats.samplesPerChannel, stats.samplesPerChannel };
    meter.measureClipping (stats);
    // 1.0 over a ceiling of 0.5 is a factor of 2, or 6.02 dB. One call must show it in full, with
    // no gradual rise.
    const double depth = 20.0 * std::log10 (2.0);
    EXPECT_NEAR (meter.getReadouts().clipDepthHoldDb, depth, 1.0e-5);

    // No clipping: held for 350 ms (35 calls of 10 ms), then exp(-1/(fs 0.3)) per sample.
    stats.peakBeforeCurve = 0.25;
    stats.clippedSamples = 0;
    stats.clippedPerChannel = { 0, 0 };
    for (int i = 0; i < 35; ++i)
        meter.measureClipping (stats);
    EXPECT_NEAR (meter.getReadouts().clipDepthHoldDb, depth, 1.0e-5);
    // The release works on the depth in dB: 20 calls are 9600 samples, exp(-9600 / 14400) is
    // 0.513, and 6.02 dB falls to about 3.09 dB.
    const int releaseCalls = 20;
    for (int i = 0; i < releaseCalls; ++i)
        meter.measureClipping (stats);
    const double released = depth * std::exp (-static_cast<double> (releaseCalls * chunk) / (rate * 0.3));
    EXPECT_NEAR (meter.getReadouts().clipDepthHoldDb, released, 1.0e-4);

    // The clipped share rose towards 100 % for one call of 10 ms with a 500 ms time constant, then fell.
    const double afterOne = 1.0 - std::exp (-static_cast<double> (chunk) / (rate * 0.5));
    // The 55 calls are the 35 held ones plus the 20 released ones, because the share has no hold
    // and falls from the first clean call. One call gives 1 - exp(-0.02) = 0.0198, and exp(-1.1) =
    // 0.333 leaves about 0.66 %.
    const double share = afterOne * std::exp (-static_cast<double> (55 * chunk) / (rate * 0.5));
    EXPECT_NEAR (meter.getReadouts().clipPercent, share * 100.0, 1.0e-3);
    // Both channels of the plain pair count as front and clipped alike, so the front balance
    // equals the overall share, while surround stays at exactly zero.
    EXPECT_NEAR (meter.clipBalance (k4748dsp::MeterChannels::front), share * 100.0, 1.0e-3);
    EXPECT_EQ (meter.clipBalance (k4748dsp::MeterChannels::surround), 0.0f);
}

TEST (ReadoutMeter, MatchFollowsTheShortTermDifference)
{
    struct Case
    {
        double inputDb, outputDb;
        float gain;
    };
    // The gain is input minus output loudness, bent by tanh so that it stays inside 18 dB either
    // way: a difference of -6 dB gives 18 tanh(-1/3), about -5.79 dB. A positive difference gives
    // no boost.
    const Case cases[] = {
        { -20.0, -14.0, 18.0f * std::tanh (-6.0f / 18.0f) },
        { -14.0, -20.0, 0.0f }, // the engine made it quieter: no gain
    };
    for (const auto& c : cases)
    {
        k4748dsp::ReadoutMeter meter;
        meter.prepare (rate, k4748dsp::MeterChannels::plain (2));
        // Three seconds fill the short-term window exactly once. Input and output keep separate
        // loudness histories, so the whole input can go in before the output.
        auto in = metersignals::stereoToneSequence (rate, { { c.inputDb, 3.0 } });
        auto out = metersignals::stereoToneSequence (rate, { { c.outputDb, 3.0 } });
        metersignals::feed (in, chunk, [&] (const juce::AudioBuffer<double>& b, int n) { meter.measureInput (b, n); });
        feedOutput (meter, out);
        ASSERT_TRUE (meter.computeMatch());
        EXPECT_NEAR (meter.getMatchGainDb(), c.gain, 0.02f);
        // Nothing is fed after computeMatch, so the drift is near zero in both cases, including
        // the one where no gain was given.
        EXPECT_NEAR (meter.getMatchDrift(), 0.0f, 0.02f);
    }
}

TEST (ReadoutMeter, RequestedResetAndNoAllocation)
{
    k4748dsp::ReadoutMeter meter;
    meter.prepare (rate, k4748dsp::MeterChannels::plain (2));
    auto tone = metersignals::stereoToneSequence (rate, { { -20.0, 8.0 } });
    k4748dsp::Clipper::Stats stats;
    stats.samplesPerChannel = 8 * chunk;
    stats.processedSamples = stats.samplesPerChannel;
    stats.peakBeforeCurve = 1.2;
    stats.clippedPerChannel = { 10, 10 };

    size_t allocations = 0;
    // Eight seconds make 800 chunks, so work that the meter does only now and then is counted as
    // well as the work of each call.
    metersignals::feed (tone,
                        chunk,
                        [&] (const juce::AudioBuffer<double>& b, int n)
                        {
                            // Lives for one chunk and covers just the meter's own calls; whatever
                            // feed does to build its buffers stays outside the count.
                            testsupport::ScopedAllocationCounter counter;
                            meter.measureInput (b, n);
                            meter.measureClipping (stats);
                            meter.measureOutput (b, n);
                            (void) meter.getReadouts();
                            allocations += counter.count();
                        });
    EXPECT_EQ (allocations, 0u);
    EXPECT_NEAR (meter.outputIntegrated(), -20.0f, 0.05f);
    EXPECT_TRUE (meter.hasValues());

    // The request alone changes no value. The next measureInput carries it out, here with a single
    // silent sample, and that one call also clears the output loudness and the true peak maximum.
    meter.requestReset();
    EXPECT_NEAR (meter.outputIntegrated(), -20.0f, 0.05f) << "the audio thread resets";
    juce::AudioBuffer<double> empty (2, 1);
    empty.clear();
    meter.measureInput (empty, 1);
    EXPECT_EQ (meter.outputIntegrated(), -100.0f);
    EXPECT_EQ (meter.getReadouts().truePeakMaxDb, -140.0f);
    EXPECT_FALSE (meter.hasValues());
}

TEST (ReadoutMeter, HugeSamplesNeverMakeAValueNaN)
{
    k4748dsp::ReadoutMeter meter;
    meter.prepare (rate, k4748dsp::MeterChannels::plain (2));
    // The square of 1e150 still fits in a double, but that of 1e300 overflows to infinity, so the
    // two channels strain the power sums in different ways even before the infinity and the NaN
    // are added.
    Programme huge { std::vector<double> (48000, 1.0e150), std::vector<double> (48000, -1.0e300) };
    huge[0][10] = std::numeric_limits<double>::infinity();
    huge[1][20] = std::numeric_limits<double>::quiet_NaN();
    auto tone = metersignals::stereoToneSequence (rate, { { -20.0, 4.0 } });
    metersignals::feed (huge, chunk, [&] (const juce::AudioBuffer<double>& b, int n) { meter.measureInput (b, n); });
    feedOutput (meter, huge);
    // Four seconds of tone push the burst out of the 3 s window. The short-term value can only
    // return to -20 if no filter or running sum was left holding a NaN or an infinity.
    feedOutput (meter, tone);

    const auto r = meter.getReadouts();
    for (const float v : { meter.outputIntegrated(), meter.inputIntegrated(), meter.outputShortTerm(), r.range, r.truePeakHoldDb, r.truePeakMaxDb })
        EXPECT_TRUE (std::isfinite (v)) << v;
    EXPECT_NEAR (meter.outputShortTerm(), -20.0f, 0.05f) << "the burst has left the 3 s window";
}

//==============================================================================
// The range from counted bins against the range over the sorted values themselves.
double sortedRange (std::vector<double> values)
{
    // First gate: values at or below -70 are dropped, and the powers of the rest are summed for
    // the mean that sets the second gate.
    std::vector<double> gated;
    double power = 0.0;
    for (const double v : values)
        if (v > -70.0)
        {
            gated.push_back (v);
            power += std::pow (10.0, (v + 0.691) / 10.0);
        }
    if (gated.size() < 2)
        return 0.0;
    // The mean is taken over powers, not decibels, and the second gate lies 20 below it. For -20
    // and -50 the mean is about -23.0 and the gate -43.0, so -50 is dropped, one value remains and
    // the range is 0.
    const double threshold = 10.0 * std::log10 (power / static_cast<double> (gated.size())) - 0.691 - 20.0;
    std::vector<double> kept;
    std::copy_if (gated.begin(), gated.end(), std::back_inserter (kept), [threshold] (double v) { return v >= threshold; });
    if (kept.size() < 2)
        return 0.0;
    std::sort (kept.begin(), kept.end());
    // Interpolates between the two nearest ranks. With five values q = 0.95 gives position 3.8, so
    // 0.2 of kept[3] plus 0.8 of kept[4]. Clamping the upper index keeps a q of 1 inside the
    // vector.
    const auto at = [&kept] (double q)
    {
        const double position = static_cast<double> (kept.size() - 1) * q;
        const auto below = static_cast<size_t> (position);
        const double fraction = position - static_cast<double> (below);
        return kept[below] * (1.0 - fraction) + kept[std::min (below + 1, kept.size() - 1)] * fraction;
    };
    // With only two values this comes to 0.85 of their distance, not the whole of it.
    return std::max (0.0, at (0.95) - at (0.10));
}

TEST (LoudnessRange, BinnedRangeAgreesWithTheSortedValues)
{
    std::mt19937 random (11);
    struct Case
    {
        const char* label;
        // The draws share one generator, so the values of a case depend on those drawn before it;
        // inserting or resizing a case changes the data of the later ones.
        std::function<double()> draw;
        int count;
    };
    std::normal_distribution<double> programme (-18.0, 4.0);
    std::uniform_real_distribution<double> wide (-90.0, 0.0);
    std::uniform_real_distribution<double> narrow (-23.2, -22.8);
    Case cases[] = {
        { "programme-like", [&] { return programme (random); }, 36000 },
        { "wide, partly under the gates", [&] { return wide (random); }, 5000 },
        { "narrow", [&] { return narrow (random); }, 300 },
        { "two values", [&] { return narrow (random); }, 2 },
        { "one value", [&] { return narrow (random); }, 1 },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        k4748dsp::LoudnessRange range;
        // The interpolated percentiles are needed here because sortedRange interpolates between
        // ranks too; the gap would show most with just two values.
        range.prepare (0.01, 10000, k4748dsp::LoudnessRange::Percentiles::interpolated);
        std::vector<double> values;
        for (int i = 0; i < c.count; ++i)
        {
            const double v = c.draw();
            values.push_back (v);
            // The power passed along is the one sortedRange derives for the same value, so both
            // sides set their relative gate from the same mean.
            range.add (v, std::pow (10.0, (v + 0.691) / 10.0));
        }
        EXPECT_NEAR (range.compute(), sortedRange (values), 0.05);
    }
}

} // namespace

// The block form sums several samples side by side: it must give, bit for bit, what the plain
// 32-tap sums written here give, and what the sample-by-sample form gives, warm-up included.
TEST (ReadoutMeter, TruePeakBlocksEqualThePlainSums)
{
    const auto taps = k4748dsp::TruePeakInterpolator::designTaps();
    std::mt19937 random (11);
    std::normal_distribution<double> white (0.0, 0.5);
    std::vector<double> x (3000);
    for (auto& v : x)
        v = white (random);

    const auto expected = testsupport::plainTruePeaks (x, taps);

    // Each form needs its own interpolator, because every sample fed in moves the history on.
    k4748dsp::TruePeakInterpolator single, blocks;
    single.reset();
    blocks.reset();
    std::vector<double> peaks (x.size(), 0.0);

    // Uneven calls, some of one sample, so that groups and passes end anywhere.
    for (size_t start = 0, call = 0; start < x.size(); ++call)
    {
        // Lengths run 1, 38, 75, 112, 149, 36 and so on, with the last one cut to what is left.
        const size_t n = std::min (x.size() - start, (size_t) (1 + (call * 37) % 150));
        blocks.processBlock (x.data() + start, (int) n, peaks.data() + start, taps);
        start += n;
    }

    for (size_t i = 0; i < x.size(); ++i)
    {
        ASSERT_EQ (peaks[i], expected[i]) << i;
        ASSERT_EQ (single.process (x[i], taps), expected[i]) << i;
    }
}

// The block peak compares in place of fmax: NaN must still count as silence, huge samples as
// the meters' bound, and the largest magnitude of either sign must win wherever it sits.
TEST (ReadoutMeter, BlockPeakIsTheLargestMeterableMagnitude)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<double> x (257, 0.25);
    EXPECT_EQ (k4748dsp::metermath::blockPeak (x.data(), (int) x.size()), 0.25);
    // Comparisons with NaN are false, so a NaN taken as the starting maximum would shut out all
    // later values. The -0.75 further on must win by magnitude, despite its sign.
    x[0] = nan;
    x[200] = -0.75;
    EXPECT_EQ (k4748dsp::metermath::blockPeak (x.data(), (int) x.size()), 0.75);
    // The length is odd, so the last sample is left over after any grouping in pairs and would be
    // lost if the remainder were skipped.
    x[256] = 0.9;
    EXPECT_EQ (k4748dsp::metermath::blockPeak (x.data(), (int) x.size()), 0.9);
    // The expected value is taken from meterable itself, so this check follows the bound if that
    // changes.
    x[17] = -inf;
    EXPECT_EQ (k4748dsp::metermath::blockPeak (x.data(), (int) x.size()), std::fabs (k4748dsp::metermath::meterable (-inf)));
    const double onlyNan[3] = {nan, nan, nan};
    EXPECT_EQ (k4748dsp::metermath::blockPeak (onlyNan, 3), 0.0);
}

// The block maximum skips samples whose history cannot beat the largest value so far: over noise,
// clipped noise (many samples at the top) and the quarter-rate pattern whose peaks lie between
// samples, in uneven calls from several floors, it must give the bits of the plain 32-tap sums.
TEST (ReadoutMeter, TruePeakBlockMaximumEqualsThePlainSums)
{
    using Interpolator = k4748dsp::TruePeakInterpolator;
    const auto taps = Interpolator::designTaps();
    // The reach must come from the same taps that are passed with it, since it decides which
    // samples can be skipped without changing the maximum.
    const auto reach = Interpolator::designReach (taps);
    std::mt19937 random (5);
    std::normal_distribution<double> white (0.0, 0.5);

    std::vector<std::vector<double>> signals (3, std::vector<double> (4000));
    for (size_t i = 0; i < 4000; ++i)
    {
        // Bursts of 350 loud samples alternate with 350 at a hundredth of the level, giving long
        // runs that can be skipped and sudden starts that cannot.
        signals[0][i] = white (random) * (i % 700 < 350 ? 1.0 : 0.01);
        signals[1][i] = std::clamp (4.0 * white (random), -0.9, 0.9);
        signals[2][i] = (i / 2) % 2 == 0 ? 0.5 : -0.5;
    }
    // One sample breaks the even pattern, whose crests between samples otherwise stay near 0.5
    // times the square root of 2, or 0.7071, which is also one of the floors.
    signals[2][3000] = 0.6;

    for (const auto& x : signals)
        for (const double floor : {0.0, 0.3, 0.7071, 2.0})
        {
            const auto expected = testsupport::plainTruePeaks (x, taps);

            Interpolator interpolator;
            for (size_t start = 0, call = 0; start < x.size(); ++call)
            {
                const size_t n = std::min (x.size() - start, (size_t) (1 + (call * 53) % 200));
                // The floor takes part in the maximum: a block with nothing above it must return
                // the floor itself.
                double plain = floor;
                for (size_t i = start; i < start + n; ++i)
                    plain = std::max (plain, expected[i]);
                // Skipped samples still have to enter the history, or the first outputs of a later
                // call would differ from the plain sums.
                ASSERT_EQ (interpolator.processBlockMaximum (x.data() + start, (int) n, floor, taps, reach), plain)
                    << start << " floor " << floor;
                start += n;
            }
        }
}

// The meter searches each block's true peak only above what the hold would ignore: the hold and
// the maximum it publishes must still be those of the plain block peaks through a plain hold,
// over peaks that rise, hold, release and rise again.
TEST (ReadoutMeter, TruePeakHoldAndMaximumEqualThePlainBlockPeaks)
{
    using Interpolator = k4748dsp::TruePeakInterpolator;
    const auto taps = Interpolator::designTaps();
    const int block = 512, total = block * 280; // about 3 s in whole blocks
    std::mt19937 random (9);
    std::normal_distribution<double> white (0.0, 0.3);
    std::vector<std::vector<double>> x (2, std::vector<double> ((size_t) total));
    for (size_t c = 0; c < 2; ++c)
    {
        double tilt = 0.0;
        for (size_t i = 0; i < x[c].size(); ++i)
        {
            // The feedback of 0.9 widens the noise from a deviation of 0.3 to about 0.69, so the
            // loud stretches run into the clamp.
            tilt = 0.9 * tilt + white (random);
            // Level steps every 0.4 s: loud, quieter (the hold runs out and releases), louder again.
            const double level = std::array{1.0, 0.6, 0.3, 0.8, 0.2, 1.1, 0.9, 0.4}[(i / 19200) % 8];
            x[c][i] = std::clamp (level * tilt, -0.999, 0.999) * (c == 0 ? 1.0 : 0.9);
        }
    }

    const auto plainPeak = [&] (size_t c, size_t i) { return testsupport::plainTruePeak (x[c], i, taps); };
    // The readouts are compared for equality, so this must repeat the meter's conversion,
    // including the cast to float. The limit of 1e-7 is -140 dB, so the floor joins on without a
    // step.
    const auto toDb = [] (double v) { return v > 1.0e-7 ? (float) (20.0 * std::log10 (v)) : -140.0f; };

    k4748dsp::ReadoutMeter meter;
    meter.prepare (rate, k4748dsp::MeterChannels::plain (2));
    // 16800 samples, counted down in whole blocks: after 32 blocks 416 remain, the 33rd takes the
    // counter to -96, and the 34th is the first to release.
    const int holdLength = (int) std::lround (rate * 0.35);
    const double release = std::exp (-1.0 / (rate * 0.3));
    double held = 0.0, maximum = 0.0;
    int counter = 0, releases = 0;
    juce::AudioBuffer<double> buffer (2, block);

    for (int at = 0; at < total; at += block)
    {
        // One peak is taken over both channels, because the meter keeps a single hold for them
        // all.
        double blockPeak = 0.0;
        for (size_t c = 0; c < 2; ++c)
            for (int i = 0; i < block; ++i)
            {
                buffer.setSample ((int) c, i, x[c][(size_t) (at + i)]);
                blockPeak = std::max (blockPeak, plainPeak (c, (size_t) (at + i)));
            }
        meter.measureOutput (buffer, block);

        // A block that only equals the held peak restarts the hold as well.
        if (blockPeak >= held)
        {
            held = blockPeak;
            counter = holdLength;
        }
        else if (counter < 1)
        {
            // A whole block is released in one step, a factor of about 0.965, on the linear value
            // and not in dB. The counter is not rearmed, so each further block releases until one
            // reaches the held value again.
            held = std::max (blockPeak, held * std::pow (release, (double) block));
            ++releases;
        }
        else
        {
            counter -= block;
        }
        maximum = std::max (maximum, blockPeak);

        const auto r = meter.getReadouts();
        ASSERT_EQ (r.truePeakHoldDb, toDb (held)) << "block at " << at;
        ASSERT_EQ (r.truePeakMaxDb, toDb (maximum)) << "block at " << at;
    }
    EXPECT_GT (releases, 20); // the hold ran out and released on many blocks
}

// Two lanes and a tail: whatever the length and wherever the largest magnitude, a NaN or an
// infinity sits, the block peak is the plain loop's over meterable samples.
TEST (ReadoutMeter, BlockPeakMatchesThePlainLoopAtEveryLengthAndPosition)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Length 0 still gets one pass, because the position loop runs at least once; it checks that
    // an empty block gives 0.
    for (int n = 0; n <= 9; ++n)
        for (int at = 0; at < std::max (n, 1); ++at)
            for (const double odd : {-0.8, 0.8, nan, -inf, 3.0e12})
            {
                std::vector<double> x ((size_t) n);
                // The filler cycles through -0.2, 0, 0.2, -0.1 and 0.1, so a magnitude of 0.8 wins
                // wherever it is put, while a NaN leaves the filler to decide.
                for (int i = 0; i < n; ++i)
                    x[(size_t) i] = 0.1 * ((i * 7) % 5) - 0.2;
                if (n > 0)
                    x[(size_t) at] = odd;
                double plain = 0.0;
                for (const double v : x)
                    plain = std::max (plain, std::fabs (k4748dsp::metermath::meterable (v)));
                ASSERT_EQ (k4748dsp::metermath::blockPeak (x.data(), n), plain) << n << " " << at << " " << odd;
            }
}

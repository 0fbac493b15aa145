/*
 * Drives a LoudnessMeter with synthetic programmes and compares its published readings with values
 * known from the signal. Most tests go through Bank, which prepares the meter and then feeds it in
 * small chunks; the meter keeps its state between feeds, so successive programmes count as one
 * continuous signal until a reset. Peaks, trim, gain reduction and timeline blocks are also driven
 * by direct calls. Some resets are only requests that take full effect once serviceRequests runs,
 * and the last test makes them from a second thread while the first one measures.
 */
#include "MeterSignals.h"
#include "dsp/meters/ChannelRoleMap.h"
#include "dsp/meters/LoudnessMeter.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

namespace
{
using metersignals::Programme;

constexpr double rate = 48000.0;
// 10 ms at 48 kHz: ten chunks fill one 100 ms loudness block, and the gain reduction test counts
// its hold and release times in chunks.
constexpr int chunk = 480;

struct Bank
{
    k4748dsp::LoudnessMeter meter;

    // The meter is prepared here, before anything can be measured, so a test needing another
    // layout or rate must pass it in. The chunk length stays 480 samples at other rates and
    // therefore lasts 5 ms at 96 kHz.
    explicit Bank (const k4748dsp::MeterChannels& channels = k4748dsp::MeterChannels::plain (2), double sampleRate = rate)
    {
        meter.prepare (sampleRate, 8.0 * sampleRate, channels, chunk);
    }

    // Feeds loudness, sample peak and correlation from the same chunk. True peak is not measured
    // here, so tests of it call measureTruePeak themselves. The -1 stands where
    // TimelineBlocksForLinkedInstances passes a sample position; these programmes are not placed
    // on a timeline.
    void output (Programme& p)
    {
        metersignals::feed (p,
                            chunk,
                            [this] (const juce::AudioBuffer<double>& b, int n)
                            {
                                meter.measureOutput (b, n, -1);
                                meter.measureOutputPeak (b, n);
                                meter.measureCorrelation (b, n);
                            });
    }

    // Measures input loudness only; input peaks need a separate call to measureInputPeaks.
    void input (Programme& p)
    {
        metersignals::feed (p, chunk, [this] (const juce::AudioBuffer<double>& b, int n) { meter.measureInput (b, n); });
    }
};

// The level is the peak of the sine in each channel. At 1 kHz the LUFS reading equals it: two
// channels at -23 dBFS peak have a mean square of -26 dB each, which add up to -23, and the
// filter's gain at 1 kHz cancels the -0.691 offset.
Programme stereoTone (double db, double seconds, double frequency = 1000.0)
{
    return metersignals::stereoToneSequence (rate, { { db, seconds } }, frequency);
}

TEST (LoudnessMeter, SilenceReadsNoSignalAndFullCorrelation)
{
    Bank bank;
    Programme silence { std::vector<double> (48000 * 5), std::vector<double> (48000 * 5) };
    bank.output (silence);
    bank.input (silence);

    const auto& m = bank.meter;
    for (const float v : { m.getMomentary(), m.getShortTerm(), m.getIntegrated(), m.getInputShortTerm(), m.getInputIntegrated(),
                           m.getOutputPeakDb(), m.getTruePeakDb() })
        EXPECT_EQ (v, -140.0f);
    // Without signal each reading has its own neutral value: the levels sit at the -140 floor,
    // range and peak-to-loudness at 0, correlation at 1. The differences are NaN, so code that
    // uses them must test for that first.
    EXPECT_EQ (m.getLoudnessRange(), 0.0f);
    EXPECT_EQ (m.getCorrelation(), 1.0f);
    EXPECT_TRUE (std::isnan (m.getShortTermDifference()));
    EXPECT_TRUE (std::isnan (m.getIntegratedDifference()));
    EXPECT_EQ (m.getPeakToLoudness(), 0.0f);
}

TEST (LoudnessMeter, IntegratedWaitsForTheFirstGatingBlockAndRangeForThreeSeconds)
{
    Bank bank;
    auto first = stereoTone (-23.0, 0.3);
    bank.output (first);
    EXPECT_EQ (bank.meter.getIntegrated(), -140.0f) << "three blocks are not yet a 400 ms gating block";
    EXPECT_NEAR (bank.meter.getShortTerm(), -23.0f, 0.05f) << "short-term reads the blocks there are";

    auto fourth = stereoTone (-23.0, 0.1);
    bank.output (fourth);
    EXPECT_NEAR (bank.meter.getIntegrated(), -23.0f, 0.05f);
    EXPECT_NEAR (bank.meter.getMomentary(), -23.0f, 0.05f);

    // Range: the first short-term value is taken at 3 s, a second one at 4 s.
    auto more = metersignals::stereoToneSequence (rate, { { -30.0, 3.5 } });
    // This brings the total to 3.9 s, just short of the second short-term value. The one taken at
    // 3 s covers 0.4 s at -23 and 2.6 s at -30, about -28.1 LUFS. The value at 4 s covers -30
    // alone, so the two lie about 1.9 LU apart.
    bank.output (more);
    EXPECT_EQ (bank.meter.getLoudnessRange(), 0.0f) << "one short-term value at 3 s is not a range";
    auto last = metersignals::stereoToneSequence (rate, { { -30.0, 0.1 } });
    bank.output (last);
    EXPECT_GT (bank.meter.getLoudnessRange(), 0.5f);
}

TEST (LoudnessMeter, GatesIgnoreQuietBlocks)
{
    // Segments are pairs of level in dBFS and length in seconds. With 20 s at -23 and 20 s at -37
    // the ungated mean is about -25.8 LUFS, which puts the relative gate at -35.8 and leaves the
    // -37 part out. The relative gate would drop the -73 part as well, so it is the last case,
    // with nothing louder beside it, that isolates the absolute gate.
    struct Case
    {
        const char* label;
        std::vector<std::pair<double, double>> segments;
        float expected;
    };
    // -73 dBFS reads about -73 LUFS: under the absolute gate. -37 dBFS is 14 LU under -23: under the relative gate.
    const Case cases[] = {
        { "absolute gate", { { -23.0, 20.0 }, { -73.0, 20.0 } }, -23.0f },
        { "relative gate", { { -23.0, 20.0 }, { -37.0, 20.0 } }, -23.0f },
        { "under the absolute gate only", { { -75.0, 5.0 } }, -140.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        Bank bank;
        auto p = metersignals::stereoToneSequence (rate, c.segments);
        bank.output (p);
        // The transition blocks mix both levels; they pass the gates and move the reading a little.
        EXPECT_NEAR (bank.meter.getIntegrated(), c.expected, 0.1f);
    }
}

TEST (LoudnessMeter, SurroundChannelsOfTheRoleMapAreWeighted)
{
    using CS = juce::AudioChannelSet;
    const std::set<CS::ChannelType> surrounds { CS::leftSurround, CS::rightSurround, CS::leftSurroundSide,
                                                CS::rightSurroundSide, CS::leftSurroundRear, CS::rightSurroundRear };
    const std::set<CS::ChannelType> heights { CS::topFrontLeft, CS::topFrontRight, CS::topSideLeft,
                                              CS::topSideRight, CS::topRearLeft, CS::topRearRight };
    struct Case
    {
        CS layout;
        // The LFE is not measured, so 7.1.4 has 11 measured channels out of 12: three in front,
        // four weighted surrounds and four heights at weight 1.
        size_t measured, weighted, height;
    };
    const Case cases[] = {
        { CS::stereo(), 2, 0, 0 },
        { CS::create5point1(), 5, 2, 0 },
        { CS::create7point1(), 7, 4, 0 },
        { CS::create7point1point4(), 11, 4, 4 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.layout.getDescription().toStdString());
        const auto channels = k4748dsp::MeterChannels::fromRoles (k4748dsp::ChannelRoleMap::fromLayout (c.layout), k4748dsp::SpeakerRoles::fromLayout (c.layout));
        ASSERT_EQ (channels.measured.size(), c.measured);
        size_t weighted = 0, height = 0;
        // measured, weights and groups run in parallel: entry i of each describes the same
        // channel, and measured[i] is that channel's index in the layout. Groups are 0 for front,
        // 1 for surround and 2 for height.
        for (size_t i = 0; i < channels.measured.size(); ++i)
        {
            const auto type = c.layout.getTypeOfChannel (channels.measured[i]);
            SCOPED_TRACE (CS::getAbbreviatedChannelTypeName (type).toStdString());
            const bool isSurround = surrounds.count (type) > 0;
            EXPECT_EQ (channels.weights[i], isSurround ? 1.41 : 1.0);
            EXPECT_EQ (channels.groups[i], isSurround ? 1 : (heights.count (type) > 0 ? 2 : 0));
            weighted += isSurround ? 1 : 0;
            height += channels.groups[i] == 2 ? 1 : 0;
        }
        EXPECT_EQ (weighted, c.weighted);
        EXPECT_EQ (height, c.height);
    }

    // One surround at -20 dBFS reads 1.5 dB above one front channel at the same level.
    const auto layout = juce::AudioChannelSet::create5point1();
    const auto channels = k4748dsp::MeterChannels::fromRoles (k4748dsp::ChannelRoleMap::fromLayout (layout), k4748dsp::SpeakerRoles::fromLayout (layout));
    const int surround = layout.getChannelIndexForType (juce::AudioChannelSet::leftSurround);
    const int front = layout.getChannelIndexForType (juce::AudioChannelSet::left);
    float readings[2] {};
    // Both runs use the same 5.1 weights and the same tone, and only the channel carrying it
    // changes. The filter gain and offset cancel in the difference, which leaves the weight alone:
    // 10 * log10 (1.41) = 1.49 dB.
    for (const int which : { 0, 1 })
    {
        Programme p (6, std::vector<double> (static_cast<size_t> (rate * 2)));
        p[static_cast<size_t> (which == 0 ? front : surround)] = metersignals::sine (rate, 1000.0, -20.0, 2.0);
        Bank bank (channels);
        bank.output (p);
        readings[which] = bank.meter.getIntegrated();
    }
    EXPECT_NEAR (readings[1] - readings[0], 10.0 * std::log10 (1.41), 0.01);
}

TEST (LoudnessMeter, TruePeakOfTheFoldDownMatchesClosedFormTones)
{
    struct Case
    {
        double cyclesPerSample;
        double peakPosition; // fraction of a sample after a sample where the sine peaks
        double dbfs;
    };
    // In each case no sample lands on the crest. The highest samples lie about 3.0, 0.7, 1.25 and
    // 0.24 dB under the true peak, so a plain sample peak would miss the 0.1 dB tolerance every
    // time.
    const Case cases[] = {
        { 0.25, 0.5, -1.0 },    // fs/4 at 45 degrees: samples read 3 dB under the true peak
        { 0.25, 0.25, -3.0 },
        { 1.0 / 6.0, 0.5, -0.5 },
        { 0.1, 0.375, -6.0 },
    };
    for (const double sampleRate : { 44100.0, 48000.0, 96000.0 })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (std::to_string (c.cyclesPerSample) + " cycles per sample at " + std::to_string (sampleRate));
            // Sample k sits at 90 degrees - 360 degrees * f * (k0 + position) before the peak.
            const double phase = std::numbers::pi / 2.0 - 2.0 * std::numbers::pi * c.cyclesPerSample * c.peakPosition;
            const auto tone = metersignals::sine (sampleRate, c.cyclesPerSample * sampleRate, c.dbfs, 0.5, phase);
            Programme folded (6, std::vector<double> (tone.size()));
            // Channel 1 alone carries the tone, so the reading has to come from there and not from
            // the silent channel 0.
            folded[1] = tone;

            Bank bank (k4748dsp::MeterChannels::plain (2), sampleRate);
            // The abrupt start rings above the tone's level: measure the steady tone after 100 ms.
            int fed = 0;
            metersignals::feed (folded,
                                chunk,
                                [&] (const juce::AudioBuffer<double>& b, int n)
                                {
                                    // True for one chunk only, the one that reaches 100 ms: at 48
                                    // kHz that is when fed is 4320. The reset comes before the
                                    // measurement, so this chunk already counts towards the steady
                                    // tone. Resetting on later chunks too would discard peaks that
                                    // should be held.
                                    if (fed < sampleRate * 0.1 && fed + n >= sampleRate * 0.1)
                                        bank.meter.resetTruePeak();
                                    bank.meter.measureTruePeak (b, n);
                                    fed += n;
                                });
            EXPECT_NEAR (bank.meter.getTruePeakDb(), c.dbfs, 0.1);
        }
    }
}

TEST (LoudnessMeter, PeaksRiseOnlyUntilReset)
{
    Bank bank;
    auto& m = bank.meter;
    auto loud = stereoTone (-6.0, 0.2);
    auto quiet = stereoTone (-20.0, 0.2);
    bank.output (loud);
    bank.output (quiet);
    EXPECT_NEAR (m.getOutputPeakDb(), -6.0f, 0.01f);

    m.resetOutputPeak();
    EXPECT_EQ (m.getOutputPeakDb(), -140.0f);
    bank.output (quiet);
    EXPECT_NEAR (m.getOutputPeakDb(), -20.0f, 0.01f);

    // Input peaks: the right channel only; mono reads its one channel on both sides.
    Programme rightOnly { std::vector<double> (4800), metersignals::sine (rate, 1000.0, -12.0, 0.1) };
    metersignals::feed (rightOnly, chunk, [&] (const juce::AudioBuffer<double>& b, int n) { m.measureInputPeaks (b, n); });
    EXPECT_EQ (m.getInputPeakDbL(), -140.0f);
    EXPECT_NEAR (m.getInputPeakDbR(), -12.0f, 0.01f);
    // The mono tone has to be louder than the earlier -12 dBFS on the right. Peaks hold without a
    // reset, so a quieter tone would leave the right side unchanged and prove nothing about it.
    Programme mono { metersignals::sine (rate, 1000.0, -3.0, 0.1) };
    metersignals::feed (mono, chunk, [&] (const juce::AudioBuffer<double>& b, int n) { m.measureInputPeaks (b, n); });
    EXPECT_NEAR (m.getInputPeakDbL(), -3.0f, 0.01f);
    EXPECT_NEAR (m.getInputPeakDbR(), -3.0f, 0.01f);
}

TEST (LoudnessMeter, TrimmedOversampledPeakAndOver)
{
    Bank bank;
    auto& m = bank.meter;
    juce::AudioBuffer<double> up (2, 64);
    up.clear();
    // A single sample in the second channel is enough, so the peak must be taken over both
    // channels. 0.9 is -0.92 dB: under full scale with no trim, and +0.58 dB with a trim of 1.5
    // dB.
    up.setSample (1, 10, 0.9);

    m.setTrim (0.0f);
    m.measureTrimmedOversampledPeak (up, 64);
    EXPECT_FALSE (m.isOver());
    EXPECT_NEAR (m.getTrimmedOversampledPeakDb(), 20.0f * std::log10 (0.9f), 0.001f);

    m.setTrim (1.5f); // 0.9 raised by 1.5 dB passes full scale
    m.measureTrimmedOversampledPeak (up, 64);
    EXPECT_TRUE (m.isOver());
    EXPECT_NEAR (m.getTrimmedOversampledPeakDb(), 20.0f * std::log10 (0.9f) + 1.5f, 0.001f);

    // The peak also holds its maximum, so this pass cannot lower the +0.58 dB of the one before;
    // it can only show that nothing was added.
    m.setTrim (-120.0f); // a muted trim adds nothing and takes nothing away
    m.measureTrimmedOversampledPeak (up, 64);
    EXPECT_NEAR (m.getTrimmedOversampledPeakDb(), 20.0f * std::log10 (0.9f) + 1.5f, 0.001f);
    // The over flag was raised by the 1.5 dB pass, and this call takes it down.
    m.clearOver();
    EXPECT_FALSE (m.isOver());
}

TEST (LoudnessMeter, CorrelationOfInPhaseOppositeAndUnrelatedChannels)
{
    const auto a = metersignals::pinkNoise (rate, -20.0, 2.0, 7);
    const auto b = metersignals::pinkNoise (rate, -20.0, 2.0, 8);
    std::vector<double> inverted (a.size());
    std::transform (a.begin(), a.end(), inverted.begin(), [] (double x) { return -x; });
    std::vector<double> white (a.size());
    std::mt19937 random (3);
    // Unit variance puts many samples beyond full scale. That does no harm, because correlation is
    // normalised by the power of both channels and does not depend on level.
    std::normal_distribution<double> gauss;
    std::vector<double> white2 (a.size());
    for (size_t i = 0; i < a.size(); ++i)
    {
        white[i] = gauss (random);
        white2[i] = gauss (random);
    }

    struct Case
    {
        const char* label;
        Programme programme;
        float expected;
    };
    // With one side silent the normalising power is zero and correlation has no defined value; the
    // meter then reports 1, as it does for mono and for silence.
    Case cases[] = {
        { "same signal", { a, a }, 1.0f },
        { "one side inverted", { a, inverted }, -1.0f },
        { "unrelated white noise", { white, white2 }, 0.0f },
        { "mono", { a }, 1.0f },
        { "one side silent", { a, std::vector<double> (a.size()) }, 1.0f },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        Bank bank;
        bank.output (c.programme);
        EXPECT_NEAR (bank.meter.getCorrelation(), c.expected, 0.01f);
    }
    // Unrelated pink noise is correlated only at random: small, not exactly 0.
    Bank pink;
    Programme pair { a, b };
    pink.output (pair);
    // Pink noise has much of its power at low frequencies, which gives few independent swings in a
    // given time. Its chance correlation is therefore larger than that of white noise, hence the
    // wider bound.
    EXPECT_LT (std::abs (pink.meter.getCorrelation()), 0.1f);
}

TEST (LoudnessMeter, GainReductionHoldsHalfASecondThenFallsTwentyDbPerSecond)
{
    Bank bank;
    auto& m = bank.meter;
    // The first value feeds the sustained readout and the second the fast one with its hold. The
    // maximum follows their sum, 1 + 6 = 7 dB.
    m.updateGainReductionHold (1.0f, 6.0f, chunk);
    EXPECT_EQ (m.getFastGainReduction(), 6.0f);
    EXPECT_EQ (m.getSustainedGainReduction(), 1.0f);
    EXPECT_EQ (m.getGainReductionMax(), 7.0f);

    // 500 ms of smaller values: still held.
    for (int i = 0; i < 50; ++i)
        m.updateGainReductionHold (0.0f, 1.0f, chunk);
    EXPECT_EQ (m.getFastGainReduction(), 6.0f);

    // Then 100 ms of release: 2 dB lower.
    for (int i = 0; i < 10; ++i)
        m.updateGainReductionHold (-2.0f, 1.0f, chunk);
    EXPECT_NEAR (m.getFastGainReduction(), 4.0f, 1.0e-3f);
    EXPECT_EQ (m.getSustainedGainReduction(), 0.0f) << "the sustained readout is never negative";

    // Never below the current value, and the maximum only rises.
    for (int i = 0; i < 100; ++i)
        m.updateGainReductionHold (0.0f, 1.0f, chunk);
    EXPECT_EQ (m.getFastGainReduction(), 1.0f);
    EXPECT_EQ (m.getGainReductionMax(), 7.0f);
    // Returns the maximum as it was and sets it to zero in the same call, so a caller can show the
    // last value while clearing it.
    EXPECT_EQ (m.clearPublished(), 7.0f);
    EXPECT_EQ (m.getGainReductionMax(), 0.0f);
}

TEST (LoudnessMeter, MatchCapturesTheEnginesLoudnessChange)
{
    struct Case
    {
        double inputDb, outputDb;
        bool available;
        float gain;
    };
    // A 1 kHz stereo tone at x dBFS reads x LUFS.
    const Case cases[] = {
        { -14.0, -11.0, true, 18.0f * std::tanh (-3.0f / 18.0f) },
        { -40.0, -10.0, true, 18.0f * std::tanh (-30.0f / 18.0f) },
        { -11.0, -14.0, true, 0.0f },
        { -90.0, -14.0, false, 0.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.inputDb) + " in, " + std::to_string (c.outputDb) + " out");
        Bank bank;
        auto in = stereoTone (c.inputDb, 1.0);
        auto out = stereoTone (c.outputDb, 1.0);
        bank.input (in);
        bank.output (out);
        EXPECT_EQ (bank.meter.computeMatch(), c.available);
        EXPECT_NEAR (bank.meter.getMatchGainDb(), c.gain, 0.02f);
        if (c.available)
        {
            // The offset keeps the sign of input minus output, -3 for the first case. Drift is the
            // change since that capture, so it is zero while nothing further has been measured.
            EXPECT_NEAR (bank.meter.getShortTermOffset(), c.inputDb - c.outputDb, 0.02);
            EXPECT_NEAR (bank.meter.getShortTermDrift(), 0.0f, 0.02f);
        }
    }
}

TEST (LoudnessMeter, ResetsAreRequestsTheAudioThreadTakes)
{
    Bank bank;
    auto& m = bank.meter;
    auto tone = stereoTone (-20.0, 5.0);
    bank.output (tone);
    ASSERT_NEAR (m.getIntegrated(), -20.0f, 0.05f);
    ASSERT_GT (m.getOutputGatedCount(), 0);

    // A request hides the published reading straight away but leaves the gated blocks in place.
    // They belong to the measuring thread, which drops them in serviceRequests; clearing them from
    // the requesting thread would race with a measurement.
    m.requestResetIntegrated();
    EXPECT_EQ (m.getIntegrated(), -140.0f) << "shown at once";
    EXPECT_GT (m.getOutputGatedCount(), 0) << "the list is the audio thread's to clear";
    m.serviceRequests();
    EXPECT_EQ (m.getOutputGatedCount(), 0);

    // Blocks left over from five seconds at -20 would outweigh this one second and hold the
    // reading above -21 LUFS, far outside the tolerance.
    auto quieter = stereoTone (-30.0, 1.0);
    bank.output (quieter);
    EXPECT_NEAR (m.getIntegrated(), -30.0f, 0.05f) << "nothing of the louder part is left";

    // The full reset goes further than the integrated one: it also clears the output peak and the
    // short-term reading.
    m.requestReset();
    m.serviceRequests();
    EXPECT_TRUE (m.takeMatchUnavailable()) << "a meter reset leaves no measurement for a Match";
    EXPECT_EQ (m.getOutputPeakDb(), -140.0f);
    EXPECT_EQ (m.getShortTerm(), -140.0f);

    // Changing the channel mode starts all loudness afresh.
    bank.output (tone);
    m.setChannelMode (k4748dsp::LoudnessMeter::foldDownMode);
    m.serviceRequests();
    EXPECT_EQ (m.getIntegrated(), -140.0f);
    EXPECT_TRUE (m.isMatchUnavailable());
}

TEST (LoudnessMeter, HugeSamplesNeverMakeAValueNaN)
{
    Bank bank (k4748dsp::MeterChannels::plain (2));
    auto& m = bank.meter;
    auto before = stereoTone (-20.0, 4.0);
    // The burst lasts 300 ms. Squaring 1e150 still fits a double, but squaring 1e300 overflows to
    // infinity, so the power sums are at risk even without the infinite and NaN samples placed in
    // it.
    Programme huge { std::vector<double> (4800 * 3, 1.0e150), std::vector<double> (4800 * 3, -1.0e300) };
    huge[0][100] = std::numeric_limits<double>::infinity();
    huge[1][200] = std::numeric_limits<double>::quiet_NaN();
    auto after = stereoTone (-20.0, 4.0);
    bank.output (before);
    bank.input (huge);
    bank.output (huge);
    bank.output (after);
    metersignals::feed (huge, chunk, [&] (const juce::AudioBuffer<double>& b, int n) { m.measureTruePeak (b, n); });

    // isfinite also rejects infinity, so a reading that overflowed fails here as well as a NaN.
    for (const float v : { m.getMomentary(), m.getShortTerm(), m.getIntegrated(), m.getLoudnessRange(), m.getInputIntegrated(),
                           m.getInputShortTerm(), m.getOutputPeakDb(), m.getCorrelation(), m.getTruePeakDb() })
        EXPECT_TRUE (std::isfinite (v)) << v;
    EXPECT_NEAR (m.getMomentary(), -20.0f, 0.05f) << "the burst has left the 400 ms window";
    EXPECT_NEAR (m.getCorrelation(), 1.0f, 0.01f) << "and the correlation window";

    m.requestReset();
    m.serviceRequests();
    // The same tone must read correctly after a reset, which would fail if a NaN had stayed in the
    // filter state or in the block sums.
    bank.output (after);
    EXPECT_NEAR (m.getIntegrated(), -20.0f, 0.05f);
}

TEST (LoudnessMeter, NoAllocationAfterPrepare)
{
    const auto layout = juce::AudioChannelSet::create5point1();
    const auto channels = k4748dsp::MeterChannels::fromRoles (k4748dsp::ChannelRoleMap::fromLayout (layout), k4748dsp::SpeakerRoles::fromLayout (layout));
    Bank bank (channels);
    auto& m = bank.meter;
    Programme p (6, metersignals::sine (rate, 440.0, -20.0, 12.0));
    std::vector<double> up (static_cast<size_t> (8 * chunk), 0.5);

    size_t allocations = 0;
    metersignals::feed (p,
                        chunk,
                        [&] (const juce::AudioBuffer<double>& b, int n)
                        {
                            // The counter lives only around the meter calls, so whatever feed
                            // allocates for its own buffers stays out of the sum.
                            testsupport::ScopedAllocationCounter counter;
                            m.measureInput (b, n);
                            m.measureInputPeaks (b, n);
                            // The position is 1000 for every chunk, so seen as a timeline it jumps
                            // back 480 samples each time instead of running on.
                            m.measureOutput (b, n, 1000);
                            m.measureOutputPeak (b, n);
                            m.measurePeakAfterTrim (b, n);
                            m.measureTruePeak (b, n);
                            m.measureCorrelation (b, n);
                            m.updateGainReductionHold (1.0f, 2.0f, n);
                            m.requestResetIntegrated();
                            m.requestResetLoudnessRange();
                            allocations += counter.count();
                        });
    // A second counter covers the full reset and its servicing, which run after the feed; the
    // expectation adds both counts.
    testsupport::ScopedAllocationCounter counter;
    m.requestReset();
    m.serviceRequests();
    EXPECT_EQ (allocations + counter.count(), 0u);
}

TEST (LoudnessMeter, TimelineBlocksForLinkedInstances)
{
    Bank bank;
    auto& m = bank.meter;
    juce::AudioBuffer<double> tone (2, 4800 * 2);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < tone.getNumSamples(); ++i)
            tone.setSample (c, i, 0.5);

    // Starting half-way into block 3: block 3 is finished with its second half; DC passes the shelf
    // unchanged but not the high-pass, so only the count of blocks and their indices are exact.
    m.measureOutput (tone, 4800, 3 * 4800 + 2400);
    ASSERT_EQ (m.getFinishedBlockCount(), 1);
    EXPECT_EQ (m.getFinishedBlock (0).index, 3);

    // Continues without a gap from 21600 to 31200, passing the ends of block 4 at 24000 and block
    // 5 at 28800. The count covers the latest call only, so it is 2 and not 3.
    m.measureOutput (tone, 4800 * 2, 4 * 4800 + 2400);
    ASSERT_EQ (m.getFinishedBlockCount(), 2);
    EXPECT_EQ (m.getFinishedBlock (0).index, 4);
    EXPECT_EQ (m.getFinishedBlock (1).index, 5);
    EXPECT_GT (m.getFinishedBlock (1).meanPower, 0.0);
}

TEST (LoudnessMeter, ResetsFromAnotherThreadWhileMeasuring)
{
    Bank bank;
    auto& m = bank.meter;
    auto tone = stereoTone (-20.0, 20.0);
    std::atomic<bool> done { false };

    std::thread editor (
        [&]
        {
            // Every request and reset a second thread may make runs in a tight loop against the
            // measurement. Nothing is checked meanwhile, because any reading may have been cleared
            // a moment before.
            while (! done.load())
            {
                m.requestResetIntegrated();
                m.requestResetLoudnessRange();
                m.resetOutputPeak();
                m.resetInputPeaks();
                m.resetTruePeak();
                m.clearPublished();
                m.computeMatch();
                m.takeMatchUnavailable();
                (void) m.getIntegrated();
                (void) m.getLoudnessRange();
                m.requestReset();
                std::this_thread::yield();
            }
        });
    bank.output (tone);
    bank.input (tone);
    done.store (true);
    // The thread has to end before the readings are checked, or another reset could wipe them.
    editor.join();

    // Takes a request that may still be pending from the loop. Left in place, it could clear the
    // settling tone's measurement and fail the checks below.
    m.serviceRequests();
    auto settle = stereoTone (-20.0, 1.0);
    bank.output (settle);
    EXPECT_NEAR (m.getIntegrated(), -20.0f, 0.05f);
    EXPECT_NEAR (m.getOutputPeakDb(), -20.0f, 0.01f);
}

} // namespace

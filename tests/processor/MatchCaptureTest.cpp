/*
 * These tests feed tones to a prepared plug-in, switch Match on and compare the gain it captures
 * with the input-minus-output loudness difference. Some cases fill the meter bank directly, while
 * the last one renders audio through the processor. Loudness has to be measured before the switch,
 * because the gain is taken at the moment of switching and a request without a measurement is
 * refused.
 */
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace testsupport;

namespace
{
constexpr double rate = 48000.0;

// A stereo 1 kHz sine whose BS.1770 loudness is `lufs` (stereo sine at A dBFS reads A LUFS).
juce::AudioBuffer<double> toneAt (double lufs, int samples)
{
    return makeSine<double> (2, samples, rate, 1000.0, std::pow (10.0, lufs / 20.0));
}

// Feeds the meter bank directly: input at one loudness, engine output at another.
void measure (PluginProcessor& p, double inLufs, double outLufs, double seconds)
{
    auto& meter = p.getMeterBank();
    const int block = 480;
    // One block holds exactly ten cycles of 1 kHz at 48 kHz, so repeating the same buffer gives an
    // unbroken tone.
    const auto in = toneAt (inLufs, block);
    const auto out = toneAt (outLufs, block);
    // The cast binds before the division: 2.0 s gives 96000 / 480 = 200 blocks.
    for (int b = 0; b < (int) (seconds * rate) / block; ++b)
    {
        meter.measureInput (in, block);
        meter.measureOutput (out, block, -1);
    }
}
} // namespace

TEST (MatchCapture, CapturesTheSoftLimitedDifferenceWhenSwitchedOn)
{
    struct Case
    {
        double inLufs, outLufs, expectedGainDb;
    };
    const Case cases[] = {
        { -14.0, -11.0, 18.0 * std::tanh (-3.0 / 18.0) },  // about -2.97 dB
        { -40.0, -10.0, 18.0 * std::tanh (-30.0 / 18.0) }, // about -16.76 dB
        { -11.0, -14.0, 0.0 },                              // an engine that lowers gets no gain
    };

    for (const auto& c : cases)
    {
        // Each case needs a new processor, or loudness from the case before would mix into the
        // measurement.
        auto p = makePrepared (rate, 480);
        measure (*p, c.inLufs, c.outLufs, 2.0);
        setPlain (*p, ids::match, 1.0f);
        EXPECT_EQ (p->getMirrors().match.load(), 1.0f) << c.inLufs << " " << c.outLufs;
        EXPECT_NEAR (p->getMeterBank().getMatchGainDb(), c.expectedGainDb, 0.02) << c.inLufs << " " << c.outLufs;
        EXPECT_FALSE (p->getMeterBank().isMatchUnavailable());
        // The third case would give 18 * tanh (3 / 18), about +2.97 dB, and the cap at zero turns
        // that into no gain.
        EXPECT_NEAR (p->boreaMatchDrift(), (float) juce::jmin (0.0, 18.0 * std::tanh ((c.inLufs - c.outLufs) / 18.0)), 0.02f);

        setPlain (*p, ids::match, 0.0f);
        EXPECT_EQ (p->getMirrors().match.load(), 0.0f);
        EXPECT_EQ (p->getMeterBank().getMatchGainDb(), 0.0f);
    }
}

TEST (MatchCapture, RefusesWithoutAMeasurementAndRaisesTheFlag)
{
    auto p = makePrepared (rate, 480);
    EXPECT_TRUE (std::isnan (p->boreaMatchDrift()));

    setPlain (*p, ids::match, 1.0f);
    EXPECT_EQ (p->getMirrors().match.load(), 0.0f);
    EXPECT_TRUE (p->getMeterBank().takeMatchUnavailable());

    setPlain (*p, ids::quorMatch, 1.0f);
    EXPECT_EQ (p->getMirrors().quorMatch.load(), 0.0f);
    EXPECT_TRUE (p->getReadoutMeter().takeMatchUnavailable());
}

TEST (MatchCapture, HalfIsOffJustAboveIsOn)
{
    auto p = makePrepared (rate, 480);
    // Without this measurement the 0.51 request below would be refused and would read as off,
    // whatever the threshold.
    measure (*p, -14.0, -11.0, 2.0);
    p->parameterChanged (ids::match, 0.5f);
    EXPECT_EQ (p->getMirrors().match.load(), 0.0f);
    p->parameterChanged (ids::match, 0.51f);
    EXPECT_EQ (p->getMirrors().match.load(), 1.0f);
    // The mirror is 1 here, so reading 0 afterwards shows that NaN switches Match off and is not
    // merely ignored.
    p->parameterChanged (ids::match, std::nanf (""));
    EXPECT_EQ (p->getMirrors().match.load(), 0.0f);
}

TEST (MatchCapture, TheChainAppliesTheCapturedGain)
{
    // K47 raises a quiet tone by its Gain; Match takes that rise back off the output.
    auto p = makePrepared (rate, 480);
    setPlain (*p, ids::k48In, 0.0f);
    setPlain (*p, ids::gain, 6.0f);
    setPlain (*p, ids::energy, 0.0f); // no drift
    auto tone = toneAt (-40.0, (int) (rate * 3));
    renderInBlocks (*p, tone, 480);

    auto peakDbOfSecondHalf = [] (const juce::AudioBuffer<double>& b)
    {
        // Only the second half counts, which keeps start-up and gain ramps out of the peak.
        double peak = 0.0;
        for (int i = b.getNumSamples() / 2; i < b.getNumSamples(); ++i)
            peak = juce::jmax (peak, std::abs (b.getSample (0, i)));
        return 20.0 * std::log10 (peak);
    };
    const double before = peakDbOfSecondHalf (tone);

    setPlain (*p, ids::match, 1.0f);
    ASSERT_EQ (p->getMirrors().match.load(), 1.0f);
    const double captured = p->getMeterBank().getMatchGainDb();
    // A 6 dB rise is softened to about -5.79 dB.
    EXPECT_NEAR (captured, 18.0 * std::tanh (-6.0 / 18.0), 0.3);

    auto more = toneAt (-40.0, (int) (rate * 1));
    renderInBlocks (*p, more, 480);
    EXPECT_NEAR (peakDbOfSecondHalf (more) - before, captured, 0.05);
}

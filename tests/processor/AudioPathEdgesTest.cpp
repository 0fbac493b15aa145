/*
 * Renders DC, noise, sines and silence through whole processors and compares the results with
 * independently derived values: the oversampler round trip, closed formulas and expected levels.
 * Audio is processed in place block by block, after which the buffer or the processor's read-outs
 * are checked. Parameters set after preparation may still be gliding, so tests prepare again or
 * render a run-in where they need settled values. Timing rests on the 48 kHz rate shared here,
 * which lets sample counts stand for milliseconds.
 */
#include "dsp/oversampling/Oversampler.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace testsupport;

namespace
{
constexpr double rate = 48000.0;

// Computes what a processor with both engines switched out should yield before its start fade. One
// Oversampler serves the whole run because its state carries over from block to block. The input
// length must be a whole multiple of block, since the loop copies a full block on every pass.
juce::AudioBuffer<double> roundTripOf (const juce::AudioBuffer<double>& in, int block)
{
    k4748dsp::Oversampler reference;
    reference.prepare (rate, block, in.getNumChannels());
    juce::AudioBuffer<double> out (in.getNumChannels(), in.getNumSamples());
    juce::AudioBuffer<double> scratch (in.getNumChannels(), block);
    for (int start = 0; start < in.getNumSamples(); start += block)
    {
        for (int c = 0; c < in.getNumChannels(); ++c)
            scratch.copyFrom (c, 0, in, c, start, block);
        reference.processUp (scratch, block);
        reference.processDown (scratch, block);
        for (int c = 0; c < in.getNumChannels(); ++c)
            out.copyFrom (c, start, scratch, c, 0, block);
    }
    return out;
}
} // namespace

TEST (AudioPathEdges, OfflineStartWithoutAPlayHeadFadesTheWholeOutputInAfterTheLatency)
{
    constexpr int block = 256;
    auto p = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    p->setNonRealtime (true);
    p->setRateAndBufferSizeDetails (rate, block);
    p->prepareToPlay (rate, block);
    setPlain (*p, ids::k47In, 0.0f);
    setPlain (*p, ids::k48In, 0.0f);
    p->prepareToPlay (rate, block); // the switches settle at their new values

    juce::AudioBuffer<double> in (2, block * 2);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (in.getWritePointer (c), 0.5, in.getNumSamples());
    auto out = in;
    renderInBlocks (*p, out, block);
    const auto expected = roundTripOf (in, block);

    constexpr int latency = 3;
    constexpr int ramp = 96; // 2 ms at 48 kHz
    for (int c = 0; c < 2; ++c)
    {
        for (int i = 0; i < latency; ++i)
            EXPECT_EQ (out.getSample (c, i), 0.0) << i;
        for (int i = latency; i < out.getNumSamples(); ++i)
        {
            // The fade factor is 0 at sample 3, 0.5 at sample 51 and 1 from sample 99 on. The 512
            // samples thus also cover a second block with no fade left in it.
            const double f = juce::jlimit (0.0, 1.0, (double) (i - latency) / ramp);
            ASSERT_NEAR (out.getSample (c, i), expected.getSample (c, i) * f, 1.0e-12) << i;
        }
    }
    EXPECT_EQ (p->getTransportResetCount(), 1);
    EXPECT_EQ (p->getLastResetPosition(), -2);
}

TEST (AudioPathEdges, PlayHeadsInPreRollRunClean)
{
    for (bool offline : { false, true })
    {
        auto p = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
        FakePlayHead head;
        head.position = (juce::int64) (-2.0 * rate);
        p->setPlayHead (&head);
        p->setNonRealtime (offline);
        p->setRateAndBufferSizeDetails (rate, 512);
        p->prepareToPlay (rate, 512);

        auto in = makeNoise<double> (2, (int) (rate * 4), 0.8, 21);
        renderInBlocks (*p, in, 500, &head);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < in.getNumSamples(); ++i)
                ASSERT_TRUE (std::isfinite (in.getSample (c, i)));
        EXPECT_LE (in.getMagnitude (0, in.getNumSamples()), 0.9988494);
        // Continuous offline playback from the pre-roll resets only at its start.
        if (offline)
        {
            EXPECT_EQ (p->getTransportResetCount(), 1);
        }
        // head is declared after p and is destroyed first, so the pointer is cleared while both
        // still exist.
        p->setPlayHead (nullptr);
    }
}

TEST (AudioPathEdges, OfflineTimelineJumpsResetOnceContinuousPlaybackWasSeen)
{
    auto p = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    FakePlayHead head;
    head.position = 48000;
    p->setPlayHead (&head);
    p->setNonRealtime (true);
    p->setRateAndBufferSizeDetails (rate, 256);
    p->prepareToPlay (rate, 256);

    juce::AudioBuffer<double> buffer (2, 256);
    juce::MidiBuffer midi;
    // The head moves on only after processBlock, so during a call it shows the start of that
    // block. Playback counts as continuous when a start lies 256 samples after the one before.
    auto block = [&]
    {
        buffer.clear();
        p->processBlock (buffer, midi);
        *head.position += 256;
    };

    block(); // offline rendering begins: one reset
    block();
    block(); // continuous
    EXPECT_EQ (p->getTransportResetCount(), 1);

    *head.position += 2; // two samples away from where the next chunk was expected
    block();
    EXPECT_EQ (p->getTransportResetCount(), 2);
    // Three blocks bring the head to 48768 and the jump to 48770, the start of the block that
    // triggered the reset.
    EXPECT_EQ (p->getLastResetPosition(), 48000 + 3 * 256 + 2);
    p->setPlayHead (nullptr);
}

TEST (AudioPathEdges, GainReductionParameterFollowsTheFormulaEveryFiftyMilliseconds)
{
    constexpr int block = 480; // 10 ms: five blocks to a publication
    auto p = makePrepared (rate, block);
    setPlain (*p, ids::gain, 12.0f);
    auto* gr = p->getParameterState().getParameter (ids::gainReduction);
    ASSERT_NE (gr, nullptr);

    auto loud = makeNoise<double> (2, block, 0.9, 22);
    juce::MidiBuffer midi;
    float lastSeen = gr->getValue();
    int publications = 0;
    for (int b = 1; b <= 100; ++b)
    {
        auto work = loud;
        processBlockOnTime (*p, work, midi);
        const float v = gr->getValue();
        // Publication falls on blocks 5, 10, 15 and so on; in between the parameter must hold its
        // last value exactly.
        if (b % 5 != 0)
        {
            EXPECT_EQ (v, lastSeen) << "block " << b;
            continue;
        }
        // getGainReductionNow reads as negative dB and is negated, while the fast reduction is
        // added as a positive amount. A total of 6 dB publishes 1 - 10^(-0.3), about 0.499, and no
        // reduction publishes 0.
        const float reduction = juce::jlimit (0.0f, 35.0f, -p->getGainReductionNow() + p->getMeterBank().getFastGainReduction());
        EXPECT_NEAR (v, 1.0f - std::pow (10.0f, -reduction / 20.0f), 2.0e-3f) << "block " << b; // the parameter's 0.001 step
        publications += v != lastSeen ? 1 : 0;
        lastSeen = v;
    }
    // Guards against passing with the parameter at rest: 0.3 needs about 3.1 dB of reduction, and
    // more than three publications must have changed the value.
    EXPECT_GT (lastSeen, 0.3f);
    EXPECT_GT (publications, 3);

    // The AAX module never writes it from the audio thread.
    auto aax = makePrepared (rate, block, juce::AudioChannelSet::stereo(), juce::AudioProcessor::wrapperType_AAX);
    setPlain (*aax, ids::gain, 12.0f);
    for (int b = 0; b < 50; ++b)
    {
        auto work = loud;
        processBlockOnTime (*aax, work, midi);
    }
    // Fifty blocks are 500 ms, time enough for ten publications at the pace checked above.
    EXPECT_EQ (aax->getParameterState().getParameter (ids::gainReduction)->getValue(), 0.0f);
}

TEST (AudioPathEdges, TheLfeChannelTakesTrimTimesDriveNeverAboveUnity)
{
    struct Case
    {
        float quorTrim, drive;
        double gain;
    };
    // In dB the expected gain is drive minus quorTrim, held at 0 or below: 6 - 12 gives -6 dB, a
    // factor of about 0.501.
    const Case cases[] = {
        { 0.0f, 0.0f, 1.0 },
        { 6.0f, 0.0f, std::pow (10.0, -6.0 / 20.0) },
        { 6.0f, 12.0f, 1.0 },  // +6 dB together, capped at unity
        { 12.0f, 6.0f, std::pow (10.0, -6.0 / 20.0) },
    };

    for (const auto& c : cases)
    {
        auto p = makePrepared (rate, 480, juce::AudioChannelSet::create5point1());
        setPlain (*p, ids::quorTrim, c.quorTrim);
        setPlain (*p, ids::drive, c.drive);
        p->prepareToPlay (rate, 480);

        const int lfe = juce::AudioChannelSet::create5point1().getChannelIndexForType (juce::AudioChannelSet::LFE);
        juce::AudioBuffer<double> in (6, 480 * 40);
        in.clear();
        juce::FloatVectorOperations::fill (in.getWritePointer (lfe), 0.25, in.getNumSamples());
        renderInBlocks (*p, in, 480);

        EXPECT_NEAR (in.getSample (lfe, in.getNumSamples() - 1), 0.25 * c.gain, 1.0e-4) << c.quorTrim << " " << c.drive;
    }
}

TEST (AudioPathEdges, HeldDcSettlesAtTheLimiterAndStabiliserEquilibrium)
{
    // Grip 0 and Ceiling -1 dB: a held -1 dBFS reads 0.6 dB of limiter overshoot. With no
    // loudness to follow (the pre-filter removes DC) the stabiliser's target is 0, so its
    // follower settles where spring and target pull balance: k * 0.6 / (75 w + k), with
    // w = a + 0.5, k = ((0.5 - 0.4 a) * 2 pi)^2 for Composure a.
    for (float composure : { 0.0f, 50.0f, 100.0f })
    {
        SCOPED_TRACE (composure);
        auto p = makePrepared (rate, 480);
        setPlain (*p, ids::k48In, 0.0f);
        setPlain (*p, ids::grip, 0.0f);
        setPlain (*p, ids::ceiling, -1.0f);
        setPlain (*p, ids::energy, 0.0f);
        setPlain (*p, ids::foresight, 0.0f);
        setPlain (*p, ids::composure, composure);

        const double level = std::pow (10.0, -1.0 / 20.0);
        // Twelve seconds give the slowest case time to settle: at Composure 100 omega is only
        // about 0.63 rad/s.
        juce::AudioBuffer<double> dc (2, (int) (rate * 12));
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (dc.getWritePointer (c), level, dc.getNumSamples());
        renderInBlocks (*p, dc, 480);

        const double a = composure / 100.0;
        const double w = a + 0.5;
        const double omega = (0.5 - 0.4 * a) * 2.0 * juce::MathConstants<double>::pi;
        const double k = omega * omega;
        // For Composure 0, w is 0.5 and k about 9.87, so the stabiliser holds 0.125 dB and the
        // output settles near -1.725 dB. For 50, w is 1 and k about 3.55, which leaves about 0.027
        // dB.
        const double sustained = k * 0.6 / (75.0 * w + k);
        const double expectedDb = -1.0 - 0.6 - sustained;

        const double outDb = 20.0 * std::log10 (dc.getSample (0, dc.getNumSamples() - 1));
        EXPECT_NEAR (outDb, expectedDb, 0.003);
        // getGainReductionNow covers the stabiliser's share alone; the limiter's 0.6 dB is not in
        // it.
        EXPECT_NEAR (-p->getGainReductionNow(), sustained, 0.003);
    }
}

TEST (AudioPathEdges, APresetLoadJumpsTheSmoothersWhereAHostMoveGlides)
{
    // A quiet DC through K47 alone follows the Gain; with the engines at rest the output is
    // DC * gain. A host move glides over tens of milliseconds, a preset load jumps within 5 ms.
    auto settleAt0dB = []
    {
        auto p = makePrepared (rate, 480);
        setPlain (*p, ids::k48In, 0.0f);
        setPlain (*p, ids::energy, 0.0f);
        setPlain (*p, ids::foresight, 0.0f); // a rise must not read as a transient to hold down
        juce::AudioBuffer<double> dc (2, (int) rate);
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (dc.getWritePointer (c), 0.01, dc.getNumSamples());
        renderInBlocks (*p, dc, 480);
        return p;
    };
    auto outputAfter10ms = [] (PluginProcessor& p)
    {
        juce::AudioBuffer<double> dc (2, 480);
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (dc.getWritePointer (c), 0.01, dc.getNumSamples());
        renderInBlocks (p, dc, 480);
        return dc.getSample (0, 479);
    };
    // +6 dB on 0.01 is about 0.01995. After 10 ms the gliding output must still lie under 0.01795,
    // while the loaded one must be within 0.0002 of the target.
    const double target = 0.01 * std::pow (10.0, 6.0 / 20.0);

    auto hostMoved = settleAt0dB();
    setPlain (*hostMoved, ids::gain, 6.0f);
    EXPECT_LT (outputAfter10ms (*hostMoved), target - 0.002);

    auto loaded = settleAt0dB();
    auto record = loaded->capturePreset ("Louder", {});
    // The record is captured from the live state and only Gain is changed, so the contrast with
    // the host move turns on how the value arrives.
    record.values[ids::gain] = 6.0f;
    loaded->applyPresetKeepingBypass (record, "Louder");
    EXPECT_NEAR (outputAfter10ms (*loaded), target, 2.0e-4);
}

TEST (AudioPathEdges, AFlavourChangeFadesOutSwitchesAndFadesBackIn)
{
    // K47 out, so engine K48 sees the round trip of a -6 dBFS sine; Drive 18 clips it hard.
    constexpr int block = 48; // 1 ms
    auto p = makePrepared (rate, block);
    setPlain (*p, ids::k47In, 0.0f);
    setPlain (*p, ids::drive, 18.0f);
    setPlain (*p, ids::flavor, 1.0f);

    auto sine = makeSine<double> (2, (int) rate, rate, 1000.0, 0.5);
    // Feeds 1 ms of the sine and returns its peak after processing. 48 samples hold exactly one
    // period of 1 kHz, so the peak reflects the level and not the phase. Pieces must be taken in
    // order, since the processor keeps its state between calls.
    auto msPeak = [&] (int ms)
    {
        juce::AudioBuffer<double> piece (2, block);
        for (int c = 0; c < 2; ++c)
            piece.copyFrom (c, 0, sine, c, (ms * block) % (sine.getNumSamples() - block), block);
        renderInBlocks (*p, piece, block);
        return (double) piece.getMagnitude (0, 0, block);
    };

    int ms = 0;
    for (; ms < 300; ++ms)
        msPeak (ms);
    const double clipped = msPeak (ms++);
    EXPECT_GT (clipped, 0.9);

    setPlain (*p, ids::flavor, 2.0f);
    // Index i holds the peak of the block that starts i ms after the flavour change.
    std::vector<double> peaks;
    for (int i = 0; i < 60; ++i)
        peaks.push_back (msPeak (ms++));

    // Fully out around 20 ms: the unclipped sine alone; back in by 40 ms with the new flavour.
    const double lowest = *std::min_element (peaks.begin() + 15, peaks.begin() + 25);
    // The clipped signal peaks above 0.9 and the bare sine at 0.5, so a low near 0.5 shows the
    // engine's clipping fully faded out while the signal itself keeps running.
    EXPECT_NEAR (lowest, 0.5, 0.02);
    EXPECT_GT (peaks[10], lowest + 0.1); // still fading out halfway
    for (int i = 42; i < 60; ++i)
        EXPECT_GT (peaks[(size_t) i], 0.9) << i;
}

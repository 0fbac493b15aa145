#include "engine/Engine.h"
#include "support/TestClock.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 480;

/** An engine on its own: the smoothers read this rig's values, as they read a processor's mirrors. */
struct EngineRig
{
    explicit EngineRig (const ParameterSnapshot& p) : params (p)
    {
        const std::pair<float, juce::NormalisableRange<float>> slots[k4748dsp::ParamSmootherBank::numSlots] = {
            {p.gain, {-12.0f, 12.0f}},
            {p.trim, {-12.0f, 6.0f}},
            {p.composure, {0.0f, 100.0f}},
            {p.grip, {0.0f, 100.0f}},
            {p.energy, {0.0f, 100.0f}},
            {p.foresight, {0.0f, 100.0f}},
            {p.ceiling, {-24.0f, 0.0f}},
            {p.drive, {0.0f, 18.0f}},
            {p.quorTrim, {0.0f, 30.0f}},
        };
        for (int slot = 0; slot < k4748dsp::ParamSmootherBank::numSlots; ++slot)
        {
            values[(size_t) slot].store (slots[slot].first);
            engine.getSmootherBank().bind (slot, &values[(size_t) slot], slots[slot].second);
        }

        EngineSetup setup;
        setup.layout = juce::AudioChannelSet::stereo();
        setup.totalInputChannels = setup.mainInputChannels = 2;
        setup.parameters = params;
        engine.prepare (rate, block, setup);
        transport.inputChannels = 2;
    }

    void render (juce::AudioBuffer<double>& buffer)
    {
        for (int start = 0; start < buffer.getNumSamples(); start += block)
        {
            const int n = juce::jmin (block, buffer.getNumSamples() - start);
            juce::AudioBuffer<double> view (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, n);
            engine.processBlock (view, params, transport);
            testsupport::testclock::advanceBySamples (n, rate);
        }
    }

    std::array<std::atomic<float>, k4748dsp::ParamSmootherBank::numSlots> values;
    ParameterSnapshot params;
    HostTransport transport; // no play head: the meters always run
    Engine engine;
};

juce::AudioBuffer<double> heldDc (double level, int samples)
{
    juce::AudioBuffer<double> dc (2, samples);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (dc.getWritePointer (c), level, samples);
    return dc;
}
} // namespace

TEST (Engine, HeldDcSettlesAtTheLimiterAndStabiliserEquilibriumWithoutAProcessor)
{
    // Grip 0 and Ceiling -1 dB: a held -1 dBFS reads 0.6 dB of limiter overshoot. With no
    // loudness to follow (the pre-filter removes DC) the stabiliser's target is 0, so its
    // follower settles where spring and target pull balance: k * 0.6 / (75 w + k), with
    // w = a + 0.5, k = ((0.5 - 0.4 a) * 2 pi)^2 for Composure a.
    for (float composure : {0.0f, 50.0f, 100.0f})
    {
        SCOPED_TRACE (composure);
        ParameterSnapshot params;
        params.k48In = 0.0f;
        params.grip = 0.0f;
        params.ceiling = -1.0f;
        params.energy = 0.0f;
        params.foresight = 0.0f;
        params.composure = composure;
        EngineRig rig (params);

        auto dc = heldDc (std::pow (10.0, -1.0 / 20.0), (int) (rate * 12));
        rig.render (dc);

        const double a = composure / 100.0;
        const double w = a + 0.5;
        const double omega = (0.5 - 0.4 * a) * 2.0 * juce::MathConstants<double>::pi;
        const double k = omega * omega;
        const double sustained = k * 0.6 / (75.0 * w + k);
        const double expectedDb = -1.0 - 0.6 - sustained;

        for (int c = 0; c < 2; ++c)
            EXPECT_NEAR (20.0 * std::log10 (dc.getSample (c, dc.getNumSamples() - 1)), expectedDb, 0.003);
        EXPECT_NEAR (-rig.engine.getPublished().grNow.load(), sustained, 0.003);
        EXPECT_EQ (rig.engine.getKeyLink().getSlot(), -1); // never linked without a processor claiming a slot
    }
}

TEST (Engine, AHostBypassDelaysTheInputByTheReportedLatencyExactly)
{
    EngineRig rig (ParameterSnapshot{});
    const int latency = rig.engine.getKeyLink().getReportedLatency();
    ASSERT_EQ (latency, KeyLinkClient::baseLatencySamples);

    juce::AudioBuffer<double> in (2, block * 3);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < in.getNumSamples(); ++i)
            in.setSample (c, i, std::sin (0.01 * (i + 1) * (c + 1)));
    auto out = in;
    for (int start = 0; start < out.getNumSamples(); start += block)
    {
        juce::AudioBuffer<double> view (out.getArrayOfWritePointers(), 2, start, block);
        rig.engine.processBypassed (view, rig.transport);
    }

    for (int c = 0; c < 2; ++c)
    {
        for (int i = 0; i < latency; ++i)
            EXPECT_EQ (out.getSample (c, i), 0.0) << i;
        for (int i = latency; i < out.getNumSamples(); ++i)
            ASSERT_EQ (out.getSample (c, i), in.getSample (c, i - latency)) << c << " " << i;
    }
}

TEST (Engine, InputLevelsFollowEachChannelAsAPlainEnvelopeDoes)
{
    // Different noise levels left and right, long enough for the 300 ms envelopes to move.
    juce::Random random (5);
    juce::AudioBuffer<double> noise (2, 48000);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < noise.getNumSamples(); ++i)
            noise.setSample (c, i, (random.nextDouble() * 2.0 - 1.0) * (c == 0 ? 0.5 : 0.05));

    // The plain form, one sample after the other, on the input as fed (Gain 0 dB leaves it alone).
    const double coefficient = 1.0 - std::exp (-1.0 / (rate * 0.3));
    float expected[2];
    for (int c = 0; c < 2; ++c)
    {
        double env = 0.0;
        for (int i = 0; i < noise.getNumSamples(); ++i)
            env += (std::abs (noise.getSample (c, i)) - env) * coefficient;
        expected[c] = (float) juce::jmax (-150.0, 20.0 * std::log10 (env));
    }

    for (const float k47In : {1.0f, 0.0f})
    {
        SCOPED_TRACE (k47In);
        ParameterSnapshot params;
        params.k47In = k47In;
        EngineRig rig (params);
        auto work = noise;
        rig.render (work);
        EXPECT_EQ (rig.engine.getPublished().inputLevelLeft.load(), expected[0]);
        EXPECT_EQ (rig.engine.getPublished().inputLevelRight.load(), expected[1]);
    }
}

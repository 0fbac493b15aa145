/*
 * Renders noise, silence or a constant level through a processor and compares the samples and
 * counters that come out with a delayed copy of the input, a separately run oversampler or figures
 * worked out by hand. The usual path is makePrepared, then setPlain for a few parameters, then
 * renderInBlocks or processBlock. Rendering overwrites the buffer it is given, so a test that
 * needs its input afterwards copies it first. Where a test compares exact samples after a switch,
 * it first lets the fade run out, because samples inside a fade match neither state.
 */
#include "dsp/oversampling/Oversampler.h"
#include "platform/Platform.h"
#include "support/AllocationCounter.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace testsupport;

namespace
{
// Delay in samples expected of the bypassed paths. The first test pins the reported latency with a
// literal 3 of its own, so a change of latency has to touch both places.
constexpr int latency = 3;

void setSwitches (PluginProcessor& p, float bypass, float k47In, float k48In)
{
    setPlain (p, ids::bypass, bypass);
    setPlain (p, ids::k47In, k47In);
    setPlain (p, ids::k48In, k48In);
}

// Compares exactly, so even a rounding step on the bypass path fails. Starting no earlier than
// latency keeps i - latency from going negative: with from = 0 the first input index read is 0. A
// mismatch leaves only this helper, and the calling test carries on.
template <typename SampleType>
void expectDelayedCopy (const juce::AudioBuffer<SampleType>& out, const juce::AudioBuffer<SampleType>& in, int from)
{
    for (int c = 0; c < out.getNumChannels(); ++c)
        for (int i = juce::jmax (from, latency); i < out.getNumSamples(); ++i)
            ASSERT_EQ (out.getSample (c, i), in.getSample (c, i - latency)) << "channel " << c << " sample " << i;
}
} // namespace

TEST (AudioPath, LatencyIsThreeAtEveryRateAndBlockSize)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
        for (int block : { 1, 7, 64, 512, 4096 })
            EXPECT_EQ (makePrepared (rate, block)->getLatencySamples(), 3) << rate << " " << block;
}

TEST (AudioPath, BypassIsTheInputDelayedByTheLatencyBitExactly)
{
    for (bool useDouble : { true, false })
    {
        SCOPED_TRACE (useDouble ? "double" : "float");
        auto p = makePrepared (48000.0, 512);
        if (! useDouble)
            p->setProcessingPrecision (juce::AudioProcessor::singlePrecision);

        // Warm up processed, then switch Bypass on and let the 30 ms crossfade run.
        auto warm = makeNoise<double> (2, 4800, 0.5, 1);
        renderInBlocks (*p, warm, 512);
        setPlain (*p, ids::bypass, 1.0f);

        // 30 ms at 48 kHz are 1440 samples, plus one block of 512 as margin. The comparison
        // therefore starts at sample 1952 of 9600.
        const int fade = 1440 + 512;
        if (useDouble)
        {
            auto in = makeNoise<double> (2, 9600, 0.8, 2);
            auto out = in;
            renderInBlocks (*p, out, 512);
            expectDelayedCopy (out, in, fade);
        }
        else
        {
            auto in = makeNoise<float> (2, 9600, 0.8, 2);
            auto out = in;
            renderInBlocks (*p, out, 512);
            expectDelayedCopy (out, in, fade);
        }
    }
}

TEST (AudioPath, HostBypassDelaysLikeTheOwnBypass)
{
    auto p = makePrepared (48000.0, 256);
    auto in = makeNoise<float> (2, 2048, 0.7, 3);
    auto out = in;
    juce::MidiBuffer midi;
    for (int start = 0; start < out.getNumSamples(); start += 256)
    {
        // The view refers to the memory of out without copying, so the result lands directly in
        // out. The delay has to carry over between calls: output sample 256, the first of the
        // second block, must be input sample 253.
        juce::AudioBuffer<float> view (out.getArrayOfWritePointers(), 2, start, 256);
        p->processBlockBypassed (view, midi);
    }
    for (int c = 0; c < 2; ++c)
    {
        // Nothing was rendered before, so the first three outputs can only come from an empty
        // delay line and must be exactly zero.
        for (int i = 0; i < latency; ++i)
            EXPECT_EQ (out.getSample (c, i), 0.0f);
        for (int i = latency; i < out.getNumSamples(); ++i)
            ASSERT_EQ (out.getSample (c, i), in.getSample (c, i - latency)) << i;
    }
}

TEST (AudioPath, BothEnginesOutLeaveOnlyTheOversamplerRoundTrip)
{
    constexpr double rate = 48000.0;
    constexpr int block = 480;
    auto p = makePrepared (rate, block);
    // Bypass has to be off here. With it on, the output would be the bit-exact delay and the
    // comparison below would say nothing about the oversampler.
    setSwitches (*p, 0.0f, 0.0f, 0.0f);

    // Let the reset's settle window pass on silence first.
    juce::AudioBuffer<double> silence (2, block * 4);
    silence.clear();
    renderInBlocks (*p, silence, block);

    auto in = makeNoise<double> (2, block * 40, 0.5, 4);
    auto out = in;
    renderInBlocks (*p, out, block);

    // A separate round trip of the same input, after the same silence.
    k4748dsp::Oversampler reference;
    reference.prepare (rate, block, 2);
    juce::AudioBuffer<double> expected (2, in.getNumSamples());
    juce::AudioBuffer<double> scratch (2, block);
    scratch.clear();
    // Filter memory depends on everything fed in before, so the reference gets the same number of
    // blocks of the same length as the processor did. Another count or size here could leave the
    // two in different states when the noise starts.
    for (int b = 0; b < 4; ++b)
    {
        reference.processUp (scratch, block);
        reference.processDown (scratch, block);
        // processDown writes its result back into scratch, so the buffer is cleared again before
        // it serves as silent input.
        scratch.clear();
    }
    // The input is 40 whole blocks long, so a copy of block samples never runs past the end.
    for (int start = 0; start < in.getNumSamples(); start += block)
    {
        for (int c = 0; c < 2; ++c)
            scratch.copyFrom (c, 0, in, c, start, block);
        reference.processUp (scratch, block);
        reference.processDown (scratch, block);
        for (int c = 0; c < 2; ++c)
            expected.copyFrom (c, start, scratch, c, 0, block);
    }

    double worst = 0.0;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < out.getNumSamples(); ++i)
            worst = juce::jmax (worst, std::abs (out.getSample (c, i) - expected.getSample (c, i)));
    // 1e-12 is -240 dB relative to 1.0. That leaves room for rounding in double precision, while a
    // shift by one sample in noise of this level would miss it by far.
    EXPECT_LT (worst, 1.0e-12);
}

TEST (AudioPath, HostBlocksAreCutIntoPreparedChunks)
{
    auto p = makePrepared (48000.0, 512);
    juce::AudioBuffer<double> buffer (2, 1500);
    buffer.clear();
    // Only the difference is checked, so blocks counted before this point don't matter.
    const int before = p->getBlockCounter();
    juce::MidiBuffer midi;
    p->processBlock (buffer, midi);
    EXPECT_EQ (p->getBlockCounter() - before, 3); // 512, 512, 476
}

TEST (AudioPath, MovingParametersCutPiecesOnTheGrid)
{
    auto p = makePrepared (48000.0, 512);
    juce::MidiBuffer midi;

    // Settle, then bring the grid to position 20 with nothing moving.
    juce::AudioBuffer<double> settle (2, 48000 / 2);
    settle.clear();
    renderInBlocks (*p, settle, 512);
    juce::AudioBuffer<double> twenty (2, 20);
    twenty.clear();
    p->processBlock (twenty, midi);

    // The new gain is still moving during the next block, and that is what makes the processor cut
    // at grid points. The first piece is 32 - 20 = 12 samples long, the last one 100 - 12 - 32 -
    // 32 = 24. Without the change the pieces would not follow the grid.
    setPlain (*p, ids::gain, 6.0f);
    juce::AudioBuffer<double> hundred (2, 100);
    hundred.clear();
    const int before = p->getBlockCounter();
    p->processBlock (hundred, midi);
    EXPECT_EQ (p->getBlockCounter() - before, 4); // 12, 32, 32, 24
}

TEST (AudioPath, NonFiniteInputBecomesSilenceAndNothingElseChanges)
{
    auto p = makePrepared (48000.0, 256);
    // With Bypass on the output is an exact copy, so single samples can be compared for equality.
    // The 4096 samples of silence outlast the 1440-sample fade and leave zeros in the delay line.
    setPlain (*p, ids::bypass, 1.0f);
    juce::AudioBuffer<double> settle (2, 4096);
    settle.clear();
    renderInBlocks (*p, settle, 256);

    auto in = makeNoise<double> (2, 256, 0.5, 5);
    in.setSample (0, 10, std::numeric_limits<double>::quiet_NaN());
    in.setSample (1, 20, std::numeric_limits<double>::infinity());
    auto out = in;
    juce::MidiBuffer midi;
    p->processBlock (out, midi);

    // Input sample 10 comes out at 13. The sample right behind each bad one must arrive unchanged,
    // so muting the whole block would fail here.
    EXPECT_EQ (out.getSample (0, 10 + latency), 0.0);
    EXPECT_EQ (out.getSample (1, 20 + latency), 0.0);
    EXPECT_EQ (out.getSample (0, 11 + latency), in.getSample (0, 11));
    EXPECT_EQ (out.getSample (1, 21 + latency), in.getSample (1, 21));
}

TEST (AudioPath, HugeAndNonFiniteInputNeverPoisonsTheEngines)
{
    auto p = makePrepared (48000.0, 512);
    setPlain (*p, ids::drive, 12.0f);
    auto in = makeNoise<double> (2, 512 * 8, 0.9, 6);
    // This value is finite, but squaring it overflows a double. It can therefore turn into
    // infinity inside the engines even though a check for finite input lets it pass.
    in.setSample (0, 100, 1.0e300);
    in.setSample (1, 200, -std::numeric_limits<double>::infinity());
    in.setSample (0, 300, std::numeric_limits<double>::quiet_NaN());
    renderInBlocks (*p, in, 512);

    // The output of the bad blocks themselves is not checked. What counts is that later, ordinary
    // noise comes out finite, because a NaN caught in a feedback path would stay there.
    auto after = makeNoise<double> (2, 512 * 20, 0.5, 7);
    renderInBlocks (*p, after, 512);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < after.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (after.getSample (c, i))) << i;
    EXPECT_TRUE (std::isfinite (p->getGainReductionNow()));
}

TEST (AudioPath, ALateBlockResetsOnceAnEarlyOneNever)
{
    // The clock runs in milliseconds and moves only when the test moves it. It is set before the
    // processor exists, so the first time the processor can read is a known one.
    testclock::set (1000.0);
    auto p = makePrepared (48000.0, 480); // 10 ms blocks
    juce::AudioBuffer<double> buffer (2, 480);
    juce::MidiBuffer midi;

    auto block = [&]
    {
        buffer.clear();
        p->processBlock (buffer, midi);
    };

    block();
    testclock::advance (10.0);
    block();
    // Read after two blocks on time, so resets caused by preparing or by the first block are not
    // counted.
    const int before = p->getDspResetCount();

    // 10 ms early: no reset.
    block();
    EXPECT_EQ (p->getDspResetCount(), before);

    // 60 ms late: one reset, at the next chunk.
    testclock::advance (10.0 + 10.0 + 60.0);
    block();
    testclock::advance (10.0);
    block();
    EXPECT_EQ (p->getDspResetCount(), before + 1);

    // Back on time, and then a long run of early blocks: no further reset.
    for (int i = 0; i < 50; ++i)
    {
        // Half of the 50 steps advance 2 ms instead of 10, so the clock moves 300 ms while 500 ms
        // of audio are rendered. The lead of 200 ms must not be taken for lateness once a step of
        // 10 ms follows.
        testclock::advance (i % 2 == 0 ? 10.0 : 2.0);
        block();
    }
    EXPECT_EQ (p->getDspResetCount(), before + 1);
}

TEST (AudioPath, EngineSwitchesFadeOverTwentyMilliseconds)
{
    constexpr double rate = 48000.0;
    // Blocks of 48 samples last 1 ms, which is short against the fade of 20 ms.
    auto p = makePrepared (rate, 48);
    setSwitches (*p, 0.0f, 0.0f, 0.0f);
    auto warm = makeNoise<double> (2, 4800, 0.3, 8);
    renderInBlocks (*p, warm, 48);

    // A fresh reference with both engines out stays the round trip; switching K48 in
    // (drive 0 on a quiet signal) leaves the signal nearly unchanged, so follow the switch itself.
    setPlain (*p, ids::k48In, 1.0f);
    setPlain (*p, ids::quorTrim, 12.0f); // K48 Trim -12 dB acts only as far as K48 is in
    juce::AudioBuffer<double> dc (2, 48 * 40);
    // On a constant input one output sample shows the gain directly, with no averaging needed.
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (dc.getWritePointer (c), 0.25, dc.getNumSamples());
    renderInBlocks (*p, dc, 48);

    // After 20 ms (960 samples) the trim is fully in: 0.25 * 10^(-12/20).
    const double trimmed = 0.25 * std::pow (10.0, -12.0 / 20.0);
    EXPECT_NEAR (dc.getSample (0, dc.getNumSamples() - 1), trimmed, 2.0e-3);
    // Halfway through the fade the level lies between the two.
    const double mid = dc.getSample (0, 480 + 20);
    EXPECT_GT (mid, trimmed + 0.02);
    EXPECT_LT (mid, 0.25 - 0.02);
}

TEST (AudioPath, TheClipperHoldsTheOutputBelowItsSafetyLimitInEveryFlavour)
{
    constexpr double limit = 0.9988493699365052;
    for (float flavour : { 0.0f, 1.0f, 2.0f })
    {
        SCOPED_TRACE (flavour);
        auto p = makePrepared (48000.0, 512);
        setPlain (*p, ids::flavor, flavour);
        // Gain and Drive are both raised on full-scale noise, so the peaks press against the limit
        // throughout the ten seconds.
        setPlain (*p, ids::gain, 12.0f);
        setPlain (*p, ids::drive, 18.0f);
        auto in = makeNoise<double> (2, 48000 * 10, 1.0, 9);
        renderInBlocks (*p, in, 512);
        double worst = 0.0;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < in.getNumSamples(); ++i)
                worst = juce::jmax (worst, std::abs (in.getSample (c, i)));
        EXPECT_LE (worst, limit);
        // Silence would stay below the limit as well, so the peak must also show that signal came
        // through.
        EXPECT_GT (worst, 0.5);
    }
}

TEST (AudioPath, NoAllocationWhileProcessing)
{
    auto p = makePrepared (48000.0, 512, juce::AudioChannelSet::create5point1());
    setPlain (*p, ids::drive, 9.0f);
    auto in = makeNoise<double> (6, 512 * 20, 0.9, 10);
    auto fin = makeNoise<float> (6, 512 * 4, 0.9, 11);

    // The processor and both noise buffers are made before the counter, as creating them
    // allocates. Blocks of 300 are tried besides the prepared 512, and the change to float happens
    // while counting, so it may not allocate either.
    testsupport::ScopedAllocationCounter counter;
    renderInBlocks (*p, in, 512);
    renderInBlocks (*p, in, 300);
    p->setProcessingPrecision (juce::AudioProcessor::singlePrecision);
    renderInBlocks (*p, fin, 512);
    EXPECT_EQ (counter.count(), 0u);
}

TEST (AudioPath, AnUnpreparedInstanceLeavesAudioAlone)
{
    // This instance comes from makeProcessor and is never prepared. Its output must equal the
    // input at the same index, without the delay of three samples that a prepared one adds.
    auto p = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    auto in = makeNoise<float> (2, 512, 0.5, 12);
    auto out = in;
    juce::MidiBuffer midi;
    p->processBlock (out, midi);
    p->processBlockBypassed (out, midi);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ (out.getSample (c, i), in.getSample (c, i));
    EXPECT_EQ (p->getBlockCounter(), 1); // the host bypass counted, nothing processed
}

/*
 * Checks the small blocks that delay, scale, switch and crossfade audio. Each is prepared once and
 * then driven over several calls, with the expected output worked out from a running sample count,
 * so state carried wrongly across a block boundary shows up. The delay line expects write before
 * read for each block, and the crossfader blends its argument with whatever its dry buffer holds.
 * The last test repeats the calls of the delay line, gain ramp and crossfader under an allocation
 * counter.
 */
#include "dsp/util/Crossfader.h"
#include "dsp/util/DelayLine.h"
#include "dsp/util/GainRamp.h"
#include "dsp/util/SwitchRamp.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

TEST (DelayLine, DelaysByWholeSamplesWithZerosUntilFilled)
{
    for (int delay : { 0, 1, 3, 37, 100 })
    {
        k4748dsp::DelayLine line;
        line.prepare (delay, 64, 2, 16);
        const std::vector<int> channels { 0, 1 };
        juce::AudioBuffer<double> chunk (2, 16);
        int t = 0;
        // The twenty uneven blocks add up to 195 samples, so even the delay of 100 gets past its
        // leading zeros.
        for (int b = 0; b < 20; ++b)
        {
            const int n = 5 + (b % 3) * 5; // 5, 10, 15
            // Each value encodes its time and channel. The added 1 tells the first sample from
            // silence, and times stay below 1000, so the channels cannot be confused.
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < n; ++i)
                    chunk.setSample (c, i, 1 + t + i + 1000 * c);
            line.write (chunk, channels, n);
            line.read (chunk, channels, n);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < n; ++i)
                {
                    // With a delay of 3, output 5 must be input 2, whose value on channel 0 is 3.
                    // A negative source time lies before the first write and reads as zero.
                    const int src = t + i - delay;
                    ASSERT_EQ (chunk.getSample (c, i), src < 0 ? 0.0 : 1 + src + 1000 * c) << delay << " at " << t + i;
                }
            t += n;
        }
    }
}

TEST (DelayLine, ResetSilencesUntilRefilledAndUnlistedChannelsStay)
{
    k4748dsp::DelayLine line;
    line.prepare (4, 4, 2, 8);
    juce::AudioBuffer<double> chunk (2, 8);
    for (int i = 0; i < 8; ++i)
    {
        chunk.setSample (0, i, 1.0);
        chunk.setSample (1, i, 7.0);
    }
    // Only channel 0 is listed, so the 7.0 in channel 1 must survive every write and read.
    const std::vector<int> first { 0 };
    line.write (chunk, first, 8);
    line.read (chunk, first, 8);
    // Without the reset the first four outputs below would be the old 1.0 samples still held in
    // the line.
    line.reset();
    for (int i = 0; i < 8; ++i)
        chunk.setSample (0, i, 2.0);
    line.write (chunk, first, 8);
    line.read (chunk, first, 8);
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ (chunk.getSample (0, i), i < 4 ? 0.0 : 2.0) << i;
        EXPECT_EQ (chunk.getSample (1, i), 7.0);
    }
}

TEST (GainRamp, TakesExactlyItsLengthWhateverTheStep)
{
    for (double to : { 0.0, 0.999, 1.001, 3.7, 1e-9 })
    {
        k4748dsp::GainRamp ramp;
        ramp.prepare (960.0, 1.0);
        const std::vector<int> channels { 0 };
        juce::AudioBuffer<double> buffer (1, 100);
        int samples = 0, reached = -1;
        for (int b = 0; b < 12; ++b)
        {
            // Refilled with ones for every block, so the output is the gain itself.
            for (int i = 0; i < 100; ++i)
                buffer.setSample (0, i, 1.0);
            ramp.process (buffer, channels, 100, to);
            for (int i = 0; i < 100; ++i)
            {
                // Counted from 1: the first sample already carries one step of the ramp, and the
                // target is reached on sample 960, within the tenth block.
                const int k = samples + i + 1;
                const double expected = k >= 960 ? to : 1.0 + (to - 1.0) * k / 960.0;
                ASSERT_NEAR (buffer.getSample (0, i), expected, 1e-12) << to << " at " << k;
                // Compared exactly on purpose: the ramp must land on the target itself, and no
                // earlier than sample 960 even when the change is as small as 0.001.
                if (reached < 0 && buffer.getSample (0, i) == to)
                    reached = k;
            }
            samples += 100;
        }
        EXPECT_EQ (reached, to == 1.0 ? 1 : 960) << to;
    }
}

TEST (SwitchRampAndCrossfader, SwitchFadesOverItsTimeAndTheMixFollowsIt)
{
    k4748dsp::SwitchRamp sw;
    sw.prepare (48000.0, false);
    int engaged = 0;
    float v = 0;
    // Ten calls of 96 samples make 960, or 20 ms at 48 kHz, the full fade. The callback must run
    // once for the switch, not once per call.
    for (int i = 0; i < 10; ++i)
        v = sw.advance (true, 96, [&] { ++engaged; });
    EXPECT_EQ (engaged, 1);
    EXPECT_NEAR (v, 960.0f / 960.0f, 1e-5f);
    // 480 samples are half the fade, so the way back stands at 0.5.
    EXPECT_EQ (sw.advance (false, 480, {}), 0.5f);

    k4748dsp::Crossfader fade;
    fade.prepare (1, 4);
    fade.getDryBuffer().clear();
    juce::AudioBuffer<double> x (1, 4);
    for (int i = 0; i < 4; ++i)
        x.setSample (0, i, 1.0);
    // With a silent dry buffer and an input of ones the output is the mix weight: 0, 0.25, 0.5,
    // 0.75. It stops one step short of 1, so a following block that starts at 1 continues the line
    // without repeating a value.
    fade.mix (x, 4, 1, 0.0, 1.0);
    for (int i = 0; i < 4; ++i)
        EXPECT_DOUBLE_EQ (x.getSample (0, i), i * 0.25);
    // A constant weight of 1 leaves the 0.75 from the previous mix unchanged.
    fade.mix (x, 4, 1, 1.0, 1.0);
    EXPECT_DOUBLE_EQ (x.getSample (0, 3), 0.75);
}

TEST (BuildingBlocks, ProcessingNeverAllocates)
{
    k4748dsp::DelayLine line;
    line.prepare (10, 64, 4, 128);
    k4748dsp::GainRamp ramp;
    ramp.prepare (100.0, 1.0);
    k4748dsp::Crossfader fade;
    fade.prepare (4, 128);
    juce::AudioBuffer<double> buffer (4, 128);
    buffer.clear();
    const std::vector<int> channels { 0, 1, 2, 3 };
    // Everything that allocates, the channel list included, is set up before the counter starts.
    testsupport::ScopedAllocationCounter counter;
    for (int b = 0; b < 4; ++b)
    {
        line.write (buffer, channels, 128);
        line.read (buffer, channels, 128);
        // The target changes on every block, so the ramp is always given a new move to make.
        ramp.process (buffer, channels, 128, b * 0.5);
        fade.mix (buffer, 128, 4, 0.0, 0.5);
    }
    EXPECT_EQ (counter.count(), 0u);
}

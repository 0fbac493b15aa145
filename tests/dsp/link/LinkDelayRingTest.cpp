#include "dsp/link/LinkDelayRing.h"

#include <gtest/gtest.h>

namespace
{
// Runs a ramp 0, 1, 2 ... through the ring in chunks and returns what came out.
std::vector<double> runRamp (int delay, int chunk, int total, bool fadePending, int ringLength)
{
    k4748dsp::LinkDelayRing ring;
    ring.prepare (2, ringLength);
    k4748dsp::LinkDelayRing::Clock clock;
    clock.delay = delay;
    clock.fadePending = fadePending;

    std::vector<double> out;
    juce::AudioBuffer<double> buffer (2, chunk);
    for (int start = 0; start < total; start += chunk)
    {
        for (int c = 0; c < 2; ++c)
            for (int j = 0; j < chunk; ++j)
                buffer.setSample (c, j, (double) (start + j + 1) * (c == 0 ? 1.0 : -1.0));
        ring.process (buffer, 2, chunk, clock);
        for (int j = 0; j < chunk; ++j)
        {
            EXPECT_EQ (buffer.getSample (1, j), -buffer.getSample (0, j));
            out.push_back (buffer.getSample (0, j));
        }
        k4748dsp::LinkDelayRing::advance (clock, chunk, ring.getLength());
    }
    return out;
}
} // namespace

TEST (LinkDelayRing, SilenceForTheDelayThenALinearFadeThenTheDelayedSignal)
{
    struct Case
    {
        int delay, chunk, ringLength;
    };
    // Chunks that cut the silence and the fade at odd places; a delay equal to the ring.
    const Case cases[] = { { 4096, 512, 8192 }, { 1000, 96, 4000 }, { 3000, 4000, 8000 }, { 4096, 256, 4096 } };

    for (const auto& c : cases)
    {
        const int total = c.delay + k4748dsp::LinkDelayRing::fadeLength + 3 * c.chunk;
        const auto out = runRamp (c.delay, c.chunk, total, true, c.ringLength);
        for (int j = 0; j < (int) out.size(); ++j)
        {
            const double delayed = j >= c.delay ? (double) (j - c.delay + 1) : 0.0;
            double fade = 1.0;
            if (j < c.delay)
                fade = 0.0;
            else if (j < c.delay + k4748dsp::LinkDelayRing::fadeLength)
                fade = (double) (j - c.delay + 1) / k4748dsp::LinkDelayRing::fadeLength;
            ASSERT_DOUBLE_EQ (out[(size_t) j], delayed * fade) << "delay " << c.delay << " chunk " << c.chunk << " sample " << j;
        }
    }
}

TEST (LinkDelayRing, WithoutAPendingFadeTheDelayedSignalStartsAtFullLevel)
{
    const auto out = runRamp (700, 128, 2048, false, 2048);
    for (int j = 0; j < (int) out.size(); ++j)
        ASSERT_DOUBLE_EQ (out[(size_t) j], j < 700 ? 0.0 : (double) (j - 700 + 1)) << j;
}

TEST (LinkDelayRing, WritingFeedsTheRingAsProcessingWould)
{
    k4748dsp::LinkDelayRing a, b;
    a.prepare (1, 1000);
    b.prepare (1, 1000);
    k4748dsp::LinkDelayRing::Clock clock;
    clock.delay = 300;
    juce::AudioBuffer<double> x (1, 250), y (1, 250);
    for (int chunk = 0; chunk < 12; ++chunk)
    {
        for (int j = 0; j < 250; ++j)
            x.setSample (0, j, std::sin (0.01 * (chunk * 250 + j)));
        y.makeCopyOf (x);
        // b is only fed on even chunks' twins; reading on odd chunks must match a.
        if (chunk % 2 == 0)
            b.write (y, 1, 250, clock);
        else
            b.process (y, 1, 250, clock);
        a.process (x, 1, 250, clock);
        if (chunk % 2 == 1)
        {
            for (int j = 0; j < 250; ++j)
                ASSERT_EQ (x.getSample (0, j), y.getSample (0, j));
        }
        k4748dsp::LinkDelayRing::advance (clock, 250, 1000);
    }
}

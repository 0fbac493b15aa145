/*
 * Feeds a delay ring chunk by chunk and compares its output with a formula, with a second ring and
 * with a plain per-sample ring. The ring holds the samples, while a separate Clock carries the
 * write position, the delay and the restart and fade state. For each chunk the clock is handed to
 * process or write and then moved on once by advance. Rings compared with each other share one
 * clock, so they must both take the chunk before it advances.
 */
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
    // Runs whole chunks until total is covered, so the result can be longer than total.
    for (int start = 0; start < total; start += chunk)
    {
        // Values start at 1, so the first delayed sample differs from silence. Channel 1 is the
        // negative of channel 0, which shows a mix-up between the channels.
        for (int c = 0; c < 2; ++c)
            for (int j = 0; j < chunk; ++j)
                buffer.setSample (c, j, (double) (start + j + 1) * (c == 0 ? 1.0 : -1.0));
        ring.process (buffer, 2, chunk, clock);
        for (int j = 0; j < chunk; ++j)
        {
            EXPECT_EQ (buffer.getSample (1, j), -buffer.getSample (0, j));
            out.push_back (buffer.getSample (0, j));
        }
        // Only after the whole chunk: process takes the position of the chunk's first sample and
        // applies it to both channels.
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
    const Case cases[] = {{4096, 512, 8192}, {1000, 96, 4000}, {3000, 4000, 8000}, {4096, 256, 4096}};

    for (const auto& c : cases)
    {
        // Long enough for the silence, the full fade and three chunks at full level after it.
        const int total = c.delay + k4748dsp::LinkDelayRing::fadeLength + 3 * c.chunk;
        const auto out = runRamp (c.delay, c.chunk, total, true, c.ringLength);
        for (int j = 0; j < (int) out.size(); ++j)
        {
            // With a delay of 1000, output 1000 is the first input sample, value 1, and output
            // 1001 is value 2.
            const double delayed = j >= c.delay ? (double) (j - c.delay + 1) : 0.0;
            double fade = 1.0;
            // The fade starts at 1 / fadeLength, not at 0, and reaches exactly 1 on its last
            // sample, so there is no step into full level.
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
    // The silence ends inside a chunk: sample 700 is offset 60 of the chunk that starts at 640.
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
    // Twelve chunks of 250 pass through a ring of 1000, so it wraps three times. With a delay of
    // 300, chunk 3 reads inputs 450 to 699, which come from chunk 1, processed, and chunk 2, only
    // written.
    for (int chunk = 0; chunk < 12; ++chunk)
    {
        for (int j = 0; j < 250; ++j)
            x.setSample (0, j, std::sin (0.01 * (chunk * 250 + j)));
        // Copied before processing, because process replaces the input with the output in the same
        // buffer.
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

namespace
{
// The plain form: one step per sample, reading each slot before writing it.
struct PlainRing
{
    std::vector<std::vector<double>> ring;

    void process (juce::AudioBuffer<double>& buffer, int numSamples, const k4748dsp::LinkDelayRing::Clock& clock)
    {
        const int length = (int) ring[0].size();
        const auto delay = (std::int64_t) clock.delay;
        // Taken from the class under test, so this reference does not check the length of the
        // silence by itself; the ramp tests above do.
        const int silent = k4748dsp::LinkDelayRing::silentSamples (clock, numSamples);
        const int fadeLength = k4748dsp::LinkDelayRing::fadeLength;
        // First sample of this chunk past the fade. Once restartCount has passed delay +
        // fadeLength the difference is negative and clamps to 0, so no sample is faded; a fade
        // that outlasts the chunk clamps to numSamples.
        const int fadeEnd =
            clock.fadePending ? (int) std::clamp<std::int64_t> (delay + fadeLength - clock.restartCount, 0, numSamples) : 0;
        for (size_t c = 0; c < ring.size(); ++c)
        {
            double* x = buffer.getWritePointer ((int) c);
            int w = clock.writePosition;
            // Adding length keeps the dividend from going negative for delays up to the ring
            // length: with length 600, position 10 and delay 64 it gives 546. A delay equal to
            // length gives the write position itself.
            int rp = (w - clock.delay + length) % length;
            for (int j = 0; j < numSamples; ++j)
            {
                // Read before the write below: when the delay equals the ring length both use the
                // same slot, and the old sample would be lost.
                const double out = ring[c][(size_t) rp];
                ring[c][(size_t) w] = x[j];
                x[j] = j < silent    ? 0.0
                       : j < fadeEnd ? out * (double) (clock.restartCount + j - delay + 1) / (double) fadeLength
                                     : out;
                w = (w + 1) % length;
                rp = (rp + 1) % length;
            }
        }
    }
};
} // namespace

// Chunks of many lengths, delays that change, restarts with and without a fade, chunks that
// only feed the ring, and positions across the ring's end: every output the same bits.
TEST (LinkDelayRing, ChunksEqualThePlainStepByStepFormBitForBit)
{
    for (const int length : {600, 1037, 4096})
    {
        SCOPED_TRACE (length);
        k4748dsp::LinkDelayRing ring;
        ring.prepare (2, length);
        PlainRing plain;
        plain.ring.assign (2, std::vector<double> ((size_t) length, 0.0));
        k4748dsp::LinkDelayRing::Clock clock;
        // Seeded with the length, so a failure repeats with the same chunks and delays.
        juce::Random random (length);
        clock.delay = 64;
        clock.fadePending = true;

        for (int chunk = 0; chunk < 300; ++chunk)
        {
            // About one chunk in twenty restarts the clock while the ring still holds earlier
            // samples, which must stay silent until the delay has passed again.
            if (random.nextInt (20) == 0)
            {
                clock.restartCount = 0;
                clock.fadePending = random.nextBool();
            }
            if (random.nextInt (10) == 0)
                clock.delay = 1 + random.nextInt (length / 2);
            // From 1 to 599 samples for the ring of 600 and up to 700 for the others. A chunk can
            // be longer than the delay and so read samples it has just written.
            const int n = 1 + random.nextInt (juce::jmin (length - 1, 700));

            juce::AudioBuffer<double> a (2, n), b (2, n);
            for (int c = 0; c < 2; ++c)
                for (int j = 0; j < n; ++j)
                    a.setSample (c, j, random.nextDouble() * 2.0 - 1.0);
            b.makeCopyOf (a);

            if (random.nextInt (8) == 0)
            {
                // Fed without reading, as the engine-in dry ring is fed: the plain form writes too.
                ring.write (a, 2, n, clock);
                // The plain ring always reads as well, so its output goes into a throwaway copy;
                // only what it stored matters for later chunks.
                juce::AudioBuffer<double> scratch (b);
                plain.process (scratch, n, clock);
            }
            else
            {
                ring.process (a, 2, n, clock);
                plain.process (b, n, clock);
                for (int c = 0; c < 2; ++c)
                    for (int j = 0; j < n; ++j)
                        ASSERT_EQ (a.getSample (c, j), b.getSample (c, j))
                            << "chunk " << chunk << ", sample " << j << ", delay " << clock.delay;
            }
            k4748dsp::LinkDelayRing::advance (clock, n, length);
        }
    }
}

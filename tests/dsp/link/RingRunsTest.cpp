#include "dsp/link/RingRuns.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// The plain ring: one sample at a time, the slot read before it is written.
struct SteppedRing
{
    std::vector<float> ring;
    int w = 0;

    explicit SteppedRing (int length) : ring ((size_t) length, 0.0f) {}

    void delay (float* x, int n, int delay)
    {
        const int length = (int) ring.size();
        for (int j = 0; j < n; ++j)
        {
            int rp = (w - delay) % length;
            rp = rp < 0 ? rp + length : rp;
            const float out = ring[(size_t) rp];
            ring[(size_t) w] = x[j];
            x[j] = out;
            w = (w + 1) % length;
        }
    }
};
} // namespace

// Chunk sizes that wrap the ring at odd places, delays below, at and above the chunk, the whole ring.
TEST (RingRuns, ChunksThroughTheRingEqualThePlainStepByStepRing)
{
    struct Case
    {
        int length, delay;
        std::vector<int> chunks;
    };
    const Case cases[] = {
        {1000, 300, {250, 250, 250, 250, 250, 7, 333}}, // delay above the chunk
        {1000, 40, {250, 96, 1, 512, 999}},             // below it, then a chunk with no room for the delay
        {4096, 4096, {512, 512, 4000, 17}},             // the delay is the ring
        {64, 1, {63, 1, 64, 65, 3}},                    // the shortest delay; chunks longer than the ring
        {777, 512, {512, 265, 512, 512}},               // chunk plus delay exactly the ring
    };

    for (const auto& tc : cases)
    {
        std::vector<float> ring ((size_t) tc.length, 0.0f);
        SteppedRing reference (tc.length);
        int position = 0, counter = 0;
        for (const int n : tc.chunks)
        {
            std::vector<float> x ((size_t) n), expected;
            for (auto& v : x)
                v = (float) ++counter;
            expected = x;

            k4748dsp::ringruns::delayInPlace (x.data(), n, ring.data(), tc.length, position, tc.delay);
            reference.delay (expected.data(), n, tc.delay);
            position = (position + n) % tc.length;

            ASSERT_EQ (x, expected) << "ring " << tc.length << " delay " << tc.delay << " chunk " << n;
            ASSERT_EQ (ring, reference.ring) << "ring " << tc.length << " delay " << tc.delay << " chunk " << n;
        }
    }
}

TEST (RingRuns, WritingLeavesTheRingAsDelayingWould)
{
    for (const int n : {0, 5, 100, 128, 129, 300})
    {
        std::vector<float> a (128, 0.0f), b (128, 0.0f), x ((size_t) n), y;
        for (int start : {0, 90, 127})
        {
            for (int j = 0; j < n; ++j)
                x[(size_t) j] = (float) (start * 1000 + j + 1);
            y = x;
            k4748dsp::ringruns::write (x.data(), n, a.data(), 128, start);
            k4748dsp::ringruns::delayInPlace (y.data(), n, b.data(), 128, start, 50);
            ASSERT_EQ (a, b) << n << " from " << start;
        }
    }
}

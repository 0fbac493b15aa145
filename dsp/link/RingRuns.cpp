#include "dsp/link/RingRuns.h"

#include <algorithm>
#include <cstring>

namespace k4748dsp::ringruns
{

namespace
{
int wrapped (long long position, int length) noexcept
{
    const long long p = position % length;
    return (int) (p < 0 ? p + length : p);
}
} // namespace

void delayInPlace (float* x, int n, float* ring, int length, int writePosition, int delay) noexcept
{
    if (n <= 0 || length <= 0)
        return;
    int w = wrapped (writePosition, length);
    int rp = wrapped ((long long) w - delay, length);

    // With the chunk and the delay inside the ring, the slots read and written are apart:
    // the chunk goes in, then sample j leaves as x[j - delay] or from the ring before it.
    if (delay >= 1 && (long long) n + delay <= length)
    {
        const int first = std::min (n, length - w);
        const int fromRing = std::min (n, delay);
        const int head = std::min (fromRing, length - rp);
        std::copy_n (x, first, ring + w);
        std::copy_n (x + first, n - first, ring);
        std::memmove (x + fromRing, x, sizeof (float) * (size_t) (n - fromRing));
        std::copy_n (ring + rp, head, x);
        std::copy_n (ring, fromRing - head, x + head);
        return;
    }

    for (int j = 0; j < n; ++j)
    {
        const float out = ring[rp];
        ring[w] = x[j];
        x[j] = out;
        if (++w == length)
            w = 0;
        if (++rp == length)
            rp = 0;
    }
}

void write (const float* x, int n, float* ring, int length, int writePosition) noexcept
{
    if (n <= 0 || length <= 0)
        return;
    // Only the last length samples stay, as stepping would leave them.
    const int skip = std::max (0, n - length);
    const int w = wrapped ((long long) writePosition + skip, length);
    const int count = n - skip;
    const int first = std::min (count, length - w);
    std::copy_n (x + skip, first, ring + w);
    std::copy_n (x + skip + first, count - first, ring);
}

} // namespace k4748dsp::ringruns

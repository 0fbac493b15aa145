#include "dsp/link/LinkDelayRing.h"

#include <algorithm>
#include <cstring>

namespace k4748dsp
{

void LinkDelayRing::prepare (int channels, int length)
{
    ring.setSize (std::max (1, channels), std::max (1, length));
    ring.clear();
}

int LinkDelayRing::silentSamples (const Clock& clock, int numSamples) noexcept
{
    return (int) std::clamp<std::int64_t> ((std::int64_t) clock.delay - clock.restartCount, 0, numSamples);
}

void LinkDelayRing::process (juce::AudioBuffer<double>& buffer, int channels, int numSamples, const Clock& clock) noexcept
{
    const int length = ring.getNumSamples();
    const auto delay = (std::int64_t) clock.delay;
    const int silent = silentSamples (clock, numSamples);
    const int fadeEnd =
        clock.fadePending ? (int) std::clamp<std::int64_t> (delay + fadeLength - clock.restartCount, 0, numSamples) : 0;
    const int count = std::min ({channels, buffer.getNumChannels(), ring.getNumChannels()});

    // With the chunk and the delay both inside the ring, no slot read is one this chunk writes
    // before reading it, except those holding the chunk's own samples: copies in place of steps.
    const bool copies = clock.delay >= 1 && numSamples >= 0 && (std::int64_t) numSamples + delay <= length;

    for (int c = 0; c < count; ++c)
    {
        double* x = buffer.getWritePointer (c);
        double* r = ring.getWritePointer (c);
        int w = clock.writePosition;
        int rp = w - clock.delay;
        if (rp < 0)
            rp += length;

        if (copies)
        {
            const int first = std::min (numSamples, length - w);
            std::copy_n (x, first, r + w);
            std::copy_n (x + first, numSamples - first, r);

            // Sample j leaves as x[j - delay] of this chunk, or from the ring before it.
            const int fromRing = std::min (numSamples, clock.delay);
            std::memmove (x + fromRing, x, sizeof (double) * (size_t) (numSamples - fromRing));
            const int head = std::min (fromRing, length - rp);
            std::copy_n (r + rp, head, x);
            std::copy_n (r, fromRing - head, x + head);

            // Past the silence and the fade the delayed samples stand as they are.
            const int shaped = std::max (silent, fadeEnd);
            for (int j = 0; j < shaped; ++j)
                x[j] = j < silent ? 0.0 : x[j] * (double) (clock.restartCount + j - delay + 1) / (double) fadeLength;
            continue;
        }

        for (int j = 0; j < numSamples; ++j)
        {
            // The slot read is the one written in the same step: read first.
            const double out = r[rp];
            r[w] = x[j];
            if (j < silent)
                x[j] = 0.0;
            else if (j < fadeEnd)
                x[j] = out * (double) (clock.restartCount + j - delay + 1) / (double) fadeLength;
            else
                x[j] = out;
            if (++w == length)
                w = 0;
            if (++rp == length)
                rp = 0;
        }
    }
}

void LinkDelayRing::write (const juce::AudioBuffer<double>& buffer, int channels, int numSamples, const Clock& clock) noexcept
{
    const int length = ring.getNumSamples();
    const int count = std::min ({channels, buffer.getNumChannels(), ring.getNumChannels()});
    const int first = std::min (numSamples, length - clock.writePosition);
    for (int c = 0; c < count; ++c)
    {
        const double* x = buffer.getReadPointer (c);
        double* r = ring.getWritePointer (c);
        std::copy_n (x, first, r + clock.writePosition);
        std::copy_n (x + first, numSamples - first, r);
    }
}

void LinkDelayRing::advance (Clock& clock, int numSamples, int ringLength) noexcept
{
    if (ringLength > 0)
        clock.writePosition = (clock.writePosition + numSamples) % ringLength;
    clock.restartCount = std::min (clock.restartCount + numSamples, (std::int64_t) ringLength + fadeLength);
    if (clock.restartCount >= (std::int64_t) clock.delay + fadeLength)
        clock.fadePending = false;
}

} // namespace k4748dsp

/*
 * Delays channels by whole samples through one ring each, with a scratch row per channel holding
 * the chunk's input. write must come first with the same channels and length, since read takes its
 * input from scratch and overwrites the buffer. The rings share one write position and one fill
 * count, so read is called once per chunk with all channels listed.
 */
#include "dsp/util/DelayLine.h"

#include <algorithm>

namespace k4748dsp
{

void DelayLine::prepare (int newDelay, int capacity, int channels, int blockSize)
{
    ringSize = std::max ({ newDelay, capacity, 1 });
    delay = juce::jlimit (0, ringSize, newDelay);
    writePosition = 0;
    fill = 0;
    numChannels = std::max (channels, 0);
    blockCapacity = std::max (1, blockSize);
    rings.assign ((size_t) numChannels, std::vector<double> ((size_t) ringSize, 0.0));
    scratch.assign ((size_t) numChannels * (size_t) blockCapacity, 0.0);
}

void DelayLine::setDelay (int newDelay) noexcept
{
    delay = juce::jlimit (0, ringSize, newDelay);
}

// The rings keep their old samples; a zero fill count makes read put out silence in their place.
void DelayLine::reset() noexcept
{
    fill = 0;
    writePosition = 0;
}

void DelayLine::write (const juce::AudioBuffer<double>& buffer, const std::vector<int>& channels, int numSamples) noexcept
{
    numSamples = juce::jlimit (0, juce::jmin (blockCapacity, buffer.getNumSamples()), numSamples);
    for (int c : channels)
    {
        if (c < 0 || c >= buffer.getNumChannels() || c >= numChannels)
            continue;
        std::copy_n (buffer.getReadPointer (c), numSamples, scratch.data() + (size_t) c * (size_t) blockCapacity);
    }
}

void DelayLine::read (juce::AudioBuffer<double>& buffer, const std::vector<int>& channels, int numSamples) noexcept
{
    numSamples = juce::jlimit (0, juce::jmin (blockCapacity, buffer.getNumSamples()), numSamples);

    for (int c : channels)
    {
        if (c < 0 || c >= buffer.getNumChannels() || c >= numChannels)
            continue;

        const double* in = scratch.data() + (size_t) c * (size_t) blockCapacity;
        double* out = buffer.getWritePointer (c);

        if (delay == 0)
        {
            std::copy_n (in, numSamples, out);
            continue;
        }

        auto& ring = rings[(size_t) c];
        int w = writePosition;
        // A delay equal to the ring size gives r == w, the slot about to be overwritten.
        int r = w - delay;
        if (r < 0)
            r += ringSize;

        // With delay 3 and an empty line, four samples come out as 0, 0, 0, in[0].
        for (int i = 0; i < numSamples; ++i)
        {
            // The ring slot read is written in the same step, so read first.
            out[i] = fill + i < delay ? 0.0 : ring[(size_t) r];
            ring[(size_t) w] = in[i];
            if (++w == ringSize)
                w = 0;
            if (++r == ringSize)
                r = 0;
        }
    }

    // Moved once after the loop, because every channel must start from the same position.
    if (delay != 0)
        writePosition = (writePosition + numSamples) % ringSize;
    fill = std::min (ringSize, fill + numSamples);
}

} // namespace k4748dsp

#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace k4748dsp
{

/** A multichannel delay of whole samples. Per chunk: write the input, then read
    the delayed signal back (in place or into another buffer). Output is silent
    until the line has been filled since the last reset. */
class DelayLine
{
public:
    /** Ring size = max(delay, capacity, 1); scratch for channels x max(1, blockSize). May allocate. */
    void prepare (int delay, int capacity, int channels, int blockSize);

    void setDelay (int newDelay) noexcept;
    int getDelay() const noexcept { return delay; }
    int getRingSize() const noexcept { return ringSize; }
    int getFill() const noexcept { return fill; }

    /** Forgets history: output is silent again until filled. */
    void reset() noexcept;

    /** Sets the fill count (0 restarts the silent lead-in without moving the ring). */
    void setFill (int samples) noexcept { fill = juce::jlimit (0, ringSize, samples); }

    /** Copies the listed channels of buffer into the scratch rows. */
    void write (const juce::AudioBuffer<double>& buffer, const std::vector<int>& channels, int numSamples) noexcept;

    /** Writes the delayed signal of the listed channels into buffer and feeds the ring. */
    void read (juce::AudioBuffer<double>& buffer, const std::vector<int>& channels, int numSamples) noexcept;

private:
    std::vector<std::vector<double>> rings;
    std::vector<double> scratch;
    int delay = 0;
    int writePosition = 0;
    int ringSize = 1;
    int fill = 0;
    int blockCapacity = 1;
    int numChannels = 0;
};

} // namespace k4748dsp

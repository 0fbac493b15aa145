#pragma once

#include "dsp/oversampling/HalfBandFilter.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

namespace k4748dsp
{

/** Raises a multichannel block by 8 through three 2x stages and brings it back down.

    The round trip delays the signal by about 3.336 base-rate samples, reported as 3.
    Buffers stay allocated until the next prepare, so a process call after the host
    released resources still finds them.
*/
class Oversampler
{
public:
    static constexpr int factor = 8;
    static constexpr int numStages = 3;
    static constexpr double roundTripDelay = 3.335925;

    Oversampler();

    /** Installs 65 + 49 + 33 taps (stage 1 first). */
    void setTables (const double* table);

    /** Sizes every buffer and history for blocks of at most blockSize samples. May allocate. */
    void prepare (double sampleRate, int blockSize, int channels);

    void reset() noexcept;

    /** Upsamples the first prepared channels of input into the 8x buffer; returns 8 * numSamples. */
    int processUp (const juce::AudioBuffer<double>& input, int numSamples) noexcept;

    /** Decimates 8 * numSamples samples of the 8x buffer into the first prepared channels of output. */
    void processDown (juce::AudioBuffer<double>& output, int numSamples) noexcept;

    /** processDown with the 8x samples read from source (another stream's 8x buffer) in place of
        this one's own, for the channels source has; the same results as copying them in first. */
    void processDownFrom (const juce::AudioBuffer<double>& source, juce::AudioBuffer<double>& output, int numSamples) noexcept;

    juce::AudioBuffer<double>& getOversampledBuffer() noexcept { return buffer8x; }
    const juce::AudioBuffer<double>& getOversampledBuffer() const noexcept { return buffer8x; }

    int getLatencySamples() const noexcept { return latencySamples; }
    double getOversampledRate() const noexcept { return oversampledRate; }
    int getNumChannels() const noexcept { return numChannels; }
    int getMaxBlockSize() const noexcept { return maxBlockSize; }

    /** Runs every stage on the given kernel (benchmarks and tests; the default is the fastest). */
    void setKernel (HalfBandFilter::Kernel k) noexcept
    {
        for (auto& s : stages)
            s.setKernel (k);
    }

    const HalfBandFilter& getStage (int index) const noexcept { return stages[(size_t) index]; }

private:
    std::array<HalfBandFilter, numStages> stages;
    juce::AudioBuffer<double> buffer2x, buffer4x, buffer8x;
    int latencySamples = 0;
    double oversampledRate = 0.0;
    int numChannels = 0;
    int maxBlockSize = 0;
};

} // namespace k4748dsp

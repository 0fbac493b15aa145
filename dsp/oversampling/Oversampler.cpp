#include "dsp/oversampling/Oversampler.h"

#include "dsp/oversampling/OversamplerCoefficients.h"

#include <cmath>

namespace k4748dsp
{

Oversampler::Oversampler()
{
    setTables (oversamplercoefficients::table.data());
}

void Oversampler::setTables (const double* table)
{
    using namespace oversamplercoefficients;
    stages[0].setCoefficients (table, stage1Taps);
    stages[1].setCoefficients (table + stage1Taps, stage2Taps);
    stages[2].setCoefficients (table + stage1Taps + stage2Taps, stage3Taps);
}

void Oversampler::prepare (double sampleRate, int blockSize, int channels)
{
    numChannels = juce::jmax (channels, 0);
    maxBlockSize = juce::jmax (blockSize, 0);
    oversampledRate = factor * sampleRate;

    for (auto& s : stages)
        s.prepare (numChannels);

    buffer2x.setSize (numChannels, 2 * maxBlockSize);
    buffer4x.setSize (numChannels, 4 * maxBlockSize);
    buffer8x.setSize (numChannels, 8 * maxBlockSize);
    buffer2x.clear();
    buffer4x.clear();
    buffer8x.clear();

    latencySamples = (int) std::lround (roundTripDelay);
}

void Oversampler::reset() noexcept
{
    for (auto& s : stages)
        s.reset();
    buffer2x.clear();
    buffer4x.clear();
    buffer8x.clear();
}

int Oversampler::processUp (const juce::AudioBuffer<double>& input, int numSamples) noexcept
{
    // Never past the prepared size, whatever the caller asks.
    numSamples = juce::jlimit (0, maxBlockSize, numSamples);
    const int channels = juce::jmin (numChannels, input.getNumChannels());
    if (channels <= 0 || numSamples == 0)
        return factor * numSamples;

    stages[0].interpolate (input.getArrayOfReadPointers(), numSamples, buffer2x.getArrayOfWritePointers(), channels);
    stages[1].interpolate (buffer2x.getArrayOfReadPointers(), 2 * numSamples, buffer4x.getArrayOfWritePointers(), channels);
    stages[2].interpolate (buffer4x.getArrayOfReadPointers(), 4 * numSamples, buffer8x.getArrayOfWritePointers(), channels);
    return factor * numSamples;
}

void Oversampler::processDown (juce::AudioBuffer<double>& output, int numSamples) noexcept
{
    numSamples = juce::jlimit (0, maxBlockSize, numSamples);
    const int channels = juce::jmin (numChannels, output.getNumChannels());
    if (channels <= 0 || numSamples == 0)
        return;

    stages[2].decimate (buffer8x.getArrayOfReadPointers(), 8 * numSamples, buffer4x.getArrayOfWritePointers(), channels);
    stages[1].decimate (buffer4x.getArrayOfReadPointers(), 4 * numSamples, buffer2x.getArrayOfWritePointers(), channels);
    stages[0].decimate (buffer2x.getArrayOfReadPointers(), 2 * numSamples, output.getArrayOfWritePointers(), channels);
}

} // namespace k4748dsp

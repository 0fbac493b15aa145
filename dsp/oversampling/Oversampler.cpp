/*
 * Chains three half-band filters so that a block climbs from the base rate to 2x, 4x and 8x, then
 * descends through the same filters in reverse order. prepare comes first, since it sizes the
 * filter histories and the buffers between the rates. processUp leaves its result in buffer8x,
 * where the caller can alter it before processDown reads it. Both directions share buffer2x and
 * buffer4x as scratch, so the way down overwrites what the way up left there.
 */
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
    // The taps lie back to back in one table: with 65, 49 and 33 taps the stages start at offsets
    // 0, 65 and 114.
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

    // Each buffer holds the largest block at its own rate: 512 base samples need 1024, 2048 and
    // 4096.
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
    // Prepared channels that the input lacks are not touched and keep their earlier 8x samples.
    const int channels = juce::jmin (numChannels, input.getNumChannels());
    if (channels <= 0 || numSamples == 0)
        return factor * numSamples;

    // Channel by channel through all three stages, so that one channel's intermediate rates are
    // still in cache for the next stage however many channels there are.
    for (int c = 0; c < channels; ++c)
    {
        stages[0].interpolateChannel (c, input.getReadPointer (c), numSamples, buffer2x.getWritePointer (c));
        stages[1].interpolateChannel (c, buffer2x.getReadPointer (c), 2 * numSamples, buffer4x.getWritePointer (c));
        stages[2].interpolateChannel (c, buffer4x.getReadPointer (c), 4 * numSamples, buffer8x.getWritePointer (c));
    }
    return factor * numSamples;
}

void Oversampler::processDown (juce::AudioBuffer<double>& output, int numSamples) noexcept
{
    processDownFrom (buffer8x, output, numSamples);
}

void Oversampler::processDownFrom (const juce::AudioBuffer<double>& source,
                                   juce::AudioBuffer<double>& output,
                                   int numSamples) noexcept
{
    numSamples = juce::jlimit (0, maxBlockSize, numSamples);
    const int channels = juce::jmin (numChannels, output.getNumChannels());
    if (channels <= 0 || numSamples == 0)
        return;

    // A source shorter than the block is never read past its end.
    const bool sourceFits = source.getNumSamples() >= 8 * numSamples;
    for (int c = 0; c < channels; ++c)
    {
        // Chosen per channel: with four prepared channels and a long enough two-channel source,
        // channels 0 and 1 read the source while 2 and 3 read this object's own buffer.
        const auto& up = sourceFits && c < source.getNumChannels() ? source : buffer8x;
        stages[2].decimateChannel (c, up.getReadPointer (c), 8 * numSamples, buffer4x.getWritePointer (c));
        stages[1].decimateChannel (c, buffer4x.getReadPointer (c), 4 * numSamples, buffer2x.getWritePointer (c));
        stages[0].decimateChannel (c, buffer2x.getReadPointer (c), 2 * numSamples, output.getWritePointer (c));
    }
}

} // namespace k4748dsp

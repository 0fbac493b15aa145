/*
 * Feeds a processor audio the way a host would, from generated noise or sine buffers. makePrepared
 * returns a processor with its layout, rate and block size set; renderInBlocks then cuts a buffer
 * into blocks and hands each to processBlockOnTime, which moves the shared test clock on once the
 * block is done. A play head given to renderInBlocks is only advanced there, so the caller has to
 * attach it to the processor first.
 */
#pragma once

#include "support/ProcessorFixtures.h"
#include "support/TestClock.h"

#include <cmath>
#include <optional>

namespace testsupport
{
/** A host's transport as the processor reads it. */
class FakePlayHead : public juce::AudioPlayHead
{
public:
    // While empty, getPosition reports no sample time and renderInBlocks leaves the play head
    // where it is.
    std::optional<juce::int64> position;
    bool playing = true;
    double bpm = 120.0;

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        if (position)
            info.setTimeInSamples (*position);
        info.setIsPlaying (playing);
        info.setBpm (bpm);
        return info;
    }
};

template <typename SampleType>
juce::AudioBuffer<SampleType> makeNoise (int channels, int samples, double amplitude, juce::int64 seed)
{
    // One generator fills the channels in turn, so they differ from each other, while the same
    // seed repeats the whole buffer. Values lie from -amplitude up to, but not including,
    // +amplitude.
    juce::Random random (seed);
    juce::AudioBuffer<SampleType> buffer (channels, samples);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (ch, i, (SampleType) (amplitude * (random.nextDouble() * 2.0 - 1.0)));
    return buffer;
}

template <typename SampleType>
juce::AudioBuffer<SampleType> makeSine (int channels, int samples, double rate, double frequency, double amplitude)
{
    juce::AudioBuffer<SampleType> buffer (channels, samples);
    // The phase starts at 0 in each channel, so all channels are identical. At rate 48000 and
    // frequency 12000, sample 1 is sin (pi / 2), the full amplitude.
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (ch, i, (SampleType) (amplitude * std::sin (2.0 * juce::MathConstants<double>::pi * frequency * i / rate)));
    return buffer;
}

/** One host block, after which the test clock moves on by the block's duration, as it would
    in a host playing in real time. */
template <typename SampleType>
void processBlockOnTime (PluginProcessor& processor, juce::AudioBuffer<SampleType>& buffer, juce::MidiBuffer& midi)
{
    processor.processBlock (buffer, midi);
    // 480 samples at 48000 Hz move the clock by 10 ms. The rate is the one makePrepared stores,
    // and at a rate of 0 the clock stands still.
    testclock::advanceBySamples (buffer.getNumSamples(), processor.getSampleRate());
}

/** Runs buffer through the processor in blocks, advancing the play head when there is one. */
template <typename SampleType>
void renderInBlocks (PluginProcessor& processor, juce::AudioBuffer<SampleType>& buffer, int blockSize, FakePlayHead* head = nullptr)
{
    juce::MidiBuffer midi;
    for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
    {
        // The last block may be shorter: 1000 samples in blocks of 512 run as 512 and 488.
        // blockSize has to be positive, as start moves on by it.
        const int n = juce::jmin (blockSize, buffer.getNumSamples() - start);
        // The view shares the buffer's memory, so the output replaces the input in place.
        juce::AudioBuffer<SampleType> view (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, n);
        processBlockOnTime (processor, view, midi);
        if (head != nullptr && head->position)
            *head->position += n;
    }
}

/** A processor prepared as a host would prepare it. */
inline std::unique_ptr<PluginProcessor> makePrepared (double rate, int blockSize, const juce::AudioChannelSet& layout = juce::AudioChannelSet::stereo(),
                                                      juce::AudioProcessor::WrapperType wrapper = juce::AudioProcessor::wrapperType_VST3)
{
    auto processor = makeProcessor (wrapper);
    juce::AudioProcessor::BusesLayout buses;
    buses.inputBuses.add (layout);
    buses.outputBuses.add (layout);
    processor->setBusesLayout (buses);
    // prepareToPlay does not store the rate in the base class; this call does, and getSampleRate
    // returns it afterwards.
    processor->setRateAndBufferSizeDetails (rate, blockSize);
    processor->prepareToPlay (rate, blockSize);
    return processor;
}

} // namespace testsupport

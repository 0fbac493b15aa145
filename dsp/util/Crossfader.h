#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace k4748dsp
{

/** The dry side of an engine In or output transition: a stored dry copy that the
    processed signal fades against. Whoever fills the copy keeps it current. */
class Crossfader
{
public:
    /** Sizes the dry copy and clears it. May allocate. */
    void prepare (int channels, int maxSamples)
    {
        dry.setSize (juce::jmax (channels, 0), juce::jmax (maxSamples, 0));
        dry.clear();
    }

    juce::AudioBuffer<double>& getDryBuffer() noexcept { return dry; }

    /** x = (1 - t) dry + t x, t running linearly from `from` by (to - from) / n per sample.
        Nothing when both ends are fully processed. */
    void mix (juce::AudioBuffer<double>& buffer, int n, int channels, double from, double to) const noexcept;

private:
    juce::AudioBuffer<double> dry;
};

} // namespace k4748dsp

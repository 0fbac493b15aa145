#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

// Independent references for the DSP tests: closed-form responses and simple signals.
namespace dsptest
{
struct BiquadCoefficients
{
    double b0, b1, b2, a1, a2; // a0 = 1
};

/** |H| of one biquad at a frequency, from its transfer function. */
inline double biquadMagnitude (const BiquadCoefficients& c, double frequency, double sampleRate)
{
    const std::complex<double> z1 = std::polar (1.0, -2.0 * std::numbers::pi * frequency / sampleRate);
    const auto num = c.b0 + c.b1 * z1 + c.b2 * z1 * z1;
    const auto den = 1.0 + c.a1 * z1 + c.a2 * z1 * z1;
    return std::abs (num / den);
}

inline double toDb (double gain)
{
    return 20.0 * std::log10 (gain);
}

/** A buffer of sines, one channel or more, of the given amplitude. */
inline juce::AudioBuffer<double> sine (int channels, int samples, double frequency, double sampleRate, double amplitude)
{
    juce::AudioBuffer<double> b (channels, samples);

    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            b.setSample (c, i, amplitude * std::sin (2.0 * std::numbers::pi * frequency * i / sampleRate));

    return b;
}

inline juce::AudioBuffer<double> constant (int channels, int samples, double value)
{
    juce::AudioBuffer<double> b (channels, samples);

    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            b.setSample (c, i, value);

    return b;
}

/** Root mean square of samples [start, end) of one channel. */
inline double rms (const juce::AudioBuffer<double>& b, int channel, int start, int end)
{
    double sum = 0.0;

    for (int i = start; i < end; ++i)
        sum += b.getSample (channel, i) * b.getSample (channel, i);

    return std::sqrt (sum / (end - start));
}

} // namespace dsptest

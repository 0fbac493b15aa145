#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

namespace benchsignals
{
/** Full-scale pink-ish noise: white noise through a one-pole tilt, each channel normalised to
    peak 1, then scaled by gain. */
inline juce::AudioBuffer<double> loudNoise (int channels, int samples, double gain = 1.0)
{
    juce::Random random (42);
    juce::AudioBuffer<double> buffer (channels, samples);
    for (int c = 0; c < channels; ++c)
    {
        double state = 0.0, peak = 1.0e-9;
        auto* x = buffer.getWritePointer (c);
        for (int i = 0; i < samples; ++i)
        {
            state = 0.97 * state + 0.03 * (random.nextDouble() * 2.0 - 1.0) * 8.0;
            x[i] = state;
            peak = juce::jmax (peak, std::abs (state));
        }
        juce::FloatVectorOperations::multiply (x, gain / peak, samples);
    }
    return buffer;
}
} // namespace benchsignals

/*
 * Blends a stored dry copy into the processed buffer in place, with a linear weight that is 0 for
 * dry and 1 for processed.
 */
#include "dsp/util/Crossfader.h"

namespace k4748dsp
{

void Crossfader::mix (juce::AudioBuffer<double>& buffer, int n, int channels, double from, double to) const noexcept
{
    if (from >= 1.0 && to >= 1.0)
        return;

    n = juce::jmin (n, buffer.getNumSamples(), dry.getNumSamples());
    if (n <= 0)
        return;

    const int count = juce::jmin (buffer.getNumChannels(), dry.getNumChannels(), channels);
    // The end value is left to the next call: 0 to 1 over 4 samples gives 0, 0.25, 0.5, 0.75.
    const double step = (to - from) / n;
    for (int c = 0; c < count; ++c)
    {
        const double* d = dry.getReadPointer (c);
        double* x = buffer.getWritePointer (c);
        double t = from;
        for (int i = 0; i < n; ++i)
        {
            x[i] = (1.0 - t) * d[i] + t * x[i];
            t += step;
        }
    }
}

} // namespace k4748dsp

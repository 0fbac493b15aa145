/*
 * Scales the listed channels in place by a gain that ramps per sample after a change and is
 * otherwise constant. setTarget runs first, as it decides whether a ramp is pending.
 */
#include "dsp/util/GainRamp.h"

namespace k4748dsp
{

void GainRamp::process (juce::AudioBuffer<double>& buffer, const std::vector<int>& channels, int n, double gain) noexcept
{
    n = juce::jmin (n, buffer.getNumSamples());
    if (n <= 0)
        return;

    setTarget (gain);

    if (remaining > 0)
    {
        // Every listed channel sees the same gain sequence.
        const double startCurrent = current;
        const int startRemaining = remaining;
        bool advanced = false;
        for (int c : channels)
        {
            if (c < 0 || c >= buffer.getNumChannels())
                continue;
            // Rewinds the ramp for each channel, or the second would continue where the first
            // ended.
            current = startCurrent;
            remaining = startRemaining;
            double* x = buffer.getWritePointer (c);
            for (int i = 0; i < n; ++i)
                x[i] *= next();
            advanced = true;
        }
        // With no valid channel the ramp still has to use up its n samples.
        if (! advanced)
            for (int i = 0; i < n; ++i)
                next();
        return;
    }

    if (std::abs (gain - 1.0) > unityTolerance && ! buffer.hasBeenCleared())
        for (int c : channels)
            if (c >= 0 && c < buffer.getNumChannels())
                juce::FloatVectorOperations::multiply (buffer.getWritePointer (c), gain, n);
}

} // namespace k4748dsp

#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <vector>

namespace k4748dsp
{

/** A gain that moves to each new value in a fixed time, whatever the size of the change. */
class GainRamp
{
public:
    static constexpr double unityTolerance = 1.0e-6;

    /** rampSamples: the ramp time in samples (rounded, at least 1). */
    void prepare (double rampSamples, double initialGain) noexcept
    {
        rampLength = juce::jmax (1, (int) std::lround (rampSamples));
        rate = 1.0 / rampLength;
        current = target = initialGain;
        step = 0.0;
        remaining = 0;
    }

    /** Jumps to gain with no ramp. */
    void setCurrentAndTarget (double gain) noexcept
    {
        current = target = gain;
        step = 0.0;
        remaining = 0;
    }

    /** Applies the gain to the listed channels over n samples, ramping when it changed. */
    void process (juce::AudioBuffer<double>& buffer, const std::vector<int>& channels, int n, double gain) noexcept;

    /** One sample of the ramp for hand-run users (the 8x trims). */
    double next() noexcept
    {
        if (remaining > 0)
        {
            // The last step lands on the target exactly, so rounding never adds a sample.
            --remaining;
            current = remaining == 0 ? target : (current < target ? current + step : current - step);
        }
        return current;
    }

    void setTarget (double gain) noexcept
    {
        if (gain != target)
        {
            target = gain;
            step = std::abs (target - current) * rate;
            remaining = current != target ? rampLength : 0;
        }
    }

    bool isRamping() const noexcept { return remaining > 0; }
    int getRemaining() const noexcept { return remaining; }
    double getCurrent() const noexcept { return current; }
    double getTarget() const noexcept { return target; }
    double getStep() const noexcept { return step; }

private:
    double current = 1.0;
    double target = 1.0;
    double step = 0.0;
    double rate = 1.0;
    int rampLength = 1;
    int remaining = 0;
};

} // namespace k4748dsp

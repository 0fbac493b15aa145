#pragma once

namespace k4748dsp
{

// A held peak with timed release, for the readout panel's peak and clip-depth readouts.
struct PeakHold
{
    double value = 0.0;
    int counter = 0;

    void reset() noexcept
    {
        value = 0.0;
        counter = 0;
    }

    /** A new peak is held for holdSamples, then decays by release per sample. */
    void update (double x, int n, int holdSamples, double release) noexcept;

    /** update (x, n, holdSamples, release) ends in the same state for every x below this. */
    double ignoredBelow (int n, double release) const noexcept;

    /** As update, but a rise is approached with the attack coefficient per sample. */
    void updateSmoothed (double x, int n, double attack, int holdSamples, double release) noexcept;
};

} // namespace k4748dsp

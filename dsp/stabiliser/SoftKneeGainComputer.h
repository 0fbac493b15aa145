#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace k4748dsp
{

// The final ceiling stage: an instantaneous soft-knee gain at the threshold,
// applied sample by sample to every channel.
class SoftKneeGainComputer
{
public:
    static constexpr double defaultKneeWidthDb = 0.2;

    void setThresholdDb (float newThreshold) noexcept;

    /** Recomputes the knee edges and scale from the threshold and width. */
    void updateKnee() noexcept;

    void prepare() noexcept;

    /** Applies the knee to every channel in place and raises the peak gain reduction. */
    void process (juce::AudioBuffer<double>& buffer, int numSamples) noexcept;

    void resetPeak() noexcept { peakGr = 0.0f; }

    float peakGainReduction() const noexcept { return peakGr; }
    float thresholdDb() const noexcept { return threshold; }
    double lowerKneeEdgeDb() const noexcept { return lowerEdge; }
    double upperKneeEdgeDb() const noexcept { return upperEdge; }

    /** Gain reduction in dB of the static curve for a level in dB. */
    double gainReductionDb (double levelDb) const noexcept;

private:
    float threshold = -1.0f;
    double kneeWidth = defaultKneeWidthDb;
    double lowerEdge = -1.1;
    double upperEdge = -0.9;
    double kneeScale = 2.5;
    float peakGr = 0.0f;

    // Linear forms of the edges, so that samples below the knee need no logarithm.
    double lowerEdgeLinear = 0.8810488730080141;
    double upperEdgeLinear = 0.9015711376059569;
    double thresholdLinear = 0.8912509381337456;
    double muteEdgeLinear = 0.0; // above this the gain is exactly 0
};

} // namespace k4748dsp

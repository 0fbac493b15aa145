#pragma once

#include "dsp/stabiliser/LevelFollower.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace k4748dsp
{

// Level detector and gain of the look-ahead peak limiter at the 8x rate:
// a soft-knee overshoot above a Grip-dependent threshold, smoothed with a
// fast attack and a Grip-dependent release, applied in place.
class PeakDetector
{
public:
    static constexpr int maxDetectorChannels = 16;

    /** sampleRate is the 8x rate; detectorChannels are the buffer channels the
        detector reads and attenuates (every non-LFE channel of the layout). */
    void prepare (double sampleRate, int roleChannelCount, const std::vector<int>& detectorChannels);

    /** grip 0..1, ceiling in dB. */
    void setParameters (float newGrip, float ceiling) noexcept;

    /** The static curve alone: dB of gain reduction for a level in dB. */
    double overshootDb (double levelDb) const noexcept;

    /** A level follower to run over the same peaks in the detector's own serial loop, where
        its chain and the detector's overlap: levelOut and audibleOut take its outputs per sample. */
    struct Companion
    {
        LevelFollower* follower;
        double* levelOut;
        double* audibleOut;
    };

    /** Attenuates the detector channels in place; grOut (may be null) takes the
        per-sample gain reduction in dB. peaks (may be null) holds, per sample, the largest
        magnitude over the detector channels as std::max from 0 finds it, which the
        detector then need not find itself. A companion (only with peaks) follows all
        numSamples peaks. */
    void process (juce::AudioBuffer<double>& buffer,
                  int numSamples,
                  float* grOut,
                  const double* peaks = nullptr,
                  const Companion* companion = nullptr) noexcept;

    void reset() noexcept;

    /** Tests and benchmarks: the SSE2 kernels, which a processor without AVX2 runs, even where it has AVX2. */
    void forceSse2 (bool force) noexcept { sse2Only = force; }

    float peakGainReduction() const noexcept { return peakGr; }
    void clearPeakGainReduction() noexcept { peakGr = 0.0f; }

    double gainReductionDb() const noexcept { return state; }
    double thresholdDb() const noexcept { return threshold; }
    double kneeWidthDb() const noexcept { return kneeWidthFactor * kneeFactor; }
    double attackCoefficient() const noexcept { return attackCoeff; }
    double releaseCoefficient() const noexcept { return releaseCoeff; }
    int roleChannels() const noexcept { return roleChannelCount; }

private:
    static constexpr double kneeWidthFactor = 6.0; // knee width = 6 dB x knee factor

    void updateKneeEdges() noexcept;
    void updateRelease() noexcept;
    void overshoots (const double* peak, double* overshoot, int n) const noexcept;
    void smoothPass (
        const double* overshoot, const double* peak, double* smoothed, int start, int n, const Companion* companion) noexcept;

    double sampleRate = 384000.0;
    int roleChannelCount = 0;
    std::vector<int> channels;
    double threshold = -1.0;
    double kneeFactor = 0.5;
    double releaseCoeff = 0.0;
    double state = 0.0;
    double attackCoeff = 0.0;
    float peakGr = 0.0f;
    bool sse2Only = false;

    // Derived from threshold and knee, so that most samples need no logarithm.
    float grip = 0.0f;
    double lowerEdgeDb = -2.5;
    double upperEdgeDb = 0.5;
    double lowerEdgeLinear = 0.0;
    double kneeHalfInverse = 1.0 / 6.0; // 1 / (2 W)
};

} // namespace k4748dsp

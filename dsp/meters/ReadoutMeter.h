#pragma once

#include "dsp/clipper/Clipper.h"
#include "dsp/meters/KWeightingFilter.h"
#include "dsp/meters/LoudnessBlockRing.h"
#include "dsp/meters/LoudnessHistogram.h"
#include "dsp/meters/LoudnessRange.h"
#include "dsp/meters/MeterChannels.h"
#include "dsp/meters/PeakHold.h"
#include "dsp/meters/TruePeakInterpolator.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <vector>

namespace k4748dsp
{

// What the second engine's readout panel shows: the clipper's input peak and clip depth with
// holds, the share of clipped samples overall and per channel group, the LFE peak, the output
// true peak with hold and maximum, and gated loudness of engine K48's input and output (integrated,
// short-term, range) from fixed histograms. Loudness without a value reads -100.
class ReadoutMeter
{
public:
    static constexpr float noLoudness = -100.0f;
    static constexpr double histogramFloorLufs = -70.0;
    static constexpr double histogramBinWidth = 0.1;
    static constexpr int histogramBins = 750;

    /** The values the chain publishes for the panel: levels in dB (-140 for none), loudness
        in LUFS and LU, shares in percent. */
    struct Readouts
    {
        float inputPeakHoldDb, clipDepthHoldDb, smoothedInputPeakDb, smoothedClipDepthDb, clipPercent;
        float truePeakHoldDb, truePeakMaxDb, integrated, range, lfePeakDb;
        float clipBalanceFront, clipBalanceSurround, clipBalanceHeight;
    };

    ReadoutMeter();

    /** Message thread, processing stopped: allocates, then reset with the match cleared. */
    void prepare (double sampleRate, const MeterChannels& channels);

    //==============================================================================
    // Audio thread.

    /** Takes a pending reset request. measureInput calls it first. */
    void serviceRequests() noexcept;

    void measureInput (const juce::AudioBuffer<double>& buffer, int numSamples) noexcept;
    void measureClipping (const Clipper::Stats& stats) noexcept;
    void measureOutput (const juce::AudioBuffer<double>& buffer, int numSamples) noexcept;

    void reset (bool clearMatch) noexcept;
    void resetTruePeak() noexcept;

    Readouts getReadouts() const noexcept;

    /** True once a block of output has been measured since the last reset. */
    bool hasValues() const noexcept { return outputBlocksSeen; }

    //==============================================================================
    // Any thread.

    void requestReset() noexcept { resetRequested.store (true, std::memory_order_release); }

    float outputIntegrated() const noexcept { return outputLoudness.integrated.load (std::memory_order_relaxed); }
    float inputIntegrated() const noexcept { return inputLoudness.integrated.load (std::memory_order_relaxed); }
    float outputShortTerm() const noexcept { return outputLoudness.shortTerm.load (std::memory_order_relaxed); }
    float inputShortTerm() const noexcept { return inputLoudness.shortTerm.load (std::memory_order_relaxed); }
    float loudnessRange() const noexcept { return rangeLu.load (std::memory_order_relaxed); }

    float getShortTermDifference() const noexcept;
    float getMatchDrift() const noexcept;
    /** Message thread, when the second engine's Match goes on. */
    bool computeMatch() noexcept;
    void resetMatch() noexcept;
    float getMatchGainDb() const noexcept { return matchGain.load (std::memory_order_relaxed); }
    float getReferenceDifference() const noexcept { return referenceDifference.load (std::memory_order_relaxed); }

    void setMatchUnavailable() noexcept { matchUnavailable.store (true, std::memory_order_relaxed); }
    bool isMatchUnavailable() const noexcept { return matchUnavailable.load (std::memory_order_relaxed); }
    bool takeMatchUnavailable() noexcept { return matchUnavailable.exchange (false, std::memory_order_relaxed); }

    /** That group's smoothed share of clipped samples in percent (0 front, 1 surround, 2 height). */
    float clipBalance (int group) const noexcept;

    static double loudnessOf (double power) noexcept;
    static double blockCoefficient (int n, double rate, double seconds) noexcept;

private:
    struct Side
    {
        std::vector<KWeightingFilter> filters;
        LoudnessBlockRing blocks;
        LoudnessHistogram gated;
        std::atomic<float> integrated{noLoudness};
        std::atomic<float> shortTerm{noLoudness};

        void reset() noexcept;
    };

    void accumulate (Side& side, const juce::AudioBuffer<double>& buffer, int numSamples, bool findTruePeak) noexcept;
    void pushBlock (Side& side, bool isOutput) noexcept;
    static double histogramIntegrated (const LoudnessHistogram& histogram) noexcept;

    double sampleRate = 48000.0;
    MeterChannels channels;

    int holdLengthA = 16800;
    double releaseA = 1.0, attackB = 1.0, attackC = 1.0;
    int holdLengthB = 4800;
    double releaseB = 1.0;

    TruePeakInterpolator::Taps taps{};
    TruePeakInterpolator::Reach reach{};
    std::vector<TruePeakInterpolator> interpolators;

    PeakHold inputPeakHold, truePeakHold, clipDepthHold, smoothedInputPeak, smoothedClipDepth;
    double truePeakMax = 0.0;
    double clippedShare = 0.0;
    std::array<double, 3> balance{};
    double lfePeak = 0.0;
    double blockTruePeak = 0.0;
    double truePeakFloor = 0.0; // where the output's true-peak search starts
    bool outputBlocksSeen = false;

    Side inputLoudness;
    Side outputLoudness;
    LoudnessRange range;
    std::atomic<float> rangeLu{0.0f};

    std::atomic<float> matchGain{0.0f};
    std::atomic<float> referenceDifference{0.0f};
    std::atomic<bool> matchUnavailable{false};
    std::atomic<bool> resetRequested{false};
};

} // namespace k4748dsp

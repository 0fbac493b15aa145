#pragma once

#include "dsp/meters/GainReductionHold.h"
#include "dsp/meters/GatedLoudness.h"
#include "dsp/meters/KWeightingFilter.h"
#include "dsp/meters/LoudnessBlockRing.h"
#include "dsp/meters/LoudnessRange.h"
#include "dsp/meters/MeterChannels.h"
#include "dsp/oversampling/Oversampler.h"
#include "dsp/meters/StereoCorrelation.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace k4748dsp
{

// The meter bank of engine K47 and the loudness panel: BS.1770 loudness of input and output,
// the output's loudness range, peaks, correlation, the gain-reduction readouts and the loudness
// match. The audio thread measures; any other thread reads the published values, resets single
// peaks by storing into them, and asks for every other reset through a request the audio thread
// takes at its next measurement.
class LoudnessMeter
{
public:
    /** Channel modes: the layout's own non-LFE channels, or the 5.1 fold-down's L R C Ls Rs. */
    static constexpr int roleChannelsMode = 0;
    static constexpr int foldDownMode = 1;

    /** The range is counted in bins of 0.01 LU from -70 up to +30 LUFS. */
    static constexpr double rangeBinWidth = 0.01;
    static constexpr int rangeBinCount = 10000;

    /** Key Link reads the output's 100 ms blocks by their timeline index. */
    struct TimelineBlock
    {
        std::int64_t index = -1;
        double meanPower = 0.0;
    };

    LoudnessMeter();

    //==============================================================================
    // Message thread, processing stopped.

    /** Allocates everything the meter will ever use, then clear(). */
    void prepare (double sampleRate, double oversampledRate, const MeterChannels& channels, int blockSize);

    //==============================================================================
    // Audio thread.

    void setChannelMode (int mode) noexcept { requestedMode.store (mode, std::memory_order_relaxed); }
    int getActiveChannelMode() const noexcept { return activeMode; }

    void setEnabled (bool shouldMeasure) noexcept { enabled.store (shouldMeasure, std::memory_order_relaxed); }
    bool isEnabled() const noexcept { return enabled.load (std::memory_order_relaxed); }

    /** The first engine's Trim in dB, applied to the trimmed oversampled peak. */
    void setTrim (float trimDb) noexcept { trim.store (trimDb, std::memory_order_relaxed); }

    /** Takes pending reset requests and a changed channel mode. Every measurement of loudness
        calls it first; the chain may call it on its own. */
    void serviceRequests() noexcept;

    void measureInput (const juce::AudioBuffer<double>& buffer, int numSamples) noexcept;
    void measureOutput (const juce::AudioBuffer<double>& buffer, int numSamples, std::int64_t timelineSample) noexcept;
    void measureInputPeaks (const juce::AudioBuffer<double>& buffer, int numSamples) noexcept;
    void measureTrimmedOversampledPeak (const juce::AudioBuffer<double>& buffer8x, int numSamples8x) noexcept;
    void measureOutputPeak (const juce::AudioBuffer<double>& buffer, int numSamples) noexcept;
    void measurePeakAfterTrim (const juce::AudioBuffer<double>& buffer, int numSamples) noexcept;
    /** The true peak of the 5.1 fold-down (six channels), 8x oversampled. */
    void measureTruePeak (const juce::AudioBuffer<double>& foldedBuffer, int numSamples) noexcept;
    void measureCorrelation (const juce::AudioBuffer<double>& buffer, int numSamples) noexcept;

    /** Gain reductions in positive dB; fast includes the limiter's held peak. */
    void updateGainReductionHold (float sustainedDb, float fastDb, int numSamples) noexcept;

    /** The meter reset: peaks, loudness and range; sets the Match unavailable flag. */
    void reset() noexcept;
    /** Everything back to the start values, filters and match included. */
    void clear() noexcept;
    void resetIntegrated() noexcept;
    void resetLoudnessRange() noexcept;

    /** The output's 100 ms blocks finished by the last measureOutput with a timeline position. */
    int getFinishedBlockCount() const noexcept { return finishedBlockCount; }
    TimelineBlock getFinishedBlock (int i) const noexcept { return finishedBlocks[static_cast<size_t> (i)]; }
    int getBlockLength() const noexcept { return output.blocks.getBlockLength(); }

    //==============================================================================
    // Any thread: requests and single resets.

    void requestReset() noexcept { requests.fetch_or (resetAllBit, std::memory_order_release); }
    void requestResetIntegrated() noexcept;
    void requestResetLoudnessRange() noexcept;

    void resetTruePeak() noexcept;
    void resetOversampledPeak() noexcept;
    void clearOver() noexcept { over.store (false, std::memory_order_relaxed); }
    void resetOutputPeak() noexcept;
    void resetLfePeak() noexcept;
    void resetPeakAfterTrim() noexcept;
    void resetGainReductionMax() noexcept { grMax.store (0.0f, std::memory_order_relaxed); }
    void resetInputPeaks() noexcept;
    void resetInputPeakL() noexcept;
    void resetInputPeakR() noexcept;

    /** Shows no values at once (audio has stopped arriving) and takes the gain-reduction maximum. */
    float clearPublished() noexcept;

    //==============================================================================
    // Match (message thread), read by the audio thread while Match is on.

    bool computeMatch() noexcept;
    void resetMatch() noexcept;
    float getMatchGainDb() const noexcept { return matchGain.load (std::memory_order_relaxed); }
    float getShortTermOffset() const noexcept { return shortTermOffset.load (std::memory_order_relaxed); }
    float getIntegratedDifference() const noexcept;
    bool hasBothIntegrated() const noexcept;
    float getShortTermDifference() const noexcept;
    float getShortTermDrift() const noexcept;
    float getPeakToLoudness() const noexcept;

    void setMatchUnavailable() noexcept { matchUnavailable.store (true, std::memory_order_relaxed); }
    bool isMatchUnavailable() const noexcept { return matchUnavailable.load (std::memory_order_relaxed); }
    /** True once for each time the flag was set. */
    bool takeMatchUnavailable() noexcept { return matchUnavailable.exchange (false, std::memory_order_relaxed); }

    //==============================================================================
    // Published values: dB, LUFS or LU; -140 for no signal.

    float getInputShortTerm() const noexcept { return load (input.shortTerm); }
    float getInputIntegrated() const noexcept { return load (input.integrated); }
    float getMomentary() const noexcept { return load (output.momentary); }
    float getShortTerm() const noexcept { return load (output.shortTerm); }
    float getIntegrated() const noexcept { return load (output.integrated); }
    float getLoudnessRange() const noexcept { return load (range); }
    float getTruePeakDb() const noexcept { return load (truePeakDb); }
    float getTrimmedOversampledPeakDb() const noexcept { return load (trimmedOversampledPeak.db); }
    float getOversampledPeak() const noexcept { return load (oversampledPeak); }
    bool isOver() const noexcept { return over.load (std::memory_order_relaxed); }
    float getOutputPeakDb() const noexcept { return load (outputPeak.db); }
    float getLfePeakDb() const noexcept { return load (lfePeak.db); }
    float getPeakAfterTrimDb() const noexcept { return load (peakAfterTrim.db); }
    float getInputPeakDbL() const noexcept { return load (inputPeakL.db); }
    float getInputPeakDbR() const noexcept { return load (inputPeakR.db); }
    float getCorrelation() const noexcept { return load (correlation); }
    float getSustainedGainReduction() const noexcept { return load (sustainedGr); }
    float getFastGainReduction() const noexcept { return load (fastGr); }
    float getGainReductionMax() const noexcept { return load (grMax); }
    bool hasLfe() const noexcept { return lfeFlag.load (std::memory_order_relaxed); }
    std::int64_t getInputGatedCount() const noexcept { return input.gated.getCount(); }
    std::int64_t getOutputGatedCount() const noexcept { return output.gated.getCount(); }

private:
    static constexpr std::uint32_t resetAllBit = 1u << 0;
    static constexpr std::uint32_t resetIntegratedBit = 1u << 1;
    static constexpr std::uint32_t resetRangeBit = 1u << 2;
    static constexpr int foldChannelCount = 5;

    struct Peak
    {
        std::atomic<float> linear{0.0f};
        std::atomic<float> db{-140.0f};

        void raise (float value) noexcept;
        void reset() noexcept;
    };

    struct Side
    {
        std::vector<KWeightingFilter> roleFilters;
        std::array<KWeightingFilter, foldChannelCount> foldFilters;
        LoudnessBlockRing blocks;
        GatedLoudness gated;
        int pushes = 0;
        // Whole blocks since the gated measure restarted; -1 while the block that was partly
        // filled at the restart is still being finished (it holds audio from before it).
        int blocksSinceGateReset = 0;
        int blocksSinceRangeReset = 0;
        std::atomic<float> momentary{-140.0f};
        std::atomic<float> shortTerm{-140.0f};
        std::atomic<float> integrated{-140.0f};

        void resetFilters() noexcept;
        void resetLoudness() noexcept;
    };

    static float load (const std::atomic<float>& v) noexcept { return v.load (std::memory_order_relaxed); }

    /** Per-sample weighted K-weighted power of the measured channels into scratch. */
    void weightedPower (Side& side, const juce::AudioBuffer<double>& buffer, int start, int n) noexcept;
    void measure (
        Side& side, bool isOutput, const juce::AudioBuffer<double>& buffer, int numSamples, std::int64_t timelineSample) noexcept;
    void pushBlock (Side& side, bool isOutput) noexcept;
    /** Adds n consecutive sample powers from timeline sample position on (position >= 0). */
    void trackTimeline (std::int64_t position, const double* powers, int n) noexcept;
    void applyChannelMode() noexcept;
    void clearPeaks() noexcept;

    double sampleRate = 48000.0;
    double oversampledRate = 384000.0;
    MeterChannels channels;
    Side input;
    Side output;
    std::vector<double> scratch;

    Oversampler truePeakOversampler;
    int truePeakBlockSize = 1;
    std::atomic<float> truePeakMax{0.0f};
    std::atomic<float> truePeakDb{-140.0f};

    std::atomic<int> requestedMode{roleChannelsMode};
    int activeMode = roleChannelsMode;
    std::atomic<bool> lfeFlag{false};
    std::atomic<bool> enabled{true};
    std::atomic<std::uint32_t> requests{0};

    LoudnessRange rangeCounter;
    std::atomic<float> range{0.0f};

    std::int64_t timelineIndex = -1;
    double timelineSum = 0.0;
    int timelineCount = 0;
    std::vector<TimelineBlock> finishedBlocks; // room for every block one host block can finish
    int finishedBlockCount = 0;

    std::atomic<float> oversampledPeak{0.0f};
    Peak trimmedOversampledPeak, outputPeak, lfePeak, peakAfterTrim, inputPeakL, inputPeakR;
    std::atomic<bool> over{false};
    std::atomic<float> trim{0.0f};

    GainReductionHold grHold;
    std::atomic<float> sustainedGr{0.0f};
    std::atomic<float> fastGr{0.0f};
    std::atomic<float> grMax{0.0f};

    std::atomic<float> matchGain{0.0f};
    std::atomic<float> shortTermOffset{0.0f};
    std::atomic<bool> matchUnavailable{false};

    StereoCorrelation correlator;
    std::atomic<float> correlation{1.0f};
};

} // namespace k4748dsp

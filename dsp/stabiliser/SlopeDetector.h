#pragma once

#include "dsp/stabiliser/LevelFollower.h"

#include <vector>

namespace k4748dsp
{

// Measures how fast the 8x peak level rises, over 50 us and over 5 ms, and
// accumulates the weighted rise for the per-step and per-block means.
class SlopeDetector
{
public:
    static constexpr double maxWeightedSlope = 6.0; // dB per millisecond, weighted

    /** sampleRate is the 8x rate. Sizes the history. */
    void prepare (double sampleRate);

    /** One 8x sample: the linear peak over the detector channels. */
    void push (double level) noexcept;

    /** push's level and slope work for n samples at once, with the logarithms taken in one pass:
        the weighted slope of each sample goes to weightedOut and its long slope to longOut. The
        accumulators are left alone: add each weighted slope with accumulate, in order. */
    void pushBlock (const double* levels, int n, double* weightedOut, double* longOut) noexcept;

    /** pushBlock's logarithms and slopes for n samples whose follower outputs are already in
        longOut (the level) and weightedOut (the audible mark), from levelFollower().step. */
    void finishBlock (int n, double* weightedOut, double* longOut) noexcept;

    /** The follower pushBlock runs first; another loop over the same levels may run it instead. */
    LevelFollower& levelFollower() noexcept { return follower; }

    /** Adds one weighted slope to both accumulators, as push does. */
    void accumulate (double weightedSlope) noexcept
    {
        stepSum += weightedSlope;
        ++stepCount;
        blockSum += weightedSlope;
        ++blockCount;
    }

    /** accumulate for n weighted slopes, in order. */
    void accumulateRun (const double* weightedSlopes, int n) noexcept
    {
        double step = stepSum, block = blockSum;
        for (int i = 0; i < n; ++i)
        {
            step += weightedSlopes[i];
            block += weightedSlopes[i];
        }
        stepSum = step;
        blockSum = block;
        stepCount += n;
        blockCount += n;
    }

    /** Weighted rise in dB per millisecond, 0 .. 6. */
    double currentSlope() const noexcept;

    /** Mean of the step accumulator since last taken, times clamp (scale, 0, 1); empties it. */
    float takeStepMean (float scale) noexcept;

    /** Mean of the block accumulator since last taken, times clamp (scale, 0, 1); empties it. */
    float takeBlockMean (float scale) noexcept;

    /** Empties the block accumulator alone (a timeline jump). */
    void clearBlockMean() noexcept;

    void reset() noexcept;

    double shortSlopeDbPerSecond() const noexcept { return shortSlope; }
    double longSlopeDbPerSecond() const noexcept { return longSlope; }
    int shortLagSamples() const noexcept { return shortLag; }
    int longLagSamples() const noexcept { return longLag; }
    int historyLength() const noexcept { return static_cast<int> (history.size()); }

private:
    static double weighted (double shortSlopeValue, double longSlopeValue) noexcept;
    void historyAndSlopes (double* weightedOut, double* longOut, int n) noexcept;
    static float takeMean (double& sum, int& count, float scale) noexcept;

    LevelFollower follower;
    std::vector<double> history = std::vector<double> (1, -140.0);
    int writeIndex = 0;
    int indexMask = 0;
    int shortLag = 1;
    int longLag = 2;
    double shortScale = 0.0;
    double longScale = 0.0;
    double shortSlope = 0.0;
    double longSlope = 0.0;
    double stepSum = 0.0;
    int stepCount = 0;
    double blockSum = 0.0;
    int blockCount = 0;
};

} // namespace k4748dsp

/*
 * Measures audio blocks and clipper statistics and keeps the results ready for display. Each
 * side's channels are filtered and summed to one weighted power per sample, which is cut into 100
 * ms blocks; a finished block feeds the gating histogram and refreshes the atomics that any thread
 * may read. Holds, smoothed shares and maxima are plain members that belong to the audio thread.
 * prepare has to run first because it sizes the filters and interpolators, and measureInput should
 * open each round because it takes a pending reset before anything new is counted.
 */
#include "dsp/meters/ReadoutMeter.h"

#include "dsp/meters/MeterMath.h"
#include "dsp/meters/WeightedPower.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace k4748dsp
{

namespace
{
constexpr double loudnessOffset = 0.691;
constexpr double powerFloor = 1.0e-12;
constexpr double relativeGateLu = -10.0;
constexpr double blockSeconds = 0.1;
constexpr int shortTermBlocks = LoudnessBlockRing::ringLength;
constexpr int gatingBlocks = LoudnessBlockRing::momentaryBlocks;
// Divides the clipper's sample counts in measureClipping, so that holds and smoothing there run in
// samples at sampleRate.
constexpr int oversampling = 8;

constexpr double holdSecondsA = 0.35;
constexpr double releaseSecondsA = 0.3;
constexpr double attackSecondsB = 0.06;
constexpr double attackSecondsC = 0.01;
constexpr double holdSecondsB = 0.1;
constexpr double releaseSecondsB = 0.45;
constexpr double shareSeconds = 0.5;

// Linear values at or below this are published as no signal.
constexpr double publishFloor = 1.0e-7;
constexpr float matchLimitDb = 18.0f;

float toDb (double x) noexcept
{
    // NaN fails this comparison as well and reads as the floor. An amplitude of 0.5 gives about
    // -6.02 dB.
    return x > publishFloor ? static_cast<float> (20.0 * std::log10 (x)) : metermath::meterFloorDb;
}
} // namespace

double ReadoutMeter::loudnessOf (double power) noexcept
{
    // The floor keeps the logarithm finite: zero power gives -120 - 0.691 = -120.691, far below
    // histogramFloorLufs. With powerFloor as the first argument, std::max also returns it when
    // power is NaN.
    return 10.0 * std::log10 (std::max (powerFloor, power)) - loudnessOffset;
}

double ReadoutMeter::blockCoefficient (int n, double rate, double seconds) noexcept
{
    // The fraction of the remaining distance a one-pole smoother covers in n samples, so a steady
    // input is followed equally fast whatever the block size. For n = 480, rate 48000 and 0.5
    // seconds it is 1 - exp (-0.02), about 0.0198.
    return 1.0 - std::exp (-static_cast<double> (n) / (rate * seconds));
}

void ReadoutMeter::Side::reset() noexcept
{
    // Blocks restart at the reset and the K-weighting from silence, so no audio from before it
    // reaches them, not even as the filters' ringing.
    for (auto& f : filters)
        f.reset();
    blocks.reset();
    gated.reset();
    // Published at once, otherwise readers would keep seeing the old loudness until the next 100
    // ms block ends.
    integrated.store (noLoudness, std::memory_order_relaxed);
    shortTerm.store (noLoudness, std::memory_order_relaxed);
}

//==============================================================================
ReadoutMeter::ReadoutMeter()
{
    taps = TruePeakInterpolator::designTaps();
    // Derived from the taps, so it has to follow them. Neither depends on the sample rate, which
    // is why prepare leaves both alone.
    reach = TruePeakInterpolator::designReach (taps);
}

void ReadoutMeter::prepare (double newSampleRate, const MeterChannels& newChannels)
{
    sampleRate = newSampleRate;
    channels = newChannels;

    holdLengthA = static_cast<int> (std::lround (sampleRate * holdSecondsA));
    // A per-sample factor that takes a value to 1/e of itself after releaseSecondsA; PeakHold
    // raises it to the power n for a whole block.
    releaseA = std::exp (-1.0 / (sampleRate * releaseSecondsA));
    attackB = std::exp (-1.0 / (sampleRate * attackSecondsB));
    attackC = std::exp (-1.0 / (sampleRate * attackSecondsC));
    holdLengthB = static_cast<int> (std::lround (sampleRate * holdSecondsB));
    releaseB = std::exp (-1.0 / (sampleRate * releaseSecondsB));

    // Interpolators and filters are indexed by position in channels.measured, not by buffer
    // channel, so these sizes must follow that list.
    interpolators.assign (channels.measured.size(), TruePeakInterpolator{});
    const int blockLength = std::max (1, static_cast<int> (std::lround (sampleRate * blockSeconds)));
    for (auto* side : {&inputLoudness, &outputLoudness})
    {
        side->filters.assign (channels.measured.size(), KWeightingFilter{});
        for (auto& f : side->filters)
            f.design (sampleRate);
        side->blocks.setBlockLength (blockLength);
        side->gated.prepare (histogramFloorLufs, histogramBinWidth, histogramBins);
    }
    range.prepare (histogramBinWidth, histogramBins, LoudnessRange::Percentiles::nearestRank);
    // A request still pending from before is dropped, since the full reset below covers it.
    resetRequested.store (false, std::memory_order_relaxed);
    reset (true);
}

void ReadoutMeter::serviceRequests() noexcept
{
    // The exchange takes a request exactly once, and its acquire pairs with the release store in
    // requestReset. Passing false keeps the loudness match through a requested reset.
    if (resetRequested.exchange (false, std::memory_order_acquire))
        reset (false);
}

void ReadoutMeter::reset (bool clearMatch) noexcept
{
    for (auto* hold : {&inputPeakHold, &truePeakHold, &clipDepthHold, &smoothedInputPeak, &smoothedClipDepth})
        hold->reset();
    truePeakMax = 0.0;
    clippedShare = 0.0;
    balance.fill (0.0);
    lfePeak = 0.0;
    outputBlocksSeen = false;
    inputLoudness.reset();
    outputLoudness.reset();
    range.reset();
    rangeLu.store (0.0f, std::memory_order_relaxed);
    resetTruePeak();

    if (clearMatch)
    {
        resetMatch();
        // Raised in addition to zeroing the gain, so that whoever calls takeMatchUnavailable
        // learns that the match was dropped.
        setMatchUnavailable();
    }
}

void ReadoutMeter::resetTruePeak() noexcept
{
    for (auto& interpolator : interpolators)
        interpolator.reset();
}

//==============================================================================
void ReadoutMeter::measureInput (const juce::AudioBuffer<double>& buffer, int numSamples) noexcept
{
    serviceRequests();
    accumulate (inputLoudness, buffer, numSamples, false);
}

void ReadoutMeter::measureOutput (const juce::AudioBuffer<double>& buffer, int numSamples) noexcept
{
    // Leaving here also keeps the hold from being updated with a blockTruePeak that belongs to an
    // earlier block.
    if (buffer.getNumChannels() <= 0 || numSamples < 1 || numSamples > buffer.getNumSamples())
        return;

    // A cleared buffer holds only zeros and could not raise this peak. There is no hold or
    // release: it grows until the next reset.
    if (! buffer.hasBeenCleared())
        for (const int c : channels.lfe)
            if (c >= 0 && c < buffer.getNumChannels())
                lfePeak = std::max (lfePeak, metermath::blockPeak (buffer.getReadPointer (c), numSamples));

    // Below what the hold ignores the block's true peak need not be found: the search starts just
    // under it, and a result that stays there changes the hold and the maximum exactly as any
    // lower one would.
    const double ignored = truePeakHold.ignoredBelow (numSamples, releaseA);
    // Starting at ignored itself would be wrong: during a hold it equals the held value, and
    // update treats x >= value as a new peak and restarts the hold.
    truePeakFloor = ignored > 0.0 ? std::nextafter (ignored, 0.0) : 0.0;
    accumulate (outputLoudness, buffer, numSamples, true);

    truePeakHold.update (blockTruePeak, numSamples, holdLengthA, releaseA);
    // A block that stayed at the search floor cannot raise this, because the held value never
    // exceeds the maximum of the same inputs.
    truePeakMax = std::max (truePeakMax, blockTruePeak);
}

void ReadoutMeter::accumulate (Side& side, const juce::AudioBuffer<double>& buffer, int numSamples, bool findTruePeak) noexcept
{
    // Only the output pass restarts the search; the input pass leaves blockTruePeak untouched.
    blockTruePeak = findTruePeak ? truePeakFloor : blockTruePeak;
    if (buffer.getNumChannels() <= 0 || numSamples < 1 || numSamples > buffer.getNumSamples())
        return;

    const int available = buffer.getNumChannels();
    const size_t count = std::min (side.filters.size(), channels.measured.size());
    const auto* const* data = buffer.getArrayOfReadPointers();

    // Only the block's largest true peak is kept, so each channel's interpolator searches for it
    // alone, starting from what the channels before it found.
    constexpr int passLength = 64;

    for (size_t k = 0; findTruePeak && k < count && k < interpolators.size(); ++k)
    {
        const int c = channels.measured[k];
        if (c < 0 || c >= available)
            continue;
        for (int start = 0; start < numSamples; start += passLength)
        {
            const int n = std::min (passLength, numSamples - start);
            double x[passLength];
            for (int i = 0; i < n; ++i)
                x[i] = metermath::meterable (data[c][start + i]);
            // The result becomes the floor for the next pass and the next channel, so a loud early
            // channel lets later ones skip more work.
            blockTruePeak = interpolators[k].processBlockMaximum (x, n, blockTruePeak, taps, reach);
        }
    }

    // Over a pass, four channels at a time in their order (see addWeightedPowers).
    for (int start = 0; start < numSamples; start += passLength)
    {
        const int n = std::min (passLength, numSamples - start);
        double power[passLength] = {};
        WeightedChannel batch[4];
        int batched = 0;
        for (size_t k = 0; k < count; ++k)
        {
            const int c = channels.measured[k];
            if (c < 0 || c >= available)
                continue;
            // k selects the filter and weight, c the buffer channel. A channel the buffer lacks is
            // skipped without shifting the others' filters.
            batch[batched++] = {&side.filters[k], data[c] + start, channels.weightOf (k)};
            if (batched == 4)
            {
                addWeightedPowers (batch, batched, n, power);
                batched = 0;
            }
        }
        // Takes what is left after the full batches, so six channels go as four and then two. Both
        // calls add into the same power array.
        addWeightedPowers (batch, batched, n, power);
        for (int i = 0; i < n; ++i)
            if (side.blocks.add (power[i]))
                pushBlock (side, findTruePeak);
    }
}

double ReadoutMeter::histogramIntegrated (const LoudnessHistogram& histogram) noexcept
{
    const auto n = histogram.getCount();
    if (n <= 0)
        return noLoudness;
    // The first mean covers every stored window and sets the relative gate 10 LU below it: an
    // ungated -20 puts the gate at -30. Means are taken over power, not over decibels.
    const double ungated = loudnessOf (histogram.getTotalPower() / static_cast<double> (n));
    const int gateBin = histogram.binIndex (ungated + relativeGateLu);
    // Guards the second mean against having no windows to average.
    if (histogram.countFrom (gateBin) <= 0)
        return noLoudness;
    return loudnessOf (histogram.meanPowerFrom (gateBin));
}

void ReadoutMeter::pushBlock (Side& side, bool isOutput) noexcept
{
    const auto& blocks = side.blocks;
    if (blocks.getFill() >= gatingBlocks)
    {
        const double m = blocks.meanOfLast (gatingBlocks);
        const double l = loudnessOf (m);
        // This is the absolute gate: quieter windows never enter the histogram, so they cannot
        // pull down the relative gate either.
        if (l > histogramFloorLufs)
            side.gated.add (l, m);
    }

    if (isOutput)
    {
        outputBlocksSeen = true;
        // The range takes only full short-term windows, so the start after a reset does not
        // distort its percentiles.
        if (blocks.getFill() >= shortTermBlocks)
        {
            const double p3 = blocks.meanOfLast (shortTermBlocks);
            range.add (loudnessOf (p3), p3);
            rangeLu.store (static_cast<float> (range.compute()), std::memory_order_relaxed);
        }
    }

    side.integrated.store (static_cast<float> (histogramIntegrated (side.gated)), std::memory_order_relaxed);
    const double shortTerm = loudnessOf (blocks.meanOfLast (shortTermBlocks));
    // Anything at or below the histogram floor is published as noLoudness, which
    // getShortTermDifference relies on to recognise a missing value.
    side.shortTerm.store (shortTerm > histogramFloorLufs ? static_cast<float> (shortTerm) : noLoudness,
                          std::memory_order_relaxed);
}

//==============================================================================
void ReadoutMeter::measureClipping (const Clipper::Stats& stats) noexcept
{
    const auto s = stats.samplesPerChannel;
    // Also protects the per-channel division by s further down.
    if (s <= 0)
        return;
    const int n = static_cast<int> (s / oversampling);

    const double peak = metermath::meterable (stats.peakBeforeCurve);
    inputPeakHold.update (peak, n, holdLengthA, releaseA);

    // A peak at twice the ceiling gives about 6.02 dB, and one at or below it gives 0. This hold
    // stores decibels, so its release shrinks the decibel figure itself, whereas the input peak
    // decays as an amplitude.
    const double depth = peak > stats.ceiling && stats.ceiling > 0.0 ? 20.0 * std::log10 (peak / stats.ceiling) : 0.0;
    clipDepthHold.update (depth, n, holdLengthA, releaseA);

    smoothedInputPeak.updateSmoothed (peak, n, attackB, holdLengthB, releaseB);
    smoothedClipDepth.updateSmoothed (depth, n, attackC, holdLengthB, releaseB);

    const double share = stats.processedSamples > 0
                             ? static_cast<double> (stats.clippedSamples) / static_cast<double> (stats.processedSamples)
                             : 0.0;
    const double c = blockCoefficient (n, sampleRate, shareSeconds);
    // Moves part of the way to this block's share: from 0 towards 0.5 with c = 0.02 it becomes
    // 0.01.
    clippedShare += (share - clippedShare) * c;

    std::array<double, 3> sums{};
    std::array<int, 3> members{};
    const size_t states = std::min (channels.groups.size(), stats.clippedPerChannel.size());
    for (size_t j = 0; j < states; ++j)
    {
        const int group = channels.groups[j];
        if (group < 0 || group > 2)
            continue;
        ++members[static_cast<size_t> (group)];
        // Each channel contributes its own clipped fraction, and the mean below makes groups of
        // different size comparable: 0.1 and 0.3 give 0.2.
        sums[static_cast<size_t> (group)] += static_cast<double> (stats.clippedPerChannel[j]) / static_cast<double> (s);
    }
    for (size_t g = 0; g < balance.size(); ++g)
    {
        // A group without channels has a target of 0, so its balance fades out.
        const double mean = members[g] > 0 ? sums[g] / members[g] : 0.0;
        balance[g] += (mean - balance[g]) * c;
    }
}

//==============================================================================
ReadoutMeter::Readouts ReadoutMeter::getReadouts() const noexcept
{
    Readouts r{};
    r.inputPeakHoldDb = toDb (inputPeakHold.value);
    // Clip depths are already in decibels and must not go through toDb.
    r.clipDepthHoldDb = static_cast<float> (clipDepthHold.value);
    r.smoothedInputPeakDb = toDb (smoothedInputPeak.value);
    r.smoothedClipDepthDb = static_cast<float> (smoothedClipDepth.value);
    r.clipPercent = static_cast<float> (clippedShare * 100.0);
    r.truePeakHoldDb = toDb (truePeakHold.value);
    r.truePeakMaxDb = toDb (truePeakMax);
    r.integrated = outputIntegrated();
    r.range = loudnessRange();
    r.lfePeakDb = toDb (lfePeak);
    r.clipBalanceFront = clipBalance (MeterChannels::front);
    r.clipBalanceSurround = clipBalance (MeterChannels::surround);
    r.clipBalanceHeight = clipBalance (MeterChannels::height);
    return r;
}

float ReadoutMeter::clipBalance (int group) const noexcept
{
    return group >= 0 && group < static_cast<int> (balance.size())
               ? static_cast<float> (balance[static_cast<size_t> (group)] * 100.0)
               : 0.0f;
}

float ReadoutMeter::getShortTermDifference() const noexcept
{
    const float in = inputShortTerm();
    const float out = outputShortTerm();
    // Written as negated comparisons so that NaN counts as missing too.
    if (! (in > noLoudness) || ! (out > noLoudness))
        return std::numeric_limits<float>::quiet_NaN();
    return in - out;
}

float ReadoutMeter::getMatchDrift() const noexcept
{
    const float d = getShortTermDifference();
    // Right after resetMatch the reference is 0, so the drift is then the plain difference.
    return std::isfinite (d) ? d - getReferenceDifference() : std::numeric_limits<float>::quiet_NaN();
}

bool ReadoutMeter::computeMatch() noexcept
{
    const float d = getShortTermDifference();
    if (! std::isfinite (d))
    {
        // Without loudness on both sides the gain goes to 0, while the reference keeps its last
        // value.
        matchGain.store (0.0f, std::memory_order_relaxed);
        return false;
    }
    // The tanh eases the gain towards the 18 dB limit, and the minimum allows only attenuation. An
    // output 6 LU louder than the input gives d = -6 and about -5.79 dB; a quieter output gives 0.
    matchGain.store (std::min (matchLimitDb * std::tanh (d / matchLimitDb), 0.0f), std::memory_order_relaxed);
    // The unlimited difference is stored, so getMatchDrift starts from 0 even where the gain was
    // limited.
    referenceDifference.store (d, std::memory_order_relaxed);
    return true;
}

void ReadoutMeter::resetMatch() noexcept
{
    matchGain.store (0.0f, std::memory_order_relaxed);
    referenceDifference.store (0.0f, std::memory_order_relaxed);
}

} // namespace k4748dsp

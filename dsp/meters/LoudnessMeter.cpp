/*
 * Measures loudness, peaks, correlation and gain reduction for an input and an output side and
 * publishes the results through atomics. measureInput and measureOutput first carry out pending
 * resets and mode changes, then weight the samples into scratch, collect them into 100 ms blocks
 * and let pushBlock derive the loudness values. The output side also feeds the loudness range and
 * a list of blocks aligned to the timeline. prepare sizes the buffers and must come first. Resets
 * asked for through the request methods only set bits, which the next measure call takes.
 */
#include "dsp/meters/LoudnessMeter.h"

#include "dsp/meters/ChannelRoleMap.h"
#include "dsp/meters/MeterMath.h"
#include "dsp/meters/WeightedPower.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace k4748dsp
{

namespace
{
// The fold-down's L, R, C, Ls and Rs (its channel 3 is the LFE), with their BS.1770 weights.
constexpr std::array<int, 5> foldChannels{0, 1, 2, 4, 5};
constexpr std::array<double, 5> foldWeights{1.0, 1.0, 1.0, MeterChannels::surroundWeight, MeterChannels::surroundWeight};

constexpr double blockSeconds = 0.1;
constexpr int shortTermBlocks = LoudnessBlockRing::ringLength;
constexpr int momentaryBlocks = LoudnessBlockRing::momentaryBlocks;
// One short-term value a second goes into the range.
constexpr int pushesPerRangeValue = 10;
// A trim at or below this counts as silence, not as a very small gain.
constexpr float trimMuteDb = -100.0f;
// The most attenuation a match can approach; see computeMatch.
constexpr float matchLimitDb = 18.0f;

bool isNoValue (float v) noexcept
{
    // Negated so that NaN counts as no value, just like the floor itself.
    return ! (v > metermath::meterFloorDb);
}

float channelPeak (const juce::AudioBuffer<double>& buffer, int channel, int numSamples) noexcept
{
    return static_cast<float> (metermath::blockPeak (buffer.getReadPointer (channel), numSamples));
}

float bufferPeak (const juce::AudioBuffer<double>& buffer, int numSamples) noexcept
{
    float peak = 0.0f;
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        peak = std::max (peak, channelPeak (buffer, c, numSamples));
    return peak;
}

/** Where a gated measure restarts: a block already begun does not count, so its completion is block -1. */
int firstWholeBlock (const LoudnessBlockRing& blocks) noexcept
{
    return blocks.hasPartialBlock() ? -1 : 0;
}

bool hasAudio (const juce::AudioBuffer<double>& buffer, int numSamples) noexcept
{
    // Rejects a sample count beyond the buffer's own length, so the peak and power loops never
    // read past it.
    return buffer.getNumChannels() > 0 && numSamples >= 1 && numSamples <= buffer.getNumSamples();
}
} // namespace

//==============================================================================
void LoudnessMeter::Peak::raise (float value) noexcept
{
    metermath::raise (linear, value);
    // db is computed from linear as read back, not from value, so the two stay in step.
    db.store (metermath::gainToDb (linear.load (std::memory_order_relaxed)), std::memory_order_relaxed);
}

void LoudnessMeter::Peak::reset() noexcept
{
    linear.store (0.0f, std::memory_order_relaxed);
    db.store (metermath::meterFloorDb, std::memory_order_relaxed);
}

void LoudnessMeter::Side::resetFilters() noexcept
{
    for (auto& f : roleFilters)
        f.reset();
    for (auto& f : foldFilters)
        f.reset();
}

void LoudnessMeter::Side::resetLoudness() noexcept
{
    // Emptying the ring also drops the block in progress, so both block counters can restart at 0
    // instead of -1.
    blocks.reset();
    gated.reset();
    pushes = 0;
    blocksSinceGateReset = 0;
    blocksSinceRangeReset = 0;
    momentary.store (metermath::meterFloorDb, std::memory_order_relaxed);
    shortTerm.store (metermath::meterFloorDb, std::memory_order_relaxed);
    integrated.store (metermath::meterFloorDb, std::memory_order_relaxed);
}

//==============================================================================
LoudnessMeter::LoudnessMeter()
{
    // Gives the fold filters usable coefficients before prepare; the role filters do not exist
    // until prepare sizes them.
    for (auto* side : {&input, &output})
        for (auto& f : side->foldFilters)
            f.design (sampleRate);
}

void LoudnessMeter::prepare (double newSampleRate, double newOversampledRate, const MeterChannels& newChannels, int blockSize)
{
    sampleRate = newSampleRate;
    oversampledRate = newOversampledRate;
    channels = newChannels;
    lfeFlag.store (! channels.lfe.empty(), std::memory_order_relaxed);

    // 100 ms in whole samples: 4410 at 44.1 kHz, and 1102.5 rounds to 1103 at 11.025 kHz.
    const int blockLength = std::max (1, static_cast<int> (std::lround (sampleRate * blockSeconds)));
    for (auto* side : {&input, &output})
    {
        side->roleFilters.assign (channels.measured.size(), KWeightingFilter{});
        for (auto& f : side->roleFilters)
            f.design (sampleRate);
        for (auto& f : side->foldFilters)
            f.design (sampleRate);
        side->blocks.setBlockLength (blockLength);
        side->gated.prepare();
    }

    scratch.assign (static_cast<size_t> (std::max (blockSize, 1)), 0.0);
    // Room for every block one call of blockSize samples can finish: one at its first sample if
    // the timeline jumped, then up to blockSize / blockLength + 1 at boundaries inside it. With
    // 512 and 4800 that makes 2.
    finishedBlocks.assign (static_cast<size_t> (std::max (blockSize, 1) / blockLength + 2), TimelineBlock{});
    truePeakBlockSize = std::max (blockSize, 1);
    truePeakOversampler.prepare (sampleRate, truePeakBlockSize, numMeterChannels);
    rangeCounter.prepare (rangeBinWidth, rangeBinCount, LoudnessRange::Percentiles::interpolated);
    grHold.prepare (sampleRate);
    correlator.prepare (sampleRate);
    // Requests still pending are dropped, since clear resets everything they could ask for. Taking
    // over the requested mode here keeps the first measure call from seeing a mode change.
    requests.store (0, std::memory_order_relaxed);
    activeMode = requestedMode.load (std::memory_order_relaxed);
    clear();
}

//==============================================================================
void LoudnessMeter::serviceRequests() noexcept
{
    // Takes and clears all bits in one step, so a request made meanwhile is kept for the next
    // call. The acquire pairs with the release in the request methods. A full reset covers the two
    // partial ones.
    const auto taken = requests.exchange (0, std::memory_order_acquire);
    if ((taken & resetAllBit) != 0)
    {
        reset();
    }
    else
    {
        if ((taken & resetIntegratedBit) != 0)
            resetIntegrated();
        if ((taken & resetRangeBit) != 0)
            resetLoudnessRange();
    }
    applyChannelMode();
}

void LoudnessMeter::applyChannelMode() noexcept
{
    const int mode = requestedMode.load (std::memory_order_relaxed);
    if (mode == activeMode)
        return;

    // Loudness measured over other channels cannot be continued: start afresh.
    activeMode = mode;
    // The filters go as well as the blocks, because the same fold filters would otherwise resume
    // with state from before the switch.
    for (auto* side : {&input, &output})
    {
        side->resetFilters();
        side->resetLoudness();
    }
    resetLoudnessRange();
    resetMatch();
    setMatchUnavailable();
    truePeakOversampler.reset();
    resetTruePeak();
}

//==============================================================================
void LoudnessMeter::measureInput (const juce::AudioBuffer<double>& buffer, int numSamples) noexcept
{
    // Whichever of measureInput and measureOutput runs first takes the pending requests, and these
    // act on both sides.
    serviceRequests();
    measure (input, false, buffer, numSamples, -1);
}

void LoudnessMeter::measureOutput (const juce::AudioBuffer<double>& buffer, int numSamples, std::int64_t timelineSample) noexcept
{
    serviceRequests();
    // Cleared before measure can return early, so a call that measures nothing leaves an empty
    // list and not the previous one.
    finishedBlockCount = 0;
    measure (output, true, buffer, numSamples, timelineSample);
}

void LoudnessMeter::measure (
    Side& side, bool isOutput, const juce::AudioBuffer<double>& buffer, int numSamples, std::int64_t timelineSample) noexcept
{
    if (! isEnabled() || ! hasAudio (buffer, numSamples) || scratch.empty())
        return;

    // Works in pieces of at most the scratch size, so a call longer than the prepared block size
    // needs no allocation: 1200 samples with a scratch of 512 run as 512, 512 and 176.
    const int slice = static_cast<int> (scratch.size());
    for (int start = 0; start < numSamples; start += slice)
    {
        const int n = std::min (slice, numSamples - start);
        weightedPower (side, buffer, start, n);
        // A negative timelineSample means no position is known; the timeline state is then left as
        // it was.
        if (isOutput && timelineSample >= 0)
            trackTimeline (timelineSample + start, scratch.data(), n);
        for (int i = 0; i < n; ++i)
            if (side.blocks.add (scratch[static_cast<size_t> (i)]))
                pushBlock (side, isOutput);
    }
}

void LoudnessMeter::weightedPower (Side& side, const juce::AudioBuffer<double>& buffer, int start, int n) noexcept
{
    // The batches add onto scratch, so it has to start from zero.
    std::fill_n (scratch.begin(), n, 0.0);
    const int available = buffer.getNumChannels();

    // Four channels at a time in their order (see addWeightedPowers).
    WeightedChannel batch[4];
    int batched = 0;
    const auto addChannel = [&] (KWeightingFilter& filter, int channel, double weight)
    {
        // A channel the buffer lacks adds no power, and its filter keeps its state.
        if (channel < 0 || channel >= available)
            return;
        batch[batched++] = {&filter, buffer.getReadPointer (channel, start), weight};
        if (batched == 4)
        {
            addWeightedPowers (batch, batched, n, scratch.data());
            batched = 0;
        }
    };

    if (activeMode == foldDownMode)
    {
        for (size_t i = 0; i < foldChannels.size(); ++i)
            addChannel (side.foldFilters[i], foldChannels[i], foldWeights[i]);
    }
    else
    {
        // The smaller of the two sizes keeps filter and channel index paired and in range.
        const size_t count = std::min (side.roleFilters.size(), channels.measured.size());
        for (size_t i = 0; i < count; ++i)
            addChannel (side.roleFilters[i], channels.measured[i], channels.weightOf (i));
    }
    // Handles the channels left after the last full batch; the five fold channels run as four and
    // then one.
    addWeightedPowers (batch, batched, n, scratch.data());
}

void LoudnessMeter::pushBlock (Side& side, bool isOutput) noexcept
{
    const auto& blocks = side.blocks;
    const double shortTermPower = blocks.meanOfLast (shortTermBlocks);
    const double shortTerm = metermath::powerToLufs (shortTermPower);
    side.shortTerm.store (static_cast<float> (shortTerm), std::memory_order_relaxed);
    side.momentary.store (static_cast<float> (metermath::powerToLufs (blocks.meanOfLast (momentaryBlocks))),
                          std::memory_order_relaxed);

    // Gating blocks start anew after an integrated reset, so none holds audio from before it.
    if (++side.blocksSinceGateReset >= momentaryBlocks)
    {
        // Held at the threshold, so the counter cannot grow without end.
        side.blocksSinceGateReset = momentaryBlocks;
        side.gated.add (blocks.meanOfLast (momentaryBlocks));
        // Until a block passes the absolute gate the published value stays at the floor.
        if (side.gated.getCount() > 0)
            side.integrated.store (static_cast<float> (side.gated.integrated()), std::memory_order_relaxed);
    }

    if (! isOutput)
        return;

    // Like the gating blocks, short-term values after a range reset hold only audio from after it.
    side.blocksSinceRangeReset = std::min (side.blocksSinceRangeReset + 1, shortTermBlocks);
    // pushes and blocksSinceRangeReset restart together, so the tenth and twentieth blocks after a
    // reset add nothing and the thirtieth gives the first range value.
    if (++side.pushes >= pushesPerRangeValue)
    {
        side.pushes = 0;
        if (side.blocksSinceRangeReset >= shortTermBlocks)
        {
            rangeCounter.add (shortTerm, shortTermPower);
            range.store (static_cast<float> (rangeCounter.compute()), std::memory_order_relaxed);
        }
    }
}

void LoudnessMeter::trackTimeline (std::int64_t position, const double* powers, int n) noexcept
{
    // A run at a time up to the next block boundary: one division per run, not per sample.
    const std::int64_t length = output.blocks.getBlockLength();
    for (int i = 0; i < n;)
    {
        const std::int64_t at = position + i;
        const std::int64_t index = at / length;
        // A new index closes the block being summed, whether the boundary was crossed or the
        // position jumped. The mean is over the samples actually seen, so a block entered halfway
        // is averaged over its second half only.
        if (index != timelineIndex)
        {
            if (timelineIndex >= 0 && timelineCount > 0 && finishedBlockCount < static_cast<int> (finishedBlocks.size()))
                finishedBlocks[static_cast<size_t> (finishedBlockCount++)] = {timelineIndex, timelineSum / timelineCount};
            timelineIndex = index;
            timelineSum = 0.0;
            timelineCount = 0;
        }
        // Stops at the block boundary or the end of the data. With length 4800, position 4700 and
        // 512 samples, the runs are 100 and 412.
        const int run = static_cast<int> (std::min<std::int64_t> (n - i, (index + 1) * length - at));
        double sum = timelineSum;
        for (int k = 0; k < run; ++k)
            sum += powers[i + k];
        timelineSum = sum;
        timelineCount += run;
        i += run;
    }
}

//==============================================================================
void LoudnessMeter::measureInputPeaks (const juce::AudioBuffer<double>& buffer, int numSamples) noexcept
{
    if (! isEnabled() || ! hasAudio (buffer, numSamples))
        return;
    const float first = channelPeak (buffer, 0, numSamples);
    inputPeakL.raise (first);
    // A mono buffer shows its one channel on both sides.
    inputPeakR.raise (buffer.getNumChannels() > 1 ? channelPeak (buffer, 1, numSamples) : first);
}

void LoudnessMeter::measureTrimmedOversampledPeak (const juce::AudioBuffer<double>& buffer8x, int numSamples8x) noexcept
{
    if (! isEnabled() || ! hasAudio (buffer8x, numSamples8x))
        return;
    const float peak = bufferPeak (buffer8x, numSamples8x);
    metermath::raise (oversampledPeak, peak);

    const float trimDb = trim.load (std::memory_order_relaxed);
    // -6 dB gives a gain of about 0.501, so a peak of 1.5 becomes 0.75 and does not count as over.
    const float trimGain = trimDb <= trimMuteDb ? 0.0f : std::pow (10.0f, trimDb * 0.05f);
    const float trimmed = peak * trimGain;
    // Over means above full scale after the trim, and the flag stays set until a peak reset or
    // clearPublished.
    if (trimmed > 1.0f)
        over.store (true, std::memory_order_relaxed);
    trimmedOversampledPeak.raise (trimmed);
}

void LoudnessMeter::measureOutputPeak (const juce::AudioBuffer<double>& buffer, int numSamples) noexcept
{
    if (! isEnabled() || ! hasAudio (buffer, numSamples))
        return;
    outputPeak.raise (bufferPeak (buffer, numSamples));

    // Without LFE channels lfePeak is left at its reset value.
    if (channels.lfe.empty())
        return;
    float peak = 0.0f;
    for (const int c : channels.lfe)
        if (c >= 0 && c < buffer.getNumChannels())
            peak = std::max (peak, channelPeak (buffer, c, numSamples));
    lfePeak.raise (peak);
}

void LoudnessMeter::measurePeakAfterTrim (const juce::AudioBuffer<double>& buffer, int numSamples) noexcept
{
    if (! isEnabled() || ! hasAudio (buffer, numSamples))
        return;
    peakAfterTrim.raise (bufferPeak (buffer, numSamples));
}

void LoudnessMeter::measureTruePeak (const juce::AudioBuffer<double>& foldedBuffer, int numSamples) noexcept
{
    if (! hasAudio (foldedBuffer, numSamples) || foldedBuffer.getNumChannels() < numMeterChannels)
        return;

    // AudioBuffer's referencing constructor takes non-const pointers. The view built from them is
    // const, so the caller's samples are not written through it.
    auto* const* channelData = const_cast<double* const*> (foldedBuffer.getArrayOfReadPointers());
    const auto& upsampled = truePeakOversampler.getOversampledBuffer();
    double peak = 0.0;
    for (int start = 0; start < numSamples; start += truePeakBlockSize)
    {
        // Each slice stays within the size the oversampler was prepared for; its state carries
        // over from slice to slice, so peaks at the joins are seen too.
        const int n = std::min (truePeakBlockSize, numSamples - start);
        // A view into the caller's channels: JUCE keeps the pointers of up to 32 channels inline.
        const juce::AudioBuffer<double> slice (channelData, numMeterChannels, start, n);
        const int n8x = truePeakOversampler.processUp (slice, n);
        for (int c = 0; c < std::min (upsampled.getNumChannels(), numMeterChannels); ++c)
            peak = std::max (peak, metermath::blockPeak (upsampled.getReadPointer (c), n8x));
    }
    metermath::raise (truePeakMax, static_cast<float> (peak));
    truePeakDb.store (metermath::gainToDb (truePeakMax.load (std::memory_order_relaxed)), std::memory_order_relaxed);
}

void LoudnessMeter::measureCorrelation (const juce::AudioBuffer<double>& buffer, int numSamples) noexcept
{
    if (! isEnabled() || ! hasAudio (buffer, numSamples))
        return;
    const double* a = buffer.getReadPointer (0);
    // Mono is compared with itself.
    const double* b = buffer.getNumChannels() > 1 ? buffer.getReadPointer (1) : a;
    correlation.store (correlator.process (a, b, numSamples), std::memory_order_relaxed);
}

void LoudnessMeter::updateGainReductionHold (float sustainedDb, float fastDb, int numSamples) noexcept
{
    // The maximum is taken over the sum of both parts, while the readouts stay separate: the
    // sustained part is shown directly, with negative or NaN as 0, and the fast part goes through
    // the hold.
    metermath::raise (grMax, sustainedDb + fastDb);
    sustainedGr.store (sustainedDb > 0.0f ? sustainedDb : 0.0f, std::memory_order_relaxed);
    fastGr.store (grHold.update (fastDb, numSamples), std::memory_order_relaxed);
}

//==============================================================================
void LoudnessMeter::clearPeaks() noexcept
{
    oversampledPeak.store (0.0f, std::memory_order_relaxed);
    for (auto* peak : {&trimmedOversampledPeak, &outputPeak, &lfePeak, &peakAfterTrim, &inputPeakL, &inputPeakR})
        peak->reset();
    resetTruePeak();
    over.store (false, std::memory_order_relaxed);
    grMax.store (0.0f, std::memory_order_relaxed);
}

void LoudnessMeter::reset() noexcept
{
    // Leaves the gain-reduction readouts, the correlation, the timeline and the match gain alone;
    // clear deals with those too.
    clearPeaks();
    output.resetLoudness();
    input.resetLoudness();
    // The K-weighting of both sides restarts from silence, the output's with the range.
    input.resetFilters();
    resetLoudnessRange();
    // A Match captured before the reset no longer has its measurement.
    setMatchUnavailable();
}

void LoudnessMeter::clear() noexcept
{
    reset();
    input.resetFilters();
    output.resetFilters();
    truePeakOversampler.reset();
    timelineIndex = -1;
    timelineSum = 0.0;
    timelineCount = 0;
    finishedBlockCount = 0;
    grHold.reset();
    sustainedGr.store (0.0f, std::memory_order_relaxed);
    fastGr.store (0.0f, std::memory_order_relaxed);
    correlator.reset();
    correlation.store (1.0f, std::memory_order_relaxed);
    // reset keeps the captured match and calls setMatchUnavailable. Here the match itself is
    // dropped, so the flag is put back to false afterwards.
    resetMatch();
    matchUnavailable.store (false, std::memory_order_relaxed);
}

void LoudnessMeter::resetIntegrated() noexcept
{
    for (auto* side : {&input, &output})
    {
        // Only the gated sums go. The block ring stays, so the output's momentary and short-term
        // values run on, and the input's short-term returns with its next finished block.
        side->gated.reset();
        side->blocksSinceGateReset = firstWholeBlock (side->blocks);
        // The K-weighting restarts from silence too: its ringing would carry loud audio from before
        // the reset into the first blocks after it (0.85 dB in the 100 ms after a 30 dB drop).
        side->resetFilters();
        side->integrated.store (metermath::meterFloorDb, std::memory_order_relaxed);
    }
    input.shortTerm.store (metermath::meterFloorDb, std::memory_order_relaxed);
}

void LoudnessMeter::resetLoudnessRange() noexcept
{
    rangeCounter.reset();
    // The ring is kept here as well, so the counters alone keep older blocks out of the range: a
    // value is added only once all 30 blocks in the ring began after the reset.
    output.pushes = output.blocksSinceRangeReset = firstWholeBlock (output.blocks);
    output.resetFilters();
    range.store (0.0f, std::memory_order_relaxed);
}

void LoudnessMeter::requestResetIntegrated() noexcept
{
    // Shown at once; the counts themselves are cleared by the audio thread.
    output.integrated.store (metermath::meterFloorDb, std::memory_order_relaxed);
    input.integrated.store (metermath::meterFloorDb, std::memory_order_relaxed);
    input.shortTerm.store (metermath::meterFloorDb, std::memory_order_relaxed);
    requests.fetch_or (resetIntegratedBit, std::memory_order_release);
}

void LoudnessMeter::requestResetLoudnessRange() noexcept
{
    // Shows 0 straight away; rangeCounter itself is cleared when the bit is taken.
    range.store (0.0f, std::memory_order_relaxed);
    requests.fetch_or (resetRangeBit, std::memory_order_release);
}

void LoudnessMeter::resetTruePeak() noexcept
{
    truePeakMax.store (0.0f, std::memory_order_relaxed);
    truePeakDb.store (metermath::meterFloorDb, std::memory_order_relaxed);
}

void LoudnessMeter::resetOversampledPeak() noexcept
{
    // The over flag is not touched here; clearPeaks and clearPublished lower it.
    oversampledPeak.store (0.0f, std::memory_order_relaxed);
    trimmedOversampledPeak.reset();
}

void LoudnessMeter::resetOutputPeak() noexcept
{
    outputPeak.reset();
}
void LoudnessMeter::resetLfePeak() noexcept
{
    lfePeak.reset();
}
void LoudnessMeter::resetPeakAfterTrim() noexcept
{
    peakAfterTrim.reset();
}
void LoudnessMeter::resetInputPeakL() noexcept
{
    inputPeakL.reset();
}
void LoudnessMeter::resetInputPeakR() noexcept
{
    inputPeakR.reset();
}

void LoudnessMeter::resetInputPeaks() noexcept
{
    resetInputPeakL();
    resetInputPeakR();
}

float LoudnessMeter::clearPublished() noexcept
{
    for (auto* v : {&output.integrated, &input.integrated, &input.shortTerm})
        v->store (metermath::meterFloorDb, std::memory_order_relaxed);
    // Only the shown decibel values are cleared. Each linear peak remains, and the next raise
    // recomputes db from it, so the measurement itself still needs its own reset.
    for (auto* peak : {&trimmedOversampledPeak, &outputPeak, &lfePeak, &peakAfterTrim, &inputPeakL, &inputPeakR})
        peak->db.store (metermath::meterFloorDb, std::memory_order_relaxed);
    range.store (0.0f, std::memory_order_relaxed);
    over.store (false, std::memory_order_relaxed);
    // Read and zeroed in one step, so a value raised in between is not lost.
    return grMax.exchange (0.0f, std::memory_order_relaxed);
}

//==============================================================================
bool LoudnessMeter::computeMatch() noexcept
{
    // Input minus output, so a louder output gives a negative number. Without both loudness values
    // the gain goes to 0 and the earlier short-term offset stays.
    const float d = getIntegratedDifference();
    if (! std::isfinite (d))
    {
        matchGain.store (0.0f, std::memory_order_relaxed);
        return false;
    }
    // tanh follows small differences closely and levels off towards 18 dB: -6 gives about -5.8 and
    // -40 about -17.6. The min allows attenuation only, so an output quieter than the input gets
    // 0.
    matchGain.store (std::min (matchLimitDb * std::tanh (d / matchLimitDb), 0.0f), std::memory_order_relaxed);
    const float shortTerm = getShortTermDifference();
    // Kept as the reference for getShortTermDrift.
    shortTermOffset.store (std::isfinite (shortTerm) ? shortTerm : 0.0f, std::memory_order_relaxed);
    return true;
}

void LoudnessMeter::resetMatch() noexcept
{
    matchGain.store (0.0f, std::memory_order_relaxed);
    shortTermOffset.store (0.0f, std::memory_order_relaxed);
}

float LoudnessMeter::getIntegratedDifference() const noexcept
{
    const float in = getInputIntegrated();
    const float out = getIntegrated();
    // Both tests are needed: after a reset request the published values are already at the floor
    // while the counts remain until the bit is taken.
    if (! hasBothIntegrated() || isNoValue (in) || isNoValue (out))
        return std::numeric_limits<float>::quiet_NaN();
    return in - out;
}

bool LoudnessMeter::hasBothIntegrated() const noexcept
{
    return input.gated.getCount() > 0 && output.gated.getCount() > 0;
}

float LoudnessMeter::getShortTermDifference() const noexcept
{
    const float in = getInputShortTerm();
    const float out = getShortTerm();
    if (isNoValue (in) || isNoValue (out))
        return std::numeric_limits<float>::quiet_NaN();
    return in - out;
}

float LoudnessMeter::getShortTermDrift() const noexcept
{
    const float d = getShortTermDifference();
    // How far the short-term difference has moved since the match: with an offset of -5 and a
    // difference of -7 now, the drift is -2.
    return std::isfinite (d) ? d - getShortTermOffset() : std::numeric_limits<float>::quiet_NaN();
}

float LoudnessMeter::getPeakToLoudness() const noexcept
{
    const float peak = getTrimmedOversampledPeakDb();
    const float loudness = getIntegrated();
    // Gives 0, not NaN, while either value is missing. A peak of -1 dB over a loudness of -14 LUFS
    // reads 13.
    if (isNoValue (peak) || isNoValue (loudness))
        return 0.0f;
    return peak - loudness;
}

} // namespace k4748dsp

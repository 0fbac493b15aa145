/*
 * Processes one chunk of audio in place, from input metering and the delayed dry copy to the
 * handover to the output stage. processChunk settles resets, transport, parameters and bypass,
 * then applies the gain and fills the oversampler's buffer. runK47 picks that buffer up through
 * the shared oversampler member, limits it, lowers it by a stepped gain reduction in dB and holds
 * it to the ceiling. runK48AndOutput comes last and receives the same blend values m0 and m1.
 * Counters, ramps and ring positions live in members, so the result carries on from chunk to chunk
 * and chunks must arrive in order.
 */
#include "processor/PluginProcessor.h"

#include "dsp/util/FastMath.h"
#include "dsp/util/LevelMath.h"
#include "dsp/util/NonFiniteScrub.h"
#include "dsp/util/IntegerMath.h"
#include "processor/ProcessorConstants.h"

#include <cmath>
#include <xmmintrin.h>

namespace
{
// Linear sample peak, equal to -100 dBFS; a stopped transport with a louder input still counts as
// active.
constexpr double idleThreshold = 1.0e-5;
constexpr double unityTolerance = 1.0e-6;
constexpr float limiterActiveDb = 1.5f;
// Counted in samples at the host rate; the 8x loop multiplies it by the oversampling factor.
constexpr int foresightBlock = 512;
// The fast level at or above which the programme counts as playing.
constexpr float programmePresentDb = -60.0f;
// Upper limit in dB for the slope detector's share, both per step and per foresight block.
constexpr float maxTransient = 2.0f;
constexpr double grFadeSeconds = 0.2;
constexpr float grApplyThreshold = 0.001f;

// Flush-to-zero and denormals-are-zero for the chunk; the caller's word comes back on exit.
class ScopedFlushToZero
{
public:
    // 0x8040 is bit 15 (flush-to-zero) plus bit 6 (denormals-are-zero) of MXCSR; the OR keeps the
    // caller's rounding mode and exception masks.
    ScopedFlushToZero() noexcept : saved (_mm_getcsr()) { _mm_setcsr (saved | 0x8040); }
    ~ScopedFlushToZero() noexcept { _mm_setcsr (saved); }

private:
    unsigned int saved;
};
} // namespace

void PluginProcessor::processChunk (juce::AudioBuffer<double>& chunk)
{
    // A. Entry.
    ScopedFlushToZero ftz;
    // The exchange keeps the previous chunk's answer and clears the flag in one go, so the flag
    // has to be raised again for this chunk.
    readoutsActiveBefore = std::exchange (readoutsWereActive, false);
    blockCounter.fetch_add (1, std::memory_order_relaxed);

    // Taking the request with an exchange serves it once; one that arrives later waits for the
    // next chunk.
    if (meterBankResetRequested.exchange (false))
    {
        meterBank.reset();
        resetGroupLoudness();
    }
    // The meter reset request is taken by Key Link's pooling, which shares it with the group.

    k4748dsp::scrubNonFinite (chunk);
    const int inputChannels = juce::jmin (getTotalNumInputChannels(), chunk.getNumChannels());
    // Channels beyond the inputs can hold leftover data from the host, which would otherwise reach
    // the meters and the oversampler.
    if (! chunk.hasBeenCleared())
        for (int c = inputChannels; c < chunk.getNumChannels(); ++c)
            chunk.clear (c, 0, chunk.getNumSamples());

    const int n = chunk.getNumSamples();
    // An empty chunk leaves before the divisions by n further down; a pending DSP reset stays
    // pending for the next chunk.
    if (n == 0)
        return;

    if (chunkOffset == 0)
        trackTransport (hostBlockLength); // once per host block, with the host's own position

    // The plain load comes first so that the usual chunk, with no request, avoids an atomic write.
    if (resetRequested.load() != 0 && resetRequested.exchange (0) != 0)
        resetDsp();

    // Key Link: the link delay L of this chunk.
    const int linkDelay = updateLinkDelay();

    // B. Transport, idle gate and input metering.
    bool playing = false;
    bool hasPosition = false;
    timelineValid = false;
    double tempo = 0.0;
    if (auto* head = getPlayHead())
    {
        if (const auto info = head->getPosition())
        {
            playing = info->getIsPlaying();
            if (const auto samples = info->getTimeInSamples())
            {
                timelineValid = hasPosition = true;
                // The host reports the start of its whole block, so the chunk's offset is added:
                // 10000 with an offset of 512 gives 10512.
                timelinePosition = *samples + chunkOffset;
            }
            if (const auto bpm = info->getBpm())
                tempo = *bpm;
        }
    }
    hostTempo.store (tempo, std::memory_order_relaxed);

    bool active = playing;
    // The peak scan is needed only while the transport is stopped, since playing already makes the
    // chunk active.
    if (! playing && ! chunk.hasBeenCleared())
    {
        double peak = 0.0;
        for (int c = 0; c < chunk.getNumChannels(); ++c)
        {
            const auto range = juce::FloatVectorOperations::findMinAndMax (chunk.getReadPointer (c), n);
            // Both ends of the range count, as the largest excursion may be negative: -0.7 to 0.3
            // gives 0.7.
            peak = juce::jmax (peak, std::abs (range.getStart()), std::abs (range.getEnd()));
        }
        active = peak > idleThreshold;
    }
    // Without a sample position the chunk counts as active, even when it is silent.
    if (! hasPosition)
        active = true;

    // Going from idle to active restarts the meters, so a new measurement does not include what
    // came before the pause.
    if (active && ! metersActive)
    {
        meterBank.reset();
        readoutMeter.reset (true);
        resetGroupLoudness();
        pooledWhenActive = false; // Key Link's idle-linked mark
    }
    meterBank.setEnabled (active);
    metersActive = active;

    const bool matchOn = mirrors.match.load (std::memory_order_relaxed) > 0.5f;
    const bool foldMode = meterRef51.load (std::memory_order_relaxed) && meterRef51Allowed.load (std::memory_order_relaxed);
    meterBank.setChannelMode (foldMode ? 1 : 0);
    if (foldMode)
    {
        // This is a view on the memory of meterFold, which must hold at least n samples; no audio
        // is copied to build it.
        juce::AudioBuffer<double> fold (meterFold.getArrayOfWritePointers(), meterFold.getNumChannels(), 0, n);
        k4748dsp::foldToMeterChannels (chunk, fold, speakerRoles, n);
        meterBank.measureInput (fold, n);
    }
    else
    {
        meterBank.measureInput (chunk, n);
    }
    // Peaks are read from the chunk itself, in fold mode too, where the other input measurement
    // sees the folded channels.
    if (active && chunk.getNumChannels() > 0)
        meterBank.measureInputPeaks (chunk, n);

    if (readoutResetRequested.exchange (false))
        readoutMeter.reset (true);
    // The target is the wet share of the output: 0 is fully bypassed, 1 fully processed.
    const float bypassTarget = mirrors.bypass.load (std::memory_order_relaxed) > 0.5f ? 0.0f : 1.0f;

    // C. Parameter snapshot.
    if (snapshotPending)
    {
        // With a snapshot pending, the ramps jump to their targets, so nothing glides in from
        // values that belong to an earlier state.
        bypassWet = bypassTarget;
        gainRamp.jumpTo (k4748dsp::levelmath::dbToGain (slotValue (k4748dsp::ParamSmootherBank::gain)));
        k47TrimRamp8x.setCurrentAndTarget (k4748dsp::levelmath::dbToGain (slotValue (k4748dsp::ParamSmootherBank::k47Trim)));
        // Match can only lower the level: +3 dB is cut to 0 dB and gives a gain of 1, while -6 dB
        // gives about 0.5.
        k47MatchRamp8x.setCurrentAndTarget (matchOn ? k4748dsp::levelmath::dbToGain (juce::jmin (0.0f, meterBank.getMatchGainDb())) : 1.0f);
        // The trim is negated before conversion, so a value of 3 dB becomes a gain of about 0.71.
        k48TrimRamp.setCurrentAndTarget (k4748dsp::levelmath::dbToGain (-slotValue (k4748dsp::ParamSmootherBank::k48Trim)));
        k48MatchRamp.setCurrentAndTarget (mirrors.quorMatch.load (std::memory_order_relaxed) > 0.5f
                                              ? k4748dsp::levelmath::dbToGain (juce::jmin (0.0f, readoutMeter.getMatchGainDb()))
                                              : 1.0f);

        currentFlavor = juce::jlimit (0, 2, (int) std::lround (mirrors.flavor.load (std::memory_order_relaxed)));
        clipper.setDriveAndFlavor (slotValue (k4748dsp::ParamSmootherBank::drive), currentFlavor);
        // The order counts: the drive is set, then snapped, and only then read back, so driveRamp
        // starts from the settled gain.
        clipper.snapDrive();
        driveRamp.setCurrentAndTarget ((float) clipper.currentDriveGain());

        const bool k47On = mirrors.k47In.load (std::memory_order_relaxed) > 0.5f;
        const bool k48On = mirrors.k48In.load (std::memory_order_relaxed) > 0.5f;
        // The old switch state must be read before setState below. A stage that was off holds
        // detector history from earlier audio, which is dropped before it comes on.
        if (k47On && ! k47Switch.getState())
        {
            peakDetector.reset();
            sustainFollower.reset();
            slopeDetector.reset();
            ceilingLimiter.resetPeak();
        }
        if (k48On && ! k48Switch.getState())
            clipper.reset();
        k47Switch.setState (k47On);
        k48Switch.setState (k48On);
        snapshotPending = false;
    }

    // D. Bypass state and dry path.
    if (n > delayedDry.getNumSamples())
        bypassWet = bypassTarget;

    // Key Link: after a relink the output stays on the delayed dry signal while the delay refills.
    int hold = 0;
    if (linkDelay >= 1 && relinkHold > 0 && bypassTarget > 0.0f)
    {
        // Starting from a wet share of 0 lets the output fade in from dry after the hold. With
        // relinkHold at 700 and chunks of 512, hold is 512 and then 188.
        bypassWet = 0.0;
        hold = juce::jmin (n, relinkHold);
        relinkHold -= hold;
    }
    const bool outputTransition = bypassWet != (double) bypassTarget || bypassTarget < 1.0f;

    if ((int) channelIndexList.size() != juce::jmax (1, inputChannels))
    {
        // The list is simply 0, 1, 2 and so on, with one entry even when there are no inputs; it
        // is rebuilt only when the count changes.
        channelIndexList.resize ((size_t) juce::jmax (1, inputChannels));
        for (size_t i = 0; i < channelIndexList.size(); ++i)
            channelIndexList[i] = (int) i;
    }

    // Written before the gain touches the chunk, and ahead of both reads below, so the delayed
    // copy stays unprocessed and the line stays filled during bypass.
    dryDelay.write (chunk, channelIndexList, n);

    // The short path needs the fade to have finished; while bypassWet is above 0 the full
    // processing still runs to supply the wet side.
    if (bypassTarget == 0.0f && bypassWet <= 0.0)
    {
        // The levels must be measured before the next read overwrites the chunk with the delayed
        // signal.
        measureInputLevels (chunk, n, inputChannels);
        dryDelay.read (chunk, channelIndexList, n);
        publishGainReductionParameter (n);
        if (linkDelay > 0)
        {
            // Key Link: the delay re-primes when processing resumes.
            linkClock.restartCount = 0;
            linkClock.fadePending = true;
            // Set again on each bypassed chunk, so that on resuming the output stays dry for one
            // full link delay.
            relinkHold = linkDelay;
            wetDelay.setFill (0);
        }
        withdrawLinkTimeline();
        refreshLinkSlotState();
        return;
    }

    {
        // The dry signal goes to its own buffer, because the chunk still has to feed the processed
        // path.
        juce::AudioBuffer<double> dryView (delayedDry.getArrayOfWritePointers(), delayedDry.getNumChannels(), 0, n);
        dryDelay.read (dryView, channelIndexList, n);
    }

    // E. Gain and engine K47 In.
    const float gTarget = k4748dsp::levelmath::dbToGain (slotValue (k4748dsp::ParamSmootherBank::gain));
    // m0 is the K47 In blend at the chunk's start and m1 at its end, so m0 must be read before
    // advance moves the switch.
    float m0 = k47Switch.getValue();
    float m1 = k47Switch.advance (mirrors.k47In.load (std::memory_order_relaxed) > 0.5f, n, [this] { engageK47(); });
    if (engageHold > 0)
    {
        if (mirrors.k47In.load (std::memory_order_relaxed) > 0.5f)
        {
            // While engageHold runs, the switch is put back to where it was, so the fade in waits.
            // A hold of 1000 with chunks of 512 goes to 488, then 0, and the third chunk begins to
            // move. Switching off cancels the hold.
            k47Switch.setValue (m0);
            m1 = m0;
            engageHold = juce::jmax (0, engageHold - n);
        }
        else
        {
            engageHold = 0;
        }
    }

    // This is also true while the switch rests at 0, so a dry copy is taken then as well.
    const bool ramping = m0 < 1.0f || m1 < 1.0f;
    const bool k47Off = m0 <= 0.0f && m1 <= 0.0f;

    // Per-sample gains come from the smoother while Gain moves in a short piece.
    const float* perSampleGain = nullptr;
    float gainBefore = gainRamp.current;
    std::array<float, k4748dsp::ParamSmootherBank::maxPiece> smoothedGain {};
    // The smoother's values are taken only if they fit the fixed array; a longer chunk uses
    // gainRamp instead.
    if (smootherBank.isPrepared() && smootherBank.getSlot (k4748dsp::ParamSmootherBank::gain).moving && n <= k4748dsp::ParamSmootherBank::maxPiece)
    {
        const auto& slot = smootherBank.getSlot (k4748dsp::ParamSmootherBank::gain);
        for (int i = 0; i < n; ++i)
            smoothedGain[(size_t) i] = (float) slot.values[(size_t) i];
        perSampleGain = smoothedGain.data();
        gainBefore = (float) slot.previousOutput;
        // The ramp follows the smoother, so it continues from the same gain once the smoother
        // stops. The slot's values are used as linear gain, whereas currentValue is in dB.
        gainRamp.jumpTo (k4748dsp::levelmath::dbToGain (smootherBank.currentValue (k4748dsp::ParamSmootherBank::gain)));
    }
    else
    {
        // Read before begin, which may move the current gain; the 8x interpolation needs the gain
        // that held just before this chunk.
        gainBefore = gainRamp.current;
        if (gainRamp.begin (gTarget, n))
            perSampleGain = gainRamp.values.data();
    }
    const bool constantGain = perSampleGain == nullptr;
    const double currentGain = gainRamp.current;
    const bool unity = constantGain && std::abs (currentGain - 1.0) <= unityTolerance;

    // With K47 In fully off the levels are taken ahead of the gain; otherwise they are taken after
    // it, further down.
    if (k47Off)
        measureInputLevels (chunk, n, inputChannels);

    // LFE channels take the Gain at the base rate.
    if (! roleMap.lfeChannels.empty() && ! unity && linkDelay < 1)
    {
        for (int c : roleMap.lfeChannels)
        {
            if (c >= inputChannels)
                continue;
            double* x = chunk.getWritePointer (c);
            if (constantGain)
            {
                // The gain is weighted by the K47 In blend: a gain of 2 at a blend of 0.5 gives
                // 1.5. The ramp stops one step short of g1, which is where the next chunk starts.
                const double g0 = 1.0 + (currentGain - 1.0) * m0;
                const double g1 = 1.0 + (currentGain - 1.0) * m1;
                if (ramping)
                    for (int i = 0; i < n; ++i)
                        x[i] *= g0 + (g1 - g0) * (double) i / (double) n;
                else
                    juce::FloatVectorOperations::multiply (x, currentGain, n);
            }
            else
            {
                double m = m0;
                const double dm = (double) (m1 - m0) / n;
                for (int i = 0; i < n; ++i, m += dm)
                    x[i] *= ((double) perSampleGain[i] - 1.0) * m + 1.0;
            }
        }
    }

    // With no link delay, the LFE channels enter this delay with their gain already applied.
    wetDelay.write (chunk, roleMap.lfeChannels, n);
    const int N = oversampler.processUp (chunk, n);
    auto& up = oversampler.getOversampledBuffer();
    const int upChannels = up.getNumChannels();

    // F. K47 In dry copy and the Gain at 8x.
    if (linkDelay > 0)
    {
        // Key Link: the dry copy leaves through the link delay, like the processed signal.
        if (ramping)
        {
            // The copy is taken before the gain at 8x, so the crossfade blends towards a signal
            // without it.
            auto& dry = k47Crossfade.getDryBuffer();
            for (int c = 0; c < juce::jmin (upChannels, dry.getNumChannels()); ++c)
                std::copy_n (up.getReadPointer (c), N, dry.getWritePointer (c));
            engineInDryRing.process (dry, upChannels, N, linkClock);
        }
        else
        {
            // The ring is fed even when no blend is running, so a later ramp finds the dry audio
            // it needs from the past.
            engineInDryRing.write (up, upChannels, N, linkClock);
        }
    }
    else if (ramping)
    {
        auto& dry = k47Crossfade.getDryBuffer();
        for (int c = 0; c < juce::jmin (upChannels, dry.getNumChannels()); ++c)
            std::copy_n (up.getReadPointer (c), N, dry.getWritePointer (c));
    }

    if (! unity)
    {
        // The two buffers may differ in channel count, so the loop covers the larger one. The
        // base-rate chunk gets the gain too, because the level meters and the loudness follower
        // read it.
        for (int c = 0; c < juce::jmax (inputChannels, upChannels); ++c)
        {
            // These channels already took the gain at the base rate; a second pass would apply it
            // twice.
            if (roleMap.isLfe (c) && linkDelay < 1)
                continue;

            if (constantGain)
            {
                if (c < upChannels)
                    juce::FloatVectorOperations::multiply (up.getWritePointer (c), currentGain, N);
                if (c < inputChannels && ! chunk.hasBeenCleared())
                    juce::FloatVectorOperations::multiply (chunk.getWritePointer (c), currentGain, n);
            }
            else
            {
                if (c < upChannels)
                {
                    double* y = up.getWritePointer (c);
                    double previous = gainBefore;
                    for (int j = 0; j < n; ++j)
                    {
                        const double g = perSampleGain[j];
                        // The gain moves in a straight line to the sample's value: with a factor
                        // of 8, going from 1.0 to 1.8 gives 1.1, 1.2 and so on, ending at exactly
                        // 1.8.
                        for (int k = 1; k <= k4748dsp::Oversampler::factor; ++k)
                            y[j * k4748dsp::Oversampler::factor + k - 1] *= previous + (g - previous) * k / k4748dsp::Oversampler::factor;
                        previous = g;
                    }
                }
                if (c < inputChannels)
                {
                    double* x = chunk.getWritePointer (c);
                    for (int i = 0; i < n; ++i)
                        x[i] *= perSampleGain[i];
                }
            }
        }
    }

    if (! k47Off)
        measureInputLevels (chunk, n, inputChannels);

    runK47 (chunk, n, m0, m1, ramping, k47Off);
    runK48AndOutput (chunk, n, m0, m1, bypassTarget, outputTransition, hold);
}

// Needs processUp to have run for the same n, as it works on the oversampler's buffer. It runs
// with K47 In off as well, which keeps its followers and rings going; the unnamed last argument is
// not used.
void PluginProcessor::runK47 (juce::AudioBuffer<double>& chunk, int n, float m0, float m1, bool ramping, bool)
{
    auto& up = oversampler.getOversampledBuffer();
    const int N = k4748dsp::Oversampler::factor * n;
    const int upChannels = up.getNumChannels();
    const double fs = currentSampleRate;
    const float ceiling = slotValue (k4748dsp::ParamSmootherBank::ceiling);

    // G. Peak limiter at 8x.
    if ((int) detectorPeakBuffer.size() < N)
        detectorPeakBuffer.resize ((size_t) N); // only when a chunk exceeds the prepared size
    // Each entry becomes the largest magnitude across the non-LFE channels, so 0.3 and -0.7 give
    // 0.7. It is gathered ahead of the limiter, so the slope detector sees the unlimited signal.
    std::fill_n (detectorPeakBuffer.begin(), N, 0.0);
    for (int c : roleMap.nonLfeChannels)
    {
        if (c >= upChannels)
            continue;
        const double* y = up.getReadPointer (c);
        for (int i = 0; i < N; ++i)
            detectorPeakBuffer[(size_t) i] = juce::jmax (detectorPeakBuffer[(size_t) i], std::abs (y[i]));
    }

    peakDetector.setParameters (slotValue (k4748dsp::ParamSmootherBank::grip) / 100.0f, ceiling);
    // If the buffer is too small there is no per-sample reduction, and the chunk's single peak
    // stands in for it in the loop below.
    float* grOut = (int) grOutBuffer.size() >= N ? grOutBuffer.data() : nullptr;
    peakDetector.process (up, N, grOut);

    // Key Link: the limited signal waits out the link delay, so the group's decision arrives first.
    const int linkDelay = appliedLinkDelay;
    if (linkDelay > 0)
        lookAheadRing.process (up, upChannels, N, linkClock);

    // H. Stabiliser.
    const float composure = juce::jlimit (0.0f, 1.0f, slotValue (k4748dsp::ParamSmootherBank::composure) / 100.0f);
    const float foresight = juce::jlimit (0.0f, 1.0f, slotValue (k4748dsp::ParamSmootherBank::foresight) / 100.0f);
    const float energy = juce::jlimit (0.0f, 1.0f, slotValue (k4748dsp::ParamSmootherBank::energy) / 100.0f);
    sustainFollower.setComposure (composure);
    driftGenerator.setEnergy (energy);
    const double stepSeconds = (double) stepLength8x / (k4748dsp::Oversampler::factor * fs);
    const float limiterPeak = peakDetector.peakGainReduction();
    {
        // Key Link: the meter bank's finished output blocks and the chunk's trimmed peak.
        const int count = juce::jmin (meterBank.getFinishedBlockCount(), (int) linkBlockIndices.size());
        for (int k = 0; k < count; ++k)
        {
            const auto block = meterBank.getFinishedBlock (k);
            linkBlockIndices[(size_t) k] = block.index;
            linkBlockPowers[(size_t) k] = block.meanPower;
        }
        linkMeterFeed.blockIndices = linkBlockIndices.data();
        linkMeterFeed.blockPowers = linkBlockPowers.data();
        linkMeterFeed.numBlocks = count;
        linkMeterFeed.block100ms = meterBank.getBlockLength();
        linkMeterFeed.trimmedPeakDb = meterBank.getTrimmedOversampledPeakDb();
    }
    linkState = poolKeyLink (n);
    // The reset waits until the finished blocks have been copied out above.
    if (linkState.resetMeters)
        meterBank.reset();
    const auto& link = linkState;
    const bool pooled = link.pooled;

    // A block mean is valid only over unbroken audio, so a jump or a lost position drops the part
    // gathered so far.
    if (! timelineValid || timelinePosition != blockAccumulatorExpected)
        slopeDetector.clearBlockMean();
    blockAccumulatorExpected = timelineValid ? timelinePosition + n : std::numeric_limits<juce::int64>::min();

    // Finds the first 512-sample boundary at or after the position. Position 1000 gives block 2,
    // starting at 1024, which is 24 samples or 192 oversampled ones away. Without a timeline the
    // boundary is N, which the loop does not reach.
    juce::int64 blockIndex = timelineValid ? k4748dsp::floorDiv (timelinePosition + foresightBlock - 1, foresightBlock) : 0;
    juce::int64 nextBoundary = timelineValid ? (blockIndex * foresightBlock - timelinePosition) * k4748dsp::Oversampler::factor : N;

    const float fadeStep = (float) (1.0 / (fs * grFadeSeconds * k4748dsp::Oversampler::factor));
    float e = stepGr;
    bool anyReduction = false;
    if ((int) stabiliserDb.size() < N)
    {
        // Only when a chunk exceeds the prepared size.
        stabiliserDb.resize ((size_t) N);
        stabiliserGain.resize ((size_t) N);
        slopeWeighted.resize ((size_t) N);
        slopeLong.resize ((size_t) N);
    }
    slopeDetector.pushBlock (detectorPeakBuffer.data(), N, slopeWeighted.data(), slopeLong.data());
    int followerFrom = 0;

    // Key Link: where the group gain is read, one 1 ms step at a time.
    juce::int64 groupStep = 0;
    juce::int64 groupOffset = 0;
    float groupA = 0.0f, groupB = 0.0f;
    if (linkDelay > 0 && pooled)
    {
        juce::int64 r = (timelinePosition - link.groupDelay) * k4748dsp::Oversampler::factor;
        // When the position repeats, reading goes on from where the last chunk ended instead of
        // going back.
        if (link.positionRepeated && groupReadPos != std::numeric_limits<juce::int64>::min())
            r = groupReadPos;
        groupReadPos = r + N;
        // Floor division keeps the offset within the step for negative positions too: with a step
        // of 384, -100 gives step -1 and offset 284.
        groupStep = k4748dsp::floorDiv (r, stepLength8x);
        groupOffset = r - groupStep * stepLength8x;
        groupA = groupGainAt (groupStep - 1);
        groupB = groupGainAt (groupStep);
    }
    // Dividing by N - 1 makes the last sample land exactly on groupEnd.
    const float groupSpan = N < 2 ? 1.0f : (float) (N - 1);

    for (int i = 0; i < N; ++i)
    {
        if (i == nextBoundary)
        {
            // Taken before this sample is accumulated, so the sample on the boundary opens the
            // next block. The floored modulo keeps the slot within 0 to 255 for negative block
            // numbers.
            foresightRing[(size_t) k4748dsp::floorMod (blockIndex, 256)] = juce::jmin (slopeDetector.takeBlockMean (foresight), maxTransient);
            ++blockIndex;
            nextBoundary += foresightBlock * k4748dsp::Oversampler::factor;
        }

        slopeDetector.accumulate (slopeWeighted[(size_t) i]);
        stepDetectorMax = juce::jmax (stepDetectorMax, grOut != nullptr ? grOut[i] : limiterPeak);

        // The counter outlives the chunk, so the steps keep their length whatever the chunk size.
        if (stepCounter >= stepLength8x)
        {
            stepCounter = 0;
            // Converts to a count of host samples, including the current one: i = 383 gives 48 at
            // a factor of 8. The follower then takes just the samples it has not yet seen, before
            // its loudness is read.
            const int s = i / k4748dsp::Oversampler::factor + 1;
            loudnessFollower.process (chunk, followerFrom, s - followerFrom);
            followerFrom = s;
            loudnessFollower.adaptTau ((float) slopeLong[(size_t) i], foresight);
            const float loud = loudnessFollower.loudnessLufs();
            const float fast = loudnessFollower.fastLevelDb();
            const float fastGr = stepDetectorMax;
            stepDetectorMax = 0.0f;
            // Taken even when the programme is too quiet to use it, so the next step starts from a
            // fresh mean.
            const float transient = juce::jmin (slopeDetector.takeStepMean (foresight), maxTransient);

            float target = 0.0f;
            if (fast >= programmePresentDb)
            {
                const float drift = driftGenerator.next (0.0f, stepSeconds);
                // The inner maximum stops quiet programme from counting as negative overshoot,
                // which would cancel drift and transient. The outer one keeps the target from
                // turning into a boost.
                target = juce::jmax (0.0f, juce::jmax (0.0f, loud + procconst::stabiliserHeadroomDb - ceiling) + drift + transient);
            }
            // The old value is saved first, since the ramp below runs from it to the new one.
            previousStepGr = stepGr;
            stepGr = sustainFollower.step (fastGr, target);
        }

        // Spreads the change over the following step to avoid jumps: a quarter of the way from 1
        // to 2 dB gives 1.25.
        const float own = previousStepGr + ((float) stepCounter / (float) stepLength8x) * (stepGr - previousStepGr);
        e = pooled ? link.groupStart + (link.groupEnd - link.groupStart) * (N < 2 ? 1.0f : (float) i / groupSpan) : own;
        if (linkDelay > 0)
        {
            // Called even when the group's gain replaces the result, so the instance's own history
            // has no gap if pooling stops.
            e = delayOwnGainReduction (own, i);
            if (pooled)
            {
                e = groupA + ((float) groupOffset / (float) stepLength8x) * (groupB - groupA);
                if (++groupOffset >= stepLength8x)
                {
                    groupA = groupB;
                    groupB = groupGainAt (++groupStep);
                    groupOffset = 0;
                }
            }
        }

        if (grFadeProgress < 1.0f)
        {
            grFadeProgress = juce::jmin (1.0f, grFadeProgress + fadeStep);
            // Moves from grFadeFrom to the live value over 0.2 seconds; halfway through, the
            // result is their midpoint.
            e = grFadeFrom + (e - grFadeFrom) * grFadeProgress;
        }

        // Applied after the loop, converted in one pass.
        stabiliserDb[(size_t) i] = e > grApplyThreshold ? -(double) e : 0.0;
        anyReduction = anyReduction || e > grApplyThreshold;

        ++stepCounter;
    }

    if (anyReduction)
    {
        k4748dsp::fastmath::dbToGainArray (stabiliserDb.data(), stabiliserGain.data(), N);
        // At or below the mute level the gain is set to exactly zero, not just a very small
        // number.
        for (int i = 0; i < N; ++i)
            if (stabiliserDb[(size_t) i] <= k4748dsp::levelmath::muteDb)
                stabiliserGain[(size_t) i] = 0.0;
        for (int c : roleMap.nonLfeChannels)
            if (c < upChannels)
                juce::FloatVectorOperations::multiply (up.getWritePointer (c), stabiliserGain.data(), N);
    }

    // Feeds the rest of the chunk after the last step, so the follower gets each host sample once.
    loudnessFollower.process (chunk, followerFrom, n - followerFrom);
    // Stored before the display value may replace e below; this is the reduction at the last
    // sample, including any fade.
    lastAppliedGr = e;
    publishLinkBlocks (n, loudnessFollower.loudnessLufs(), limiterPeak, composure, ceiling, loudnessFollower.fastLevelDb() >= programmePresentDb, link);

    // Unlinked, the display takes the newest step value rather than the interpolated one that was
    // applied.
    if (! pooled && linkDelay <= 0)
        e = stepGr;
    stabiliserGr = e;
    stabiliserGrShown.store (e, std::memory_order_relaxed);
    grNow.store (-e, std::memory_order_relaxed);

    // Key Link: the displayed limiter peak belongs to the audio that leaves the delay now.
    const float f = linkDelay > 0 ? delayDetectorPeaks (grOut, limiterPeak, n) : limiterPeak;
    // The rings advance after this chunk's reads and writes above, which rely on the positions
    // staying put.
    if (linkDelay > 0)
        advanceLinkRings (N);
    float previousPeak = grPeak.load (std::memory_order_relaxed);
    // A failed exchange reloads previousPeak, so the loop ends as soon as another thread has
    // stored an equal or higher peak.
    while (f > previousPeak && ! grPeak.compare_exchange_weak (previousPeak, f))
    {
    }
    if (meterBank.isEnabled())
    {
        meterBank.updateGainReductionHold (stabiliserGr, f, n);
        heldLimiterGr = meterBank.getFastGainReduction();
    }
    else
    {
        heldLimiterGr = f;
    }

    // Uses the limiter's immediate peak, not the delayed one shown; the hold is then counted down
    // in host samples.
    if (limiterPeak > limiterActiveDb)
        limiterHoldCount = limiterHoldLength;
    else
        limiterHoldCount = juce::jmax (0, limiterHoldCount - n);
    limiterActiveFlag = limiterHoldCount > 0;
    limiterActive.store (limiterActiveFlag, std::memory_order_relaxed);
    // Cleared after limiterPeak was copied, so the next chunk's peak starts afresh.
    peakDetector.clearPeakGainReduction();

    // I. Ceiling and K47 In.
    ceilingLimiter.setThresholdDb (ceiling);
    // Runs after the stabiliser, on the signal that has already been reduced.
    ceilingLimiter.process (up, N);
    // The blend comes after the ceiling, so the dry share is not held to it.
    if (ramping)
        k47Crossfade.mix (up, N, upChannels, m0, m1);
}

/*
 * Takes one chunk through the engine's stages in a fixed order, with a ChunkContext carrying each
 * stage's results to the next. The entry stages settle resets, delays, metering and parameter
 * state before audio is changed; the dry stage can then end the chunk early when it is fully
 * bypassed. Otherwise the Gain is applied to two copies: the oversampled signal, which becomes the
 * output, and the base-rate chunk, which the level and loudness followers read. LFE channels also
 * go into the wet delay at the base rate.
 */
#include "engine/Engine.h"

#include "dsp/util/LevelMath.h"
#include "dsp/util/NonFiniteScrub.h"

#include <cmath>
#include <xmmintrin.h>

namespace
{
constexpr auto relaxed = std::memory_order_relaxed;
constexpr double idleThreshold = 1.0e-5;
constexpr double unityTolerance = 1.0e-6;

// Flush-to-zero and denormals-are-zero for the chunk; the caller's word comes back on exit.
class ScopedFlushToZero
{
public:
    // 0x8000 is the flush-to-zero bit and 0x0040 the denormals-are-zero bit. OR-ing them in keeps
    // the caller's rounding mode and exception masks.
    ScopedFlushToZero() noexcept : saved (_mm_getcsr()) { _mm_setcsr (saved | 0x8040); }
    ~ScopedFlushToZero() noexcept { _mm_setcsr (saved); }

private:
    unsigned int saved;
};
} // namespace

// The chunk's stages, A to N.
void Engine::processChunk (ChunkContext& cx) noexcept
{
    ScopedFlushToZero ftz;
    // Pending requests have been taken by the time this returns false for an empty chunk.
    if (! enterChunk (cx))
        return;
    // This has to run before applySnapshot, which uses the bypass target and match state set here.
    readTransportAndMeterInput (cx);
    applySnapshot (cx);
    if (! runDryPath (cx))
        return;

    rampEngineInAndGain (cx);
    // With K47 fully off the input level is taken before the Gain, because applyGainAt8x changes
    // the chunk even then. Otherwise it is taken after the Gain, further down.
    if (cx.k47Off)
        measureInputLevels (cx.chunk, cx.n, cx.inputChannels);
    applyGainToLfe (cx);
    // The LFE Gain is in the chunk before this copy is taken, except under a link delay, where the
    // copy goes in without it.
    wetDelay.write (cx.chunk, roleMap.lfeChannels, cx.n);
    const int N = oversampler.processUp (cx.chunk, cx.n);
    applyGainAt8x (cx, N);
    if (! cx.k47Off)
        measureInputLevels (cx.chunk, cx.n, cx.inputChannels);

    runPeakLimiter (cx);
    runStabiliser (cx);
    runCeilingAndEngineIn (cx);

    // Both metering calls share this view over meteringOutput, limited to the chunk's length. They
    // run before the trim, the match and the clipper touch the signal.
    juce::AudioBuffer<double> meterView (meteringOutput.getArrayOfWritePointers(), meteringOutput.getNumChannels(), 0, cx.n);
    meterEngineOutput (cx, meterView);
    meterLevelIntoK48 (cx, meterView);
    applyTrimAndMatch8x (cx);
    runClipper (cx);

    const bool lfeProcessed = ! roleMap.lfeChannels.empty() && cx.k47Engaged;
    shapeBaseRateOutput (cx, lfeProcessed);
    applyK48Match (cx);
    mixBypassAndSettle (cx);
}

// A. Entry.
bool Engine::enterChunk (ChunkContext& cx) noexcept
{
    auto& chunk = cx.chunk;
    readoutsActiveBefore = std::exchange (readoutsWereActive, false);
    published.blockCounter.fetch_add (1, relaxed);

    if (published.meterBankResetRequested.exchange (false))
    {
        meterBank.reset();
        link.resetGroupLoudness();
    }
    // The meter reset request is taken by Key Link's pooling, which shares it with the group.

    k4748dsp::scrubNonFinite (chunk);
    // Channels past the host's inputs may hold leftovers, so they are cleared before metering and
    // the delays read the chunk.
    cx.inputChannels = juce::jmin (cx.transport.inputChannels, chunk.getNumChannels());
    if (! chunk.hasBeenCleared())
        for (int c = cx.inputChannels; c < chunk.getNumChannels(); ++c)
            chunk.clear (c, 0, chunk.getNumSamples());

    cx.n = chunk.getNumSamples();
    if (cx.n == 0)
        return false;

    if (chunkOffset == 0)
        trackTransport (cx.transport, hostBlockLength); // once per host block, with the host's own position

    // The plain load spares a write to the shared flag in the usual case; the exchange then makes
    // sure one request causes one reset. A gap found by updateBlockClock arrives here.
    if (published.resetRequested.load() != 0 && published.resetRequested.exchange (0) != 0)
        reset();

    // Key Link: the link delay L of this chunk.
    const auto update = link.updateLinkDelay();
    // The old contents are dropped first, so audio from before the relink does not come out at the
    // new delay.
    if (update.refill)
    {
        wetDelay.setFill (0);
        dryDelay.setFill (0);
    }
    if (update.changed)
    {
        const int osLatency = oversampler.getLatencySamples();
        // Both paths wait for the oversampler's latency plus the link delay. With 40 and 100
        // samples each would wait 140, which keeps dry and wet aligned for the bypass fade.
        wetDelay.setDelay (osLatency + update.delay);
        dryDelay.setDelay (osLatency + update.delay);
    }
    cx.linkDelay = update.delay;
    return true;
}

// B. Transport, idle gate and input metering.
void Engine::readTransportAndMeterInput (ChunkContext& cx) noexcept
{
    auto& chunk = cx.chunk;
    const int n = cx.n;
    const bool playing = cx.transport.playing;
    const bool hasPosition = cx.transport.hasPosition;
    timelineValid = hasPosition;
    // The host gives one position per block, so a piece at offset 512 of a block at 48000 sits at
    // 48512. Without a position the old value stays, and timelineValid tells readers to ignore it.
    if (hasPosition)
        timelinePosition = cx.transport.position + chunkOffset;
    published.hostTempo.store (cx.transport.bpm, relaxed);

    bool active = playing;
    // While the transport is stopped, a chunk counts as active if its peak is above 1.0e-5, or
    // -100 dB. A chunk flagged as cleared needs no scan and stays idle.
    if (! playing && ! chunk.hasBeenCleared())
    {
        double peak = 0.0;
        for (int c = 0; c < chunk.getNumChannels(); ++c)
        {
            const auto range = juce::FloatVectorOperations::findMinAndMax (chunk.getReadPointer (c), n);
            peak = juce::jmax (peak, std::abs (range.getStart()), std::abs (range.getEnd()));
        }
        active = peak > idleThreshold;
    }
    // With no position a stopped transport cannot be told from a host that reports nothing, so the
    // meters stay on.
    if (! hasPosition)
        active = true;

    // Acts on the change from idle to active, so a new passage is measured from scratch;
    // metersActive must still hold the previous chunk's state here.
    if (active && ! metersActive)
    {
        meterBank.reset();
        readoutMeter.reset (true);
        link.resetGroupLoudness();
        link.forgetIdleLinkedMark(); // Key Link's idle-linked mark
    }
    meterBank.setEnabled (active);
    metersActive = active;

    cx.matchOn = cx.params.isMatchOn();
    const bool foldMode = published.meterRef51.load (relaxed) && published.meterRef51Allowed.load (relaxed);
    meterBank.setChannelMode (foldMode ? 1 : 0);
    if (foldMode)
    {
        juce::AudioBuffer<double> fold (meterFold.getArrayOfWritePointers(), meterFold.getNumChannels(), 0, n);
        k4748dsp::foldToMeterChannels (chunk, fold, speakerRoles, n);
        meterBank.measureInput (fold, n);
    }
    else
    {
        meterBank.measureInput (chunk, n);
    }
    // Peaks come from the unfolded chunk in both modes.
    if (active && chunk.getNumChannels() > 0)
        meterBank.measureInputPeaks (chunk, n);

    if (published.readoutResetRequested.exchange (false))
        readoutMeter.reset (true);
    // 0 stands for bypassed and 1 for processed, the scale bypassWet moves on.
    cx.bypassTarget = cx.params.isBypassed() ? 0.0f : 1.0f;
}

// C. Parameter snapshot, after a reset or at the first chunk.
void Engine::applySnapshot (ChunkContext& cx) noexcept
{
    // Ramps jump to their targets here, so the first chunk after a reset does not glide from stale
    // values.
    if (! snapshotPending)
        return;

    const auto& params = cx.params;
    bypassWet = cx.bypassTarget;
    gainRamp.jumpTo (k4748dsp::levelmath::dbToGain (slotValue (k4748dsp::ParamSmootherBank::gain, params)));
    k47TrimRamp8x.setCurrentAndTarget (k4748dsp::levelmath::dbToGain (slotValue (k4748dsp::ParamSmootherBank::k47Trim, params)));
    k47MatchRamp8x.setCurrentAndTarget (cx.matchOn ? k4748dsp::levelmath::dbToGain (juce::jmin (0.0f, meterBank.getMatchGainDb()))
                                                   : 1.0f);
    // The sign is turned round: a K48 trim of +6 dB gives a gain of about 0.5.
    k48TrimRamp.setCurrentAndTarget (k4748dsp::levelmath::dbToGain (-slotValue (k4748dsp::ParamSmootherBank::k48Trim, params)));
    k48MatchRamp.setCurrentAndTarget (
        params.isQuorMatchOn() ? k4748dsp::levelmath::dbToGain (juce::jmin (0.0f, readoutMeter.getMatchGainDb())) : 1.0f);

    // Rounded, then limited to 0 to 2, so 1.6 selects 2.
    currentFlavor = juce::jlimit (0, 2, (int) std::lround (params.flavor));
    clipper.setDriveAndFlavor (slotValue (k4748dsp::ParamSmootherBank::drive, params), currentFlavor);
    // The drive must be snapped before its gain is read, or the ramp would start from the old
    // drive.
    clipper.snapDrive();
    driveRamp.setCurrentAndTarget ((float) clipper.currentDriveGain());

    const bool k47On = params.isK47On();
    const bool k48On = params.isK48On();
    // Compared with the old switch state, so this must come before setState. Detectors that sat
    // unused start clean when K47 comes on.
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

// D. Bypass state and dry path; false when the chunk leaves fully bypassed.
bool Engine::runDryPath (ChunkContext& cx) noexcept
{
    auto& chunk = cx.chunk;
    const int n = cx.n;
    if (n > delayedDry.getNumSamples())
        bypassWet = cx.bypassTarget;

    // Key Link: after a relink the output stays on the delayed dry signal while the delay refills.
    if (cx.linkDelay >= 1 && link.relinkHold > 0 && cx.bypassTarget > 0.0f)
    {
        bypassWet = 0.0;
        // A hold of 700 samples covers a 512-sample chunk whole, and the first 188 samples of the
        // next.
        cx.hold = juce::jmin (n, link.relinkHold);
        link.relinkHold -= cx.hold;
    }
    cx.outputTransition = bypassWet != (double) cx.bypassTarget || cx.bypassTarget < 1.0f;

    // The list is 0, 1, 2 and so on, with at least one entry even without inputs. It is rebuilt
    // when the input count changes, and processBypassed takes its channel limit from it.
    if ((int) channelIndexList.size() != juce::jmax (1, cx.inputChannels))
    {
        channelIndexList.resize ((size_t) juce::jmax (1, cx.inputChannels));
        for (size_t i = 0; i < channelIndexList.size(); ++i)
            channelIndexList[i] = (int) i;
    }

    // Written on both the bypassed and the processed path, so the dry history has no hole when the
    // bypass is switched.
    dryDelay.write (chunk, channelIndexList, n);

    // The target alone is not enough: while bypassWet is still above zero the chain must keep
    // running to supply the signal being faded out.
    if (cx.bypassTarget == 0.0f && bypassWet <= 0.0)
    {
        // Levels are measured first, because the read below overwrites the chunk with delayed
        // audio.
        measureInputLevels (chunk, n, cx.inputChannels);
        dryDelay.read (chunk, channelIndexList, n);
        if (grSink != nullptr)
            grSink->publishGainReduction (n);
        if (cx.linkDelay > 0)
        {
            // Key Link: the delay re-primes when processing resumes.
            link.reprimeAfterBypass (cx.linkDelay);
            wetDelay.setFill (0);
        }
        link.withdrawTimeline();
        link.refreshSlotState();
        return false;
    }

    juce::AudioBuffer<double> dryView (delayedDry.getArrayOfWritePointers(), delayedDry.getNumChannels(), 0, n);
    dryDelay.read (dryView, channelIndexList, n);
    return true;
}

// E. Engine K47 In and where the chunk's Gain comes from.
void Engine::rampEngineInAndGain (ChunkContext& cx) noexcept
{
    const int n = cx.n;
    const bool k47On = cx.params.isK47On();
    const float gTarget = k4748dsp::levelmath::dbToGain (slotValue (k4748dsp::ParamSmootherBank::gain, cx.params));
    // m0 and m1 are the K47 mix at the chunk's start and end; later stages interpolate between
    // them.
    cx.m0 = k47Switch.getValue();
    cx.m1 = k47Switch.advance (k47On, n, [this] { engageK47(); });
    if (link.engageHold > 0)
    {
        if (k47On)
        {
            // While the hold lasts the switch is put back to its starting value, which undoes the
            // advance above. Turning K47 off cancels what is left of the hold.
            k47Switch.setValue (cx.m0);
            cx.m1 = cx.m0;
            link.engageHold = juce::jmax (0, link.engageHold - n);
        }
        else
        {
            link.engageHold = 0;
        }
    }

    // A K47 that is fully off also counts as ramping, since its mix is below 1; the crossfade then
    // needs the dry copy.
    cx.ramping = cx.m0 < 1.0f || cx.m1 < 1.0f;
    cx.k47Off = cx.m0 <= 0.0f && cx.m1 <= 0.0f;

    // Per-sample gains come from the smoother while Gain moves in a short piece.
    cx.perSampleGain = nullptr;
    if (smootherBank.isPrepared() && smootherBank.getSlot (k4748dsp::ParamSmootherBank::gain).moving &&
        n <= k4748dsp::ParamSmootherBank::maxPiece)
    {
        const auto& slot = smootherBank.getSlot (k4748dsp::ParamSmootherBank::gain);
        for (int i = 0; i < n; ++i)
            cx.smoothedGain[(size_t) i] = (float) slot.values[(size_t) i];
        cx.perSampleGain = cx.smoothedGain.data();
        cx.gainBefore = (float) slot.previousOutput;
        // The smoother's values are already linear gains, while its current value is in dB. The
        // ramp is moved along too, so it takes over from the right gain when the glide ends.
        gainRamp.jumpTo (k4748dsp::levelmath::dbToGain (smootherBank.currentValue (k4748dsp::ParamSmootherBank::gain)));
    }
    else
    {
        // Read before begin(), so it is the gain the previous chunk ended on.
        cx.gainBefore = gainRamp.current;
        if (gainRamp.begin (gTarget, n))
            cx.perSampleGain = gainRamp.values.data();
    }
    cx.constantGain = cx.perSampleGain == nullptr;
    cx.currentGain = gainRamp.current;
    cx.unity = cx.constantGain && std::abs (cx.currentGain - 1.0) <= unityTolerance;
}

// E. LFE channels take the Gain at the base rate.
void Engine::applyGainToLfe (ChunkContext& cx) noexcept
{
    // Under a link delay this stage is left out, and applyGainAt8x takes the LFE channels too. A
    // channel therefore gets the Gain in one of the two stages, not both.
    if (roleMap.lfeChannels.empty() || cx.unity || cx.linkDelay >= 1)
        return;

    const int n = cx.n;
    const double currentGain = cx.currentGain;
    for (int c : roleMap.lfeChannels)
    {
        if (c >= cx.inputChannels)
            continue;
        double* x = cx.chunk.getWritePointer (c);
        if (cx.constantGain)
        {
            // The mix scales the distance from unity. With a Gain of 2 and a mix going from 0 to
            // 0.5, the factor runs from 1 towards 1.5 and is 1.25 halfway.
            const double g0 = 1.0 + (currentGain - 1.0) * cx.m0;
            const double g1 = 1.0 + (currentGain - 1.0) * cx.m1;
            if (cx.ramping)
                for (int i = 0; i < n; ++i)
                    x[i] *= g0 + (g1 - g0) * (double) i / (double) n;
            else
                juce::FloatVectorOperations::multiply (x, currentGain, n);
        }
        else
        {
            double m = cx.m0;
            const double dm = (double) (cx.m1 - cx.m0) / n;
            for (int i = 0; i < n; ++i, m += dm)
                x[i] *= ((double) cx.perSampleGain[i] - 1.0) * m + 1.0;
        }
    }
}

// F. K47 In dry copy and the Gain at 8x.
void Engine::applyGainAt8x (ChunkContext& cx, int N) noexcept
{
    auto& chunk = cx.chunk;
    auto& up = oversampler.getOversampledBuffer();
    const int upChannels = up.getNumChannels();
    const int n = cx.n;

    // The dry copy must be taken before the Gain below, since runCeilingAndEngineIn mixes it back
    // as the signal without K47.
    if (cx.ramping)
    {
        auto& dry = k47Crossfade.getDryBuffer();
        for (int c = 0; c < juce::jmin (upChannels, dry.getNumChannels()); ++c)
            std::copy_n (up.getReadPointer (c), N, dry.getWritePointer (c));
        if (cx.linkDelay > 0)
            link.delayEngineInDry (dry, upChannels, N); // Key Link: the dry copy leaves through the link delay too
    }
    else if (cx.linkDelay > 0)
    {
        // Fed even when no crossfade runs, so the dry delay already holds audio when one starts.
        link.feedEngineInDry (up, upChannels, N);
    }

    if (cx.unity)
        return;

    const double currentGain = cx.currentGain;
    for (int c = 0; c < juce::jmax (cx.inputChannels, upChannels); ++c)
    {
        if (roleMap.isLfe (c) && cx.linkDelay < 1)
            continue;

        if (cx.constantGain)
        {
            if (c < upChannels)
                juce::FloatVectorOperations::multiply (up.getWritePointer (c), currentGain, N);
            // A cleared chunk is skipped, since asking JUCE for a write pointer would drop its
            // cleared flag for nothing.
            if (c < cx.inputChannels && ! chunk.hasBeenCleared())
                juce::FloatVectorOperations::multiply (chunk.getWritePointer (c), currentGain, n);
            continue;
        }

        if (c < upChannels)
        {
            double* y = up.getWritePointer (c);
            double previous = cx.gainBefore;
            for (int j = 0; j < n; ++j)
            {
                const double g = cx.perSampleGain[j];
                // The gain moves in a straight line across the 8 oversampled steps and reaches the
                // sample's own value on the last. From 1.00 to 1.08 the factors are 1.01, 1.02 and
                // so on up to 1.08, so the next sample continues without a step.
                for (int k = 1; k <= k4748dsp::Oversampler::factor; ++k)
                    y[j * k4748dsp::Oversampler::factor + k - 1] *= previous + (g - previous) * k / k4748dsp::Oversampler::factor;
                previous = g;
            }
        }
        // The base-rate copy gets the same gains, which keeps the levels read from it in line with
        // the oversampled signal.
        if (c < cx.inputChannels)
        {
            double* x = chunk.getWritePointer (c);
            for (int i = 0; i < n; ++i)
                x[i] *= cx.perSampleGain[i];
        }
    }
}

/*
 * Finishes the chunk at the base rate: it limits and trims the clipped signal, rebuilds the LFE
 * channels from their delayed and processed versions, applies K48 match, and blends with the
 * delayed dry signal for bypass. The LFE channels take a path of their own, so shapeBaseRateOutput
 * saves their processed copy first, lets wetDelay supply the delayed signal, and then hands both
 * to the LFE helpers. The switch positions in ChunkContext weight each engine's share, while
 * ramps, bypass position and settle counters are members that carry over from chunk to chunk.
 */
#include "engine/Engine.h"

#include "dsp/util/LevelMath.h"

#include <cmath>

namespace
{
constexpr auto relaxed = std::memory_order_relaxed;
// -0.01 dBFS: nothing above it leaves engine K48.
constexpr double outputSafetyLimit = 0.9988493699365052;
constexpr double unityCap = 0.999999;

// Gains above 0.999999 become exactly 1, so 1.2 gives 1.0 and 0.5 stays 0.5. applyLfeTrimAndDrive
// relies on the exact 1 to skip its loop.
double minToUnity (double g) noexcept
{
    return g > unityCap ? 1.0 : g;
}
} // namespace

// M. LFE channels and the base-rate output: the safety limit, K48 Trim and K48 In.
void Engine::shapeBaseRateOutput (ChunkContext& cx, bool lfeProcessed) noexcept
{
    auto& chunk = cx.chunk;
    const int n = cx.n;
    const int inputChannels = cx.inputChannels;
    if (lfeProcessed)
    {
        // Saved now because wetDelay.read below works on the same channels; mixLfeBack blends the
        // copy back in.
        for (size_t k = 0; k < roleMap.lfeChannels.size() && (int) k < lfeCopy.getNumChannels(); ++k)
        {
            const int c = roleMap.lfeChannels[k];
            if (c >= inputChannels)
                continue;
            if (chunk.hasBeenCleared())
                lfeCopy.clear ((int) k, 0, n);
            else
                std::copy_n (chunk.getReadPointer (c), n, lfeCopy.getWritePointer ((int) k));
        }
    }

    // Taken before the limit and K48 Trim, so the later mix can take both away again as far as K48
    // is out.
    if (cx.k48Ramping)
    {
        auto& dry = k48CrossfadeBase.getDryBuffer();
        for (int c = 0; c < juce::jmin (chunk.getNumChannels(), dry.getNumChannels()); ++c)
            std::copy_n (chunk.getReadPointer (c), n, dry.getWritePointer (c));
    }

    for (int c = 0; c < inputChannels; ++c)
    {
        if (c == lfeChannel)
            continue;
        double* x = chunk.getWritePointer (c);
        for (int i = 0; i < n; ++i)
            x[i] = juce::jlimit (-outputSafetyLimit, outputSafetyLimit, x[i]);
    }

    // K48 Trim.
    const double trimStart = k48TrimRamp.getCurrent();
    // These ramp values must be read before the ramp is moved below; applyLfeTrimAndDrive uses
    // them to replay the same path on the LFE channels.
    const double trimStepBefore = k48TrimRamp.getStep();
    const double trimTargetBefore = k48TrimRamp.getTarget();
    const bool k48TrimMoves = cx.smoothing && smootherBank.getSlot (k4748dsp::ParamSmootherBank::k48Trim).moving;
    if (k48TrimMoves)
    {
        const auto& slot = smootherBank.getSlot (k4748dsp::ParamSmootherBank::k48Trim);
        for (int c = 0; c < inputChannels; ++c)
        {
            double* x = chunk.getWritePointer (c);
            for (int i = 0; i < n; ++i)
                x[i] *= slot.values[(size_t) i];
        }
        // K48 Trim is negated in dB: a setting of 3 gives a gain of about 0.708. Parking the ramp
        // here lets it continue from the smoothed value without a jump.
        k48TrimRamp.setCurrentAndTarget (
            k4748dsp::levelmath::dbToGain (-smootherBank.currentValue (k4748dsp::ParamSmootherBank::k48Trim)));
    }
    else
    {
        k48TrimRamp.process (chunk,
                             channelIndexList,
                             n,
                             k4748dsp::levelmath::dbToGain (-slotValue (k4748dsp::ParamSmootherBank::k48Trim, cx.params)));
    }

    if (cx.k48Ramping)
        k48CrossfadeBase.mix (chunk, n, chunk.getNumChannels(), cx.p0, cx.p1);

    // Comes after the trim and the crossfade, so the delayed LFE gets its gain from
    // applyLfeTrimAndDrive instead.
    wetDelay.read (chunk, roleMap.lfeChannels, n);

    if (lfeProcessed)
        mixLfeBack (cx);

    if (! roleMap.lfeChannels.empty())
        applyLfeTrimAndDrive (cx, trimStart, trimStepBefore, trimTargetBefore, k48TrimMoves);

    if (cx.k48Meter)
    {
        // The first metered chunk after a pause starts its true peak afresh.
        if (! readoutsActiveBefore)
            readoutMeter.resetTruePeak();
        collectReadouts (chunk, n);
        readoutsWereActive = true;
    }
}

// M. The delayed LFE leaves as far as engine K47 is in, under the safety limit.
void Engine::mixLfeBack (ChunkContext& cx) noexcept
{
    const int n = cx.n;
    const double dm = (double) (cx.m1 - cx.m0) / n;
    for (size_t k = 0; k < roleMap.lfeChannels.size() && (int) k < lfeCopy.getNumChannels(); ++k)
    {
        const int c = roleMap.lfeChannels[k];
        if (c >= cx.inputChannels)
            continue;
        double* x = cx.chunk.getWritePointer (c);
        const double* copy = lfeCopy.getReadPointer ((int) k);
        double m = cx.m0;
        // At m 0 the delayed LFE stays and at m 1 the processed copy replaces it; 0.2 and 0.6 give
        // 0.4 at m 0.5. The limit holds at either end.
        for (int i = 0; i < n; ++i, m += dm)
            x[i] = juce::jlimit (-outputSafetyLimit, outputSafetyLimit, x[i] + (copy[i] - x[i]) * m);
    }
}

// M. The LFE channels take Trim times Drive, never above unity, as far as K48 is in.
void Engine::applyLfeTrimAndDrive (
    ChunkContext& cx, double trimStart, double trimStepBefore, double trimTargetBefore, bool k48TrimMoves) noexcept
{
    const int n = cx.n;
    const double trimTarget = k48TrimRamp.getTarget();
    // With an unchanged target the ramp still runs at its old step. A new target spreads the
    // distance over 20 ms: from 1.0 to 0.5 at 48 kHz that is 0.5 / 960 per sample.
    const double replayStep =
        trimTarget == trimTargetBefore ? trimStepBefore : std::abs (trimTarget - trimStart) * (1.0 / (currentSampleRate * 0.02));

    const double driveGain = clipper.currentDriveGain();
    const bool driveSmoothed = cx.smoothing && smootherBank.getSlot (k4748dsp::ParamSmootherBank::drive).moving;
    if (driveSmoothed)
        driveRamp.setCurrentAndTarget ((float) driveGain);
    else
        driveRamp.setTarget ((float) driveGain);

    const bool steady = ! k48TrimMoves && ! driveSmoothed && trimStart == trimTarget && ! driveRamp.isRamping();
    // Drive may offset a cut but not add level: trim 0.5 with drive gain 4 gives 1.0, trim 0.25
    // with drive gain 2 gives 0.5.
    const double fixed = minToUnity (trimStart * driveRamp.getCurrent());

    // While a gain moves, the loop runs even with K48 out: g is 1 there, but driveRamp can still
    // advance.
    if (steady && ! (fixed < 1.0 && cx.k48Engaged))
        return;

    const auto& trimSlot = smootherBank.getSlot (k4748dsp::ParamSmootherBank::k48Trim);
    const auto& driveSlot = smootherBank.getSlot (k4748dsp::ParamSmootherBank::drive);
    double t = trimStart;
    double mix = cx.p0;
    const double dmix = (double) (cx.p1 - cx.p0) / n;
    for (int i = 0; i < n; ++i, mix += dmix)
    {
        double gk = fixed;
        if (! steady)
        {
            // Smoothed gains are used as they are; otherwise the ramp is replayed, and jmin and
            // jmax make it stop exactly on the target.
            if (k48TrimMoves)
                t = trimSlot.values[(size_t) i];
            else if (t < trimTarget)
                t = juce::jmin (trimTarget, t + replayStep);
            else if (t > trimTarget)
                t = juce::jmax (trimTarget, t - replayStep);
            const double d = driveSmoothed ? driveSlot.values[(size_t) i] : driveRamp.next();
            gk = minToUnity (t * d);
        }
        const double g = mix >= 1.0 ? gk : (gk - 1.0) * mix + 1.0;
        for (int c : roleMap.lfeChannels)
            if (c < cx.inputChannels)
                cx.chunk.getWritePointer (c)[i] *= g;
    }
}

// M. K48 match, as far as engine K48 is in.
void Engine::applyK48Match (ChunkContext& cx) noexcept
{
    const int n = cx.n;
    const double matchGain =
        cx.params.isQuorMatchOn() ? k4748dsp::levelmath::dbToGain (juce::jmin (0.0f, readoutMeter.getMatchGainDb())) : 1.0;
    if (cx.p0 >= 1.0f && cx.p1 >= 1.0f)
    {
        k48MatchRamp.process (cx.chunk, channelIndexList, n, matchGain);
        return;
    }

    // The target follows the match even with K48 out, but the ramp isn't advanced then, so a later
    // fade-in glides on from where it stood.
    k48MatchRamp.setTarget (matchGain);
    if (! cx.k48Engaged)
        return;

    double mix = cx.p0;
    const double dmix = (double) (cx.p1 - cx.p0) / n;
    for (int i = 0; i < n; ++i, mix += dmix)
    {
        const double g = (k48MatchRamp.next() - 1.0) * mix + 1.0;
        for (int c = 0; c < cx.inputChannels; ++c)
            cx.chunk.getWritePointer (c)[i] *= g;
    }
}

// N. Bypass transition and the output settle window.
void Engine::mixBypassAndSettle (ChunkContext& cx) noexcept
{
    auto& chunk = cx.chunk;
    const int n = cx.n;
    link.refreshSlotState(); // Key Link
    const bool settleWasActive = settleActive;
    if (cx.outputTransition || settleActive)
    {
        const double bypassTarget = cx.bypassTarget;
        const int channels = juce::jmin (cx.inputChannels, delayedDry.getNumChannels());
        for (int i = 0; i < n; ++i)
        {
            // The bypass position stands still for the first hold samples.
            if (i >= cx.hold)
            {
                if (bypassWet < bypassTarget)
                    bypassWet = juce::jmin (bypassTarget, bypassWet + bypassStep);
                else if (bypassWet > bypassTarget)
                    bypassWet = juce::jmax (bypassTarget, bypassWet - bypassStep);
            }

            double f = 1.0;
            // Stays 0 until the latency has passed, then rises over settleRamp: with latency 100
            // and ramp 96, f is 0 at sample 100, 0.5 at 148 and 1 at 196.
            if (settleActive)
                f = juce::jlimit (0.0, 1.0, (double) (settleElapsed + i - settleLatency) / (double) settleRamp);
            // The fade acts either on the wet part, with the dry signal filling the gap, or
            // through b on the finished mix.
            const double a = settleActive && ! settleWholeOutput ? f : 1.0;
            const double b = settleActive && settleWholeOutput ? f : 1.0;

            for (int c = 0; c < channels; ++c)
            {
                double* x = chunk.getWritePointer (c);
                const double dry = delayedDry.getSample (c, i);
                x[i] = ((1.0 - a * bypassWet) * dry + a * bypassWet * x[i]) * b;
            }
        }
    }

    if (settleWasActive)
    {
        // Moves on by the whole chunk after the loop, which adds i itself; the window closes once
        // latency and ramp have both passed.
        settleElapsed += n;
        if (settleElapsed >= settleLatency + settleRamp)
            settleActive = false;
    }

    if (grSink != nullptr)
        grSink->publishGainReduction (n);
}

// Feeds the clipper's figures and the finished chunk to the meter first, then copies one snapshot
// to the atomics field by field. The relaxed stores set no order among the fields.
void Engine::collectReadouts (const juce::AudioBuffer<double>& chunk, int numSamples) noexcept
{
    readoutMeter.measureClipping (clipper.stats());
    readoutMeter.measureOutput (chunk, numSamples);

    const auto r = readoutMeter.getReadouts();
    auto& out = published.readouts;
    out.inputPeak.store (r.inputPeakHoldDb, relaxed);
    out.clipDepth.store (r.clipDepthHoldDb, relaxed);
    out.dialPeak.store (r.smoothedInputPeakDb, relaxed);
    out.dialClipDepth.store (r.smoothedClipDepthDb, relaxed);
    out.clipPercent.store (r.clipPercent, relaxed);
    out.truePeak.store (r.truePeakHoldDb, relaxed);
    out.truePeakMax.store (r.truePeakMaxDb, relaxed);
    out.integrated.store (r.integrated, relaxed);
    out.range.store (r.range, relaxed);
    out.lfePeak.store (r.lfePeakDb, relaxed);
    out.clipBalanceFront.store (r.clipBalanceFront, relaxed);
    out.clipBalanceSurround.store (r.clipBalanceSurround, relaxed);
    out.clipBalanceHeight.store (r.clipBalanceHeight, relaxed);
    out.valid.store (readoutMeter.hasValues(), relaxed);
}

/*
 * Takes one chunk from the 8x buffer to the finished output and publishes the readouts of engine
 * K48. The 8x audio is copied to a metering stream, given K47 Trim and match, clipped and brought
 * down to base rate, then limited and trimmed, while the LFE channels get gains of their own. The
 * K47 and K48 stages fade by a start and an end weight, m0 to m1 and p0 to p1, so switching is
 * spread over the samples. Meters run before the match gain derived from them is applied.
 * collectReadouts stores its results in atomics, which getReadouts reads back.
 */
#include "processor/PluginProcessor.h"

#include "dsp/util/LevelMath.h"

#include <cmath>

namespace
{
constexpr double unityTolerance = 1.0e-6;
// -0.01 dBFS: nothing above it leaves engine K48.
constexpr double outputSafetyLimit = 0.9988493699365052;
constexpr double unityCap = 0.999999;

// Caps a gain at unity and also lifts values within a millionth of 1 to exactly 1, so that the
// caller's test for a gain below 1.0 can skip a neutral one.
double minToUnity (double g) noexcept
{
    return g > unityCap ? 1.0 : g;
}

// Expands a base-rate per-sample gain to 8x by linear steps from the previous sample's gain.
void expandTo8x (const std::array<double, k4748dsp::ParamSmootherBank::maxPiece>& values, double previous, int n, double* out) noexcept
{
    for (int j = 0; j < n; ++j)
    {
        const double v = values[(size_t) j];
        // The last step lands on v: from 1.0 to 0.2 the eight outputs are 0.9, 0.8 and so on down
        // to 0.2. out must hold n times factor values.
        for (int k = 1; k <= k4748dsp::Oversampler::factor; ++k)
            out[j * k4748dsp::Oversampler::factor + k - 1] = previous + (v - previous) * k / k4748dsp::Oversampler::factor;
        previous = v;
    }
}
} // namespace

// m0 and m1 are the K47 weight at the start and end of the chunk. hold is the number of leading
// samples in which the bypass fade stands still; a non-zero hold also keeps the meters off for the
// whole chunk. n must be above zero, since the fade steps divide by it.
void PluginProcessor::runK48AndOutput (juce::AudioBuffer<double>& chunk,
                                       int n,
                                       float m0,
                                       float m1,
                                       float bypassTarget,
                                       bool outputTransition,
                                       int hold)
{
    auto& up = oversampler.getOversampledBuffer();
    const int N = k4748dsp::Oversampler::factor * n;
    const int upChannels = up.getNumChannels();
    const int inputChannels = juce::jmin (getTotalNumInputChannels(), chunk.getNumChannels());
    // The slot arrays hold maxPiece values, so a longer chunk has to use the ramps instead.
    const bool smoothing = smootherBank.isPrepared() && n <= k4748dsp::ParamSmootherBank::maxPiece;

    // J. K47 output metering and the metering stream.
    const int flavour = juce::jlimit (0, 2, (int) std::lround (mirrors.flavor.load (std::memory_order_relaxed)));
    // A new flavour is adopted only with K48 fully out. Until then the mismatch holds k48Target
    // false, so K48 fades out, the flavour changes in a later chunk, and K48 fades back in.
    if (k48Switch.getValue() <= 0.0f)
        currentFlavor = flavour;
    const bool k48Target = mirrors.k48In.load (std::memory_order_relaxed) > 0.5f && currentFlavor == flavour;
    // Read before advance, which moves the switch and returns the weight at the end of the chunk.
    const float p0 = k48Switch.getValue();
    const float p1 = k48Switch.advance (k48Target, n, [this] { engageK48(); });

    // Also true with K48 fully out, at weights 0 and 0. The clipper still runs then, so the
    // crossfades need their dry copies in that state too.
    const bool k48Ramping = p0 < 1.0f || p1 < 1.0f;
    const bool k47Engaged = m0 > 0.0f || m1 > 0.0f;
    const bool k48Engaged = p0 > 0.0f || p1 > 0.0f;
    const bool k47Meter = k47Engaged && hold == 0;
    const bool k48Meter = k48Engaged && hold == 0;

    // Measured before Trim reaches the 8x buffer; the trim value is passed on separately through
    // setTrim.
    if (k47Meter)
        meterBank.measureTrimmedOversampledPeak (up, N);

    const float trimDb = slotValue (k4748dsp::ParamSmootherBank::k47Trim);
    const double trim = k4748dsp::levelmath::dbToGain (trimDb);
    meterBank.setTrim (trimDb);

    // Refers to the memory of meteringOutput without copying it, so the gains below change that
    // buffer in place.
    juce::AudioBuffer<double> meterView (meteringOutput.getArrayOfWritePointers(), meteringOutput.getNumChannels(), 0, n);
    if (k47Engaged || k48Engaged)
    {
        // A separate copy is brought down, because the 8x buffer is still needed at its full rate
        // for Trim, match and the clipper.
        auto& meterUp = meteringStream.getOversampledBuffer();
        const int channels = juce::jmin (upChannels, meterUp.getNumChannels(), meteringOutput.getNumChannels());
        for (int c = 0; c < channels; ++c)
            std::copy_n (up.getReadPointer (c), N, meterUp.getWritePointer (c));
        meteringStream.processDown (meterView, n);

        if (k47Meter)
            meterBank.measureOutputPeak (meterView, n);

        // Trim goes on at full strength here even during a K47 fade; the step that prepares the
        // level for K48 divides it out again.
        if (k47Engaged && std::abs (trim - 1.0) > unityTolerance)
            for (int c = 0; c < meterView.getNumChannels(); ++c)
                if (c != lfeChannel)
                    juce::FloatVectorOperations::multiply (meterView.getWritePointer (c), trim, n);
    }

    if (k47Meter)
    {
        meterBank.measurePeakAfterTrim (meterView, n);
        // The output stands for the timeline position less the link delay.
        const juce::int64 position = timelineValid ? timelinePosition - appliedLinkDelay : -1;
        // Mode 1 measures a fold of the channels made with speakerRoles; other modes measure the
        // channels as they are. A position of -1 means there is no valid timeline.
        if (meterBank.getActiveChannelMode() == 1)
        {
            juce::AudioBuffer<double> fold (meterFoldOut.getArrayOfWritePointers(), meterFoldOut.getNumChannels(), 0, n);
            k4748dsp::foldToMeterChannels (meterView, fold, speakerRoles, n);
            meterBank.measureOutput (fold, n, position);
            meterBank.measureTruePeak (fold, n);
        }
        else
        {
            meterBank.measureOutput (meterView, n, position);
        }
        meterBank.measureCorrelation (meterView, n);
    }

    const bool matchOn = mirrors.match.load (std::memory_order_relaxed) > 0.5f;
    // Match can cut but not boost: a reading of +3 dB becomes 0 dB and a gain of 1. The meters
    // above saw the signal before match, so the gain does not feed back into its own measurement.
    const double match = matchOn ? k4748dsp::levelmath::dbToGain (juce::jmin (0.0f, meterBank.getMatchGainDb())) : 1.0;
    // e * m + 1 is the K47 gain at weight m: 1 at weight 0 and trim * match at weight 1.
    const double e = trim * match - 1.0;

    // The metering stream at the level that enters engine K48.
    if (k48Engaged && k47Engaged)
    {
        if (m0 >= 1.0f && m1 >= 1.0f)
        {
            if (std::abs (match - 1.0) > unityTolerance)
                for (int c = 0; c < meterView.getNumChannels(); ++c)
                    if (c != lfeChannel)
                        juce::FloatVectorOperations::multiply (meterView.getWritePointer (c), match, n);
        }
        else
        {
            // meterView already carries trim, so the faded gain is divided by it. With trim 0.5,
            // match 1 and m0 at 0, e is -0.5 and start is 1 / 0.5 = 2, which undoes the trim.
            const double start = (e * m0 + 1.0) / trim;
            const double end = (e * m1 + 1.0) / trim;
            for (int c = 0; c < meterView.getNumChannels(); ++c)
            {
                if (c == lfeChannel)
                    continue;
                double* x = meterView.getWritePointer (c);
                for (int i = 0; i < n; ++i)
                    x[i] *= start + (end - start) * (double) i / (double) n;
            }
        }
    }

    if (k48Meter)
        readoutMeter.measureInput (meterView, n);

    // K. K47 Trim and match at 8x.
    const double* trimGains = nullptr;
    if (smoothing && smootherBank.getSlot (k4748dsp::ParamSmootherBank::k47Trim).moving)
    {
        const auto& slot = smootherBank.getSlot (k4748dsp::ParamSmootherBank::k47Trim);
        expandTo8x (slot.values, slot.previousOutput, n, trimScratch8x.data());
        trimGains = trimScratch8x.data();
        // Parks the unused ramp at the slot's latest value, so that it can take over without a
        // jump once the slot stops moving.
        k47TrimRamp8x.setCurrentAndTarget (k4748dsp::levelmath::dbToGain (smootherBank.currentValue (k4748dsp::ParamSmootherBank::k47Trim)));
    }
    else
    {
        k47TrimRamp8x.setTarget (trim);
    }
    k47MatchRamp8x.setTarget (match);

    if (trimGains != nullptr || k47TrimRamp8x.isRamping() || k47MatchRamp8x.isRamping())
    {
        double m = m0;
        const double dm = (double) (m1 - m0) / N;
        // Trim or match moves within the chunk, so the gain is worked out for each 8x sample. The
        // ramps are read once per sample, outside the channel loop; reading them per channel would
        // run them too fast.
        for (int i = 0; i < N; ++i, m += dm)
        {
            const double t = trimGains != nullptr ? trimGains[i] : k47TrimRamp8x.next();
            const double u = k47MatchRamp8x.next();
            const double g = (t * u - 1.0) * m + 1.0;
            for (int c = 0; c < upChannels; ++c)
                up.getWritePointer (c)[i] *= g;
        }
    }
    else if (std::abs (e) > unityTolerance)
    {
        // Trim and match stand still here, so only the K47 weight can move and a straight line is
        // enough: with trim * match at 0.5 and weights 0 to 1, the gain runs from 1 towards 0.5.
        const double g0 = e * m0 + 1.0;
        const double g1 = e * m1 + 1.0;
        for (int c = 0; c < upChannels; ++c)
        {
            double* y = up.getWritePointer (c);
            for (int i = 0; i < N; ++i)
                y[i] *= g0 + (g1 - g0) * (double) i / (double) N;
        }
    }

    // L. Engine K48 at 8x.
    if (k48Ramping)
    {
        // Has to be copied before the clipper, which works on the 8x buffer in place.
        auto& dry = k48Crossfade8x.getDryBuffer();
        for (int c = 0; c < juce::jmin (upChannels, dry.getNumChannels()); ++c)
            std::copy_n (up.getReadPointer (c), N, dry.getWritePointer (c));
    }

    const double* driveGains = nullptr;
    const bool driveMoves = smoothing && smootherBank.getSlot (k4748dsp::ParamSmootherBank::drive).moving;
    if (driveMoves)
    {
        const auto& slot = smootherBank.getSlot (k4748dsp::ParamSmootherBank::drive);
        expandTo8x (slot.values, slot.previousOutput, n, driveScratch8x.data());
        driveGains = driveScratch8x.data();
        clipper.setDriveAndFlavor (smootherBank.currentValue (k4748dsp::ParamSmootherBank::drive), currentFlavor);
        // Called only in this branch, where driveGains already carry the movement sample by
        // sample.
        clipper.snapDrive();
    }
    else
    {
        clipper.setDriveAndFlavor (slotValue (k4748dsp::ParamSmootherBank::drive), currentFlavor);
    }

    clipper.process (up, N, driveGains);
    if (k48Ramping)
        k48Crossfade8x.mix (up, N, upChannels, p0, p1);

    oversampler.processDown (chunk, n);

    // M. LFE channels and the base-rate output.
    const bool lfeProcessed = ! roleMap.lfeChannels.empty() && k47Engaged;
    if (lfeProcessed)
    {
        // Saved now because wetDelay.read later works on the same channels of the chunk; the K47
        // fade further down blends the two signals.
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

    if (k48Ramping)
    {
        // Taken before the output limit and K48 Trim, so that these base-rate steps fade with the
        // same weights as the clipper.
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
    const double trimStepBefore = k48TrimRamp.getStep();
    const double trimTargetBefore = k48TrimRamp.getTarget();
    const bool k48TrimMoves = smoothing && smootherBank.getSlot (k4748dsp::ParamSmootherBank::k48Trim).moving;
    if (k48TrimMoves)
    {
        const auto& slot = smootherBank.getSlot (k4748dsp::ParamSmootherBank::k48Trim);
        for (int c = 0; c < inputChannels; ++c)
        {
            double* x = chunk.getWritePointer (c);
            for (int i = 0; i < n; ++i)
                x[i] *= slot.values[(size_t) i];
        }
        // The sign is turned because a positive K48 Trim lowers the level: 6 dB gives a gain of
        // about 0.501. The slot's own values are applied above as gains, with no conversion.
        k48TrimRamp.setCurrentAndTarget (k4748dsp::levelmath::dbToGain (-smootherBank.currentValue (k4748dsp::ParamSmootherBank::k48Trim)));
    }
    else
    {
        k48TrimRamp.process (chunk, channelIndexList, n, k4748dsp::levelmath::dbToGain (-slotValue (k4748dsp::ParamSmootherBank::k48Trim)));
    }

    if (k48Ramping)
        k48CrossfadeBase.mix (chunk, n, chunk.getNumChannels(), p0, p1);

    wetDelay.read (chunk, roleMap.lfeChannels, n);

    if (lfeProcessed)
    {
        // Blends from what the chunk holds after wetDelay.read, at weight 0, to the saved copy, at
        // weight 1. The output limit is applied here because the earlier limiting loop skips
        // lfeChannel.
        const double dm = (double) (m1 - m0) / n;
        for (size_t k = 0; k < roleMap.lfeChannels.size() && (int) k < lfeCopy.getNumChannels(); ++k)
        {
            const int c = roleMap.lfeChannels[k];
            if (c >= inputChannels)
                continue;
            double* x = chunk.getWritePointer (c);
            const double* copy = lfeCopy.getReadPointer ((int) k);
            double m = m0;
            for (int i = 0; i < n; ++i, m += dm)
                x[i] = juce::jlimit (-outputSafetyLimit, outputSafetyLimit, x[i] + (copy[i] - x[i]) * m);
        }
    }

    // The LFE channels take Trim times Drive, never above unity, as far as K48 is in.
    if (! roleMap.lfeChannels.empty())
    {
        const double trimTarget = k48TrimRamp.getTarget();
        // Rebuilds the step of the trim ramp. An unchanged target keeps the old step; a new one is
        // reached in 20 ms, so at 48000 Hz a move from 1.0 to 0.5 takes 960 steps of about
        // 0.00052.
        const double replayStep = trimTarget == trimTargetBefore ? trimStepBefore : std::abs (trimTarget - trimStart) * (1.0 / (currentSampleRate * 0.02));

        const double driveGain = clipper.currentDriveGain();
        const bool driveSmoothed = smoothing && smootherBank.getSlot (k4748dsp::ParamSmootherBank::drive).moving;
        if (driveSmoothed)
            driveRamp.setCurrentAndTarget ((float) driveGain);
        else
            driveRamp.setTarget ((float) driveGain);

        const bool steady = ! k48TrimMoves && ! driveSmoothed && trimStart == trimTarget && ! driveRamp.isRamping();
        // Trim 0.5 with drive 1.5 gives 0.75; with drive 2.5 the product of 1.25 is capped to 1.
        const double fixed = minToUnity (trimStart * driveRamp.getCurrent());

        // When steady, the loop is skipped if the gain is unity or K48 is out, as it would
        // multiply by 1. While something moves it runs even with K48 out, so that driveRamp keeps
        // advancing.
        if (! steady || (fixed < 1.0 && k48Engaged))
        {
            const auto& trimSlot = smootherBank.getSlot (k4748dsp::ParamSmootherBank::k48Trim);
            const auto& driveSlot = smootherBank.getSlot (k4748dsp::ParamSmootherBank::drive);
            double t = trimStart;
            double mix = p0;
            const double dmix = (double) (p1 - p0) / n;
            for (int i = 0; i < n; ++i, mix += dmix)
            {
                double gk = fixed;
                if (! steady)
                {
                    if (k48TrimMoves)
                        t = trimSlot.values[(size_t) i];
                    else if (t < trimTarget)
                        t = juce::jmin (trimTarget, t + replayStep);
                    else if (t > trimTarget)
                        t = juce::jmax (trimTarget, t - replayStep);
                    const double d = driveSmoothed ? driveSlot.values[(size_t) i] : driveRamp.next();
                    gk = minToUnity (t * d);
                }
                // A weight below 1 draws the gain towards unity: gk 0.5 at weight 0.5 gives 0.75.
                const double g = mix >= 1.0 ? gk : (gk - 1.0) * mix + 1.0;
                for (int c : roleMap.lfeChannels)
                    if (c < inputChannels)
                        chunk.getWritePointer (c)[i] *= g;
            }
        }
    }

    if (k48Meter)
    {
        if (! readoutsActiveBefore)
            readoutMeter.resetTruePeak();
        // Runs before K48 match is applied, so the match gain is not measured along with the
        // signal it is derived from.
        collectReadouts (chunk, n);
        readoutsWereActive = true;
    }

    // K48 match, as far as engine K48 is in.
    const double matchGain = mirrors.quorMatch.load (std::memory_order_relaxed) > 0.5f
                                 ? k4748dsp::levelmath::dbToGain (juce::jmin (0.0f, readoutMeter.getMatchGainDb()))
                                 : 1.0;
    if (p0 >= 1.0f && p1 >= 1.0f)
    {
        k48MatchRamp.process (chunk, channelIndexList, n, matchGain);
    }
    else
    {
        // With K48 fully out only the target is stored and the ramp stands still. During a fade
        // the ramp advances once per sample and its effect is scaled by the K48 weight.
        k48MatchRamp.setTarget (matchGain);
        if (k48Engaged)
        {
            double mix = p0;
            const double dmix = (double) (p1 - p0) / n;
            for (int i = 0; i < n; ++i, mix += dmix)
            {
                const double g = (k48MatchRamp.next() - 1.0) * mix + 1.0;
                for (int c = 0; c < inputChannels; ++c)
                    chunk.getWritePointer (c)[i] *= g;
            }
        }
    }

    // N. Bypass transition and the output settle window.
    refreshLinkSlotState(); // Key Link
    const bool settleWasActive = settleActive;
    // With neither condition set the chunk goes out as processed, so a caller that needs any dry
    // signal in it must pass outputTransition.
    if (outputTransition || settleActive)
    {
        const int channels = juce::jmin (inputChannels, delayedDry.getNumChannels());
        for (int i = 0; i < n; ++i)
        {
            // bypassWet is 1 for processed and 0 for dry. It moves by at most bypassStep per
            // sample and stops exactly on the target.
            if (i >= hold)
            {
                if (bypassWet < bypassTarget)
                    bypassWet = juce::jmin ((double) bypassTarget, bypassWet + bypassStep);
                else if (bypassWet > bypassTarget)
                    bypassWet = juce::jmax ((double) bypassTarget, bypassWet - bypassStep);
            }

            double f = 1.0;
            // Stays 0 until settleLatency samples have passed, then rises to 1 over settleRamp,
            // which must be above zero. With a latency of 100 and a ramp of 200, sample 200 gives
            // (200 - 100) / 200 = 0.5.
            if (settleActive)
                f = juce::jlimit (0.0, 1.0, (double) (settleElapsed + i - settleLatency) / (double) settleRamp);
            // The settle fade acts in one of two ways: a brings the processed signal in over the
            // delayed dry one, or b raises the whole output from silence. The factor not in use
            // stays at 1.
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
        // Advanced once per chunk and only after the loop, which adds the sample index i itself.
        settleElapsed += n;
        if (settleElapsed >= settleLatency + settleRamp)
            settleActive = false;
    }

    publishGainReductionParameter (n);
}

// Must follow clipper.process for the same chunk, since it reads the clipper's statistics. Both
// measurements come before getReadouts, so that the stored figures take in this chunk.
void PluginProcessor::collectReadouts (const juce::AudioBuffer<double>& chunk, int numSamples) noexcept
{
    readoutMeter.measureClipping (clipper.stats());
    readoutMeter.measureOutput (chunk, numSamples);

    const auto r = readoutMeter.getReadouts();
    const auto relaxed = std::memory_order_relaxed;
    published.inputPeak.store (r.inputPeakHoldDb, relaxed);
    published.clipDepth.store (r.clipDepthHoldDb, relaxed);
    published.dialPeak.store (r.smoothedInputPeakDb, relaxed);
    published.dialClipDepth.store (r.smoothedClipDepthDb, relaxed);
    published.clipPercent.store (r.clipPercent, relaxed);
    published.truePeak.store (r.truePeakHoldDb, relaxed);
    published.truePeakMax.store (r.truePeakMaxDb, relaxed);
    published.integrated.store (r.integrated, relaxed);
    published.range.store (r.range, relaxed);
    published.lfePeak.store (r.lfePeakDb, relaxed);
    published.clipBalanceFront.store (r.clipBalanceFront, relaxed);
    published.clipBalanceSurround.store (r.clipBalanceSurround, relaxed);
    published.clipBalanceHeight.store (r.clipBalanceHeight, relaxed);
    published.valid.store (readoutMeter.hasValues(), relaxed);
}

// Takes no lock and can run beside collectReadouts. Relaxed loads set no order between the fields,
// so they may come from neighbouring chunks, and valid does not guarantee that the others belong
// together.
PluginProcessor::Readouts PluginProcessor::getReadouts() const noexcept
{
    const auto relaxed = std::memory_order_relaxed;
    Readouts r;
    r.inputPeak = published.inputPeak.load (relaxed);
    r.clipDepth = published.clipDepth.load (relaxed);
    r.dialPeak = published.dialPeak.load (relaxed);
    r.dialClipDepth = published.dialClipDepth.load (relaxed);
    r.clipPercent = published.clipPercent.load (relaxed);
    r.truePeak = published.truePeak.load (relaxed);
    r.truePeakMax = published.truePeakMax.load (relaxed);
    r.integrated = published.integrated.load (relaxed);
    r.range = published.range.load (relaxed);
    r.lfePeak = published.lfePeak.load (relaxed);
    r.clipBalanceFront = published.clipBalanceFront.load (relaxed);
    r.clipBalanceSurround = published.clipBalanceSurround.load (relaxed);
    r.clipBalanceHeight = published.clipBalanceHeight.load (relaxed);
    r.valid = published.valid.load (relaxed);
    return r;
}

#include "engine/Engine.h"

#include "dsp/util/IntegerMath.h"
#include "processor/ProcessorConstants.h"

#include "dsp/stabiliser/ReductionRuns.h"
#include "dsp/util/FastMath.h"
#include "dsp/util/LevelMath.h"

#include <cmath>

namespace
{
constexpr auto relaxed = std::memory_order_relaxed;
constexpr float limiterActiveDb = 1.5f;
constexpr int foresightBlock = 512;
// The fast level at or above which the programme counts as playing.
constexpr float programmePresentDb = -60.0f;
constexpr float maxTransient = 2.0f;
constexpr double grFadeSeconds = 0.2;
constexpr float grApplyThreshold = 0.001f;
} // namespace

// G. Peak limiter at 8x.
void Engine::runPeakLimiter (ChunkContext& cx) noexcept
{
    auto& up = oversampler.getOversampledBuffer();
    const int N = k4748dsp::Oversampler::factor * cx.n;
    const int upChannels = up.getNumChannels();
    cx.ceiling = slotValue (k4748dsp::ParamSmootherBank::ceiling, cx.params);

    if ((int) detectorPeakBuffer.size() < N)
        detectorPeakBuffer.resize ((size_t) N); // only when a chunk exceeds the prepared size
    std::fill_n (detectorPeakBuffer.begin(), N, 0.0);
    for (int c : roleMap.nonLfeChannels)
    {
        if (c >= upChannels)
            continue;
        const double* y = up.getReadPointer (c);
        for (int i = 0; i < N; ++i)
            detectorPeakBuffer[(size_t) i] = juce::jmax (detectorPeakBuffer[(size_t) i], std::abs (y[i]));
    }

    peakDetector.setParameters (slotValue (k4748dsp::ParamSmootherBank::grip, cx.params) / 100.0f, cx.ceiling);
    cx.grOut = (int) grOutBuffer.size() >= N ? grOutBuffer.data() : nullptr;
    // The detector reads the same channels: it takes these peaks rather than finding them again,
    // and runs the slope detector's follower over them alongside its own smoothing.
    const bool samePeaks = roleMap.nonLfeChannels.size() <= (size_t) k4748dsp::PeakDetector::maxDetectorChannels;
    slopeFollowed = samePeaks && (int) slopeWeighted.size() >= N && (int) slopeLong.size() >= N;
    const k4748dsp::PeakDetector::Companion slopeFollower{&slopeDetector.levelFollower(), slopeLong.data(), slopeWeighted.data()};
    peakDetector.process (
        up, N, cx.grOut, samePeaks ? detectorPeakBuffer.data() : nullptr, slopeFollowed ? &slopeFollower : nullptr);

    // Key Link: the limited signal waits out the link delay, so the group's decision arrives first.
    if (cx.linkDelay > 0)
        link.delayLimited (up, upChannels, N);
}

// H. What the samples of one stabiliser loop share.
struct Engine::ReductionRun
{
    int N;
    float fadeStep;
    bool pooled, delayed;
    // Pooled, delayed or fading: the loop leaves the own reductions in applied, finished after it.
    bool deferred;
    float groupStart, groupEnd, groupSpan;
    KeyLinkClient::GroupCursor group;
    double* reductionDb;
    float* applied;
    float e; // the last applied reduction
    bool anyReduction;
};

// H. Stabiliser.
void Engine::runStabiliser (ChunkContext& cx) noexcept
{
    const int n = cx.n;
    const int N = k4748dsp::Oversampler::factor * n;
    cx.composure = juce::jlimit (0.0f, 1.0f, slotValue (k4748dsp::ParamSmootherBank::composure, cx.params) / 100.0f);
    cx.foresight = juce::jlimit (0.0f, 1.0f, slotValue (k4748dsp::ParamSmootherBank::foresight, cx.params) / 100.0f);
    const float energy = juce::jlimit (0.0f, 1.0f, slotValue (k4748dsp::ParamSmootherBank::energy, cx.params) / 100.0f);
    sustainFollower.setComposure (cx.composure);
    driftGenerator.setEnergy (energy);
    cx.limiterPeak = peakDetector.peakGainReduction();

    // Key Link: the meter bank's finished output blocks and the chunk's trimmed peak, then the pooling.
    link.takeMeterFeed (meterBank);
    const KeyLinkClient::ChunkFacts facts{timelinePosition, timelineValid, metersActive, cx.transport.offline, n};
    cx.link = link.pool (facts);
    if (cx.link.restartGrFade)
    {
        grFadeFrom = lastAppliedGr;
        grFadeProgress = 0.0f;
    }
    if (cx.link.resetMeters)
        meterBank.reset();

    if (! timelineValid || timelinePosition != blockAccumulatorExpected)
        slopeDetector.clearBlockMean();
    blockAccumulatorExpected = timelineValid ? timelinePosition + n : std::numeric_limits<juce::int64>::min();

    if ((int) stabiliserDb.size() < N)
    {
        // Only when a chunk exceeds the prepared size.
        stabiliserDb.resize ((size_t) N);
        appliedGr.resize ((size_t) N);
        stabiliserGain.resize ((size_t) N);
        slopeWeighted.resize ((size_t) N);
        slopeLong.resize ((size_t) N);
    }
    if (slopeFollowed)
        slopeDetector.finishBlock (N, slopeWeighted.data(), slopeLong.data());
    else
        slopeDetector.pushBlock (detectorPeakBuffer.data(), N, slopeWeighted.data(), slopeLong.data());

    int followerFrom = 0;
    const float e = stabiliserLoop (cx, followerFrom);

    loudnessFollower.process (cx.chunk, followerFrom, n - followerFrom);
    lastAppliedGr = e;
    const KeyLinkClient::BlockFacts block{loudnessFollower.loudnessLufs(),
                                          cx.limiterPeak,
                                          cx.composure,
                                          energy,
                                          cx.ceiling,
                                          loudnessFollower.fastLevelDb() >= programmePresentDb,
                                          foresightRing.data()};
    link.publishBlocks (facts, block, cx.link);
    publishReductions (cx, e);
}

// H. One pass over the chunk at 8x: the follower steps, the applied reduction per sample; returns the last.
float Engine::stabiliserLoop (ChunkContext& cx, int& followerFrom) noexcept
{
    const int N = k4748dsp::Oversampler::factor * cx.n;
    const double stepSeconds = (double) stepLength8x / (k4748dsp::Oversampler::factor * currentSampleRate);
    const float foresight = cx.foresight, limiterPeak = cx.limiterPeak;
    const float* grOut = cx.grOut;
    ReductionRun run{N,
                     (float) (1.0 / (currentSampleRate * grFadeSeconds * k4748dsp::Oversampler::factor)),
                     cx.link.pooled,
                     cx.linkDelay > 0,
                     cx.link.pooled || cx.linkDelay > 0 || grFadeProgress < 1.0f,
                     cx.link.groupStart,
                     cx.link.groupEnd,
                     N < 2 ? 1.0f : (float) (N - 1),
                     {},
                     stabiliserDb.data(),
                     appliedGr.data(),
                     stepGr,
                     false};

    juce::int64 blockIndex = timelineValid ? k4748dsp::floorDiv (timelinePosition + foresightBlock - 1, foresightBlock) : 0;
    juce::int64 nextBoundary =
        timelineValid ? (blockIndex * foresightBlock - timelinePosition) * k4748dsp::Oversampler::factor : N;

    // Key Link: where the group gain is read, one 1 ms step at a time.
    if (run.delayed && run.pooled)
        run.group = link.beginGroupRead (timelinePosition, cx.link, N, stepLength8x);

    // Runs of samples between the events: a foresight block boundary opens a run, a follower
    // step closes one at the sample it falls on, after that sample's slope and peak are in.
    for (int i = 0; i < N;)
    {
        if (i == nextBoundary)
        {
            foresightRing[(size_t) k4748dsp::floorMod (blockIndex, 256)] =
                juce::jmin (slopeDetector.takeBlockMean (foresight), maxTransient);
            ++blockIndex;
            nextBoundary += foresightBlock * k4748dsp::Oversampler::factor;
        }

        const int stepAt = i + juce::jmax (0, stepLength8x - stepCounter);
        int end = juce::jmin (N, stepAt + 1);
        if (nextBoundary > i && nextBoundary < end)
            end = (int) nextBoundary;

        slopeDetector.accumulateRun (slopeWeighted.data() + i, end - i);
        stepDetectorMax = grOut != nullptr ? k4748dsp::reductionruns::largestOf (grOut + i, end - i, stepDetectorMax)
                                           : juce::jmax (stepDetectorMax, limiterPeak);

        if (stepAt < end)
        {
            appliedReductionRun (run, i, stepAt);
            stepFollower (cx, stepAt, followerFrom, stepSeconds);
            appliedReductionRun (run, stepAt, end);
        }
        else
        {
            appliedReductionRun (run, i, end);
        }
        i = end;
    }

    if (run.deferred)
        finishAppliedReductions (run);
    if (run.anyReduction)
        applyStabiliserGain (N);
    return run.e;
}

// H. The samples [from, to) between two follower steps: their own reduction, applied straight
// away unless the chunk is pooled, delayed or fading.
void Engine::appliedReductionRun (ReductionRun& run, int from, int to) noexcept
{
    const float previous = previousStepGr, rise = stepGr - previousStepGr, length = (float) stepLength8x;
    if (run.deferred)
    {
        k4748dsp::reductionruns::rampRun (run.applied + from, to - from, previous, rise, stepCounter, length);
    }
    else
    {
        const int counter = stepCounter - from;
        run.anyReduction =
            k4748dsp::reductionruns::ownReductionRun (run.reductionDb, from, to, counter, previous, rise, length, grApplyThreshold)
            || run.anyReduction;
        if (to > from)
            run.e = previous + ((float) (counter + to - 1) / length) * rise;
    }
    stepCounter += to - from;
}

// H. A pooled, delayed or fading chunk: the group's reduction or the own one out of the link
// delay, then the fade, from the own reductions the loop left.
void Engine::finishAppliedReductions (ReductionRun& run) noexcept
{
    float* e = run.applied;
    const int N = run.N;
    if (run.delayed && run.pooled)
    {
        // The own reductions still feed the delay; the group gain is read one follower step at a time.
        link.feedOwnGainReductions (e, N);
        auto& group = run.group;
        for (int i = 0; i < N;)
        {
            const int len = (int) juce::jlimit<juce::int64> (1, N - i, stepLength8x - group.offset);
            k4748dsp::reductionruns::rampRun (e + i, len, group.a, group.b - group.a, (int) group.offset, (float) stepLength8x);
            i += len;
            group.offset += len;
            if (group.offset >= stepLength8x)
            {
                group.a = group.b;
                group.b = link.groupGainAt (++group.step);
                group.offset = 0;
            }
        }
    }
    else if (run.delayed)
    {
        link.delayOwnGainReductions (e, N);
    }
    else if (run.pooled && N == 1)
    {
        e[0] = run.groupStart + (run.groupEnd - run.groupStart) * 1.0f;
    }
    else if (run.pooled)
    {
        k4748dsp::reductionruns::rampRun (e, N, run.groupStart, run.groupEnd - run.groupStart, 0, run.groupSpan);
    }

    for (int i = 0; i < N && grFadeProgress < 1.0f; ++i)
    {
        grFadeProgress = juce::jmin (1.0f, grFadeProgress + run.fadeStep);
        e[i] = grFadeFrom + (e[i] - grFadeFrom) * grFadeProgress;
    }

    // Applied after the loop, converted in one pass.
    run.anyReduction = k4748dsp::reductionruns::reductionsToDb (e, run.reductionDb, N, grApplyThreshold) || run.anyReduction;
    if (N > 0)
        run.e = e[N - 1];
}

// H. One 1 ms step of the own follower: the loudness so far, the transient and the drift set its target.
void Engine::stepFollower (ChunkContext& cx, int i, int& followerFrom, double stepSeconds) noexcept
{
    const float foresight = cx.foresight;
    stepCounter = 0;
    const int s = i / k4748dsp::Oversampler::factor + 1;
    loudnessFollower.process (cx.chunk, followerFrom, s - followerFrom);
    followerFrom = s;
    loudnessFollower.adaptTau ((float) slopeLong[(size_t) i], foresight);
    const float loud = loudnessFollower.loudnessLufs();
    const float fast = loudnessFollower.fastLevelDb();
    const float fastGr = stepDetectorMax;
    stepDetectorMax = 0.0f;
    const float transient = juce::jmin (slopeDetector.takeStepMean (foresight), maxTransient);

    float target = 0.0f;
    if (fast >= programmePresentDb)
    {
        const float drift = driftGenerator.next (0.0f, stepSeconds);
        target = juce::jmax (0.0f, juce::jmax (0.0f, loud + procconst::stabiliserHeadroomDb - cx.ceiling) + drift + transient);
    }
    previousStepGr = stepGr;
    stepGr = sustainFollower.step (fastGr, target);
}

// H. The per-sample reductions become gains in one pass, on every channel but the LFE.
void Engine::applyStabiliserGain (int N) noexcept
{
    auto& up = oversampler.getOversampledBuffer();
    const double* db = stabiliserDb.data();
    double* gain = stabiliserGain.data();
    k4748dsp::fastmath::dbToGainArray (db, gain, N);
    // A select, which vectorises, where a branch per sample would not.
    for (int i = 0; i < N; ++i)
        gain[i] = db[i] <= k4748dsp::levelmath::muteDb ? 0.0 : gain[i];
    for (int c : roleMap.nonLfeChannels)
        if (c < up.getNumChannels())
            juce::FloatVectorOperations::multiply (up.getWritePointer (c), stabiliserGain.data(), N);
}

// H. The reductions the editor, the host and the limiter light see.
void Engine::publishReductions (ChunkContext& cx, float e) noexcept
{
    const int n = cx.n;
    const float limiterPeak = cx.limiterPeak;
    if (! cx.link.pooled && cx.linkDelay <= 0)
        e = stepGr;
    stabiliserGr = e;
    published.stabiliserGrShown.store (e, relaxed);
    published.grNow.store (-e, relaxed);

    // Key Link: the displayed limiter peak belongs to the audio that leaves the delay now.
    const float f = cx.linkDelay > 0 ? link.delayDetectorPeaks (cx.grOut, limiterPeak, n) : limiterPeak;
    if (cx.linkDelay > 0)
        link.advanceLinkRings (k4748dsp::Oversampler::factor * n);
    float previousPeak = published.grPeak.load (relaxed);
    while (f > previousPeak && ! published.grPeak.compare_exchange_weak (previousPeak, f))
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

    if (limiterPeak > limiterActiveDb)
        limiterHoldCount = limiterHoldLength;
    else
        limiterHoldCount = juce::jmax (0, limiterHoldCount - n);
    limiterActiveFlag = limiterHoldCount > 0;
    published.limiterActive.store (limiterActiveFlag, relaxed);
    peakDetector.clearPeakGainReduction();
}

// I. Ceiling and K47 In.
void Engine::runCeilingAndEngineIn (ChunkContext& cx) noexcept
{
    auto& up = oversampler.getOversampledBuffer();
    const int N = k4748dsp::Oversampler::factor * cx.n;
    ceilingLimiter.setThresholdDb (cx.ceiling);
    ceilingLimiter.process (up, N);
    if (cx.ramping)
        k47Crossfade.mix (up, N, up.getNumChannels(), cx.m0, cx.m1);
}

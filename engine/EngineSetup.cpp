/*
 * Sizes the engine for a sample rate, block size and channel layout, and returns it to a known
 * state. prepare works in order of dependence: channel roles, oversampler, detectors and meters,
 * link, buffers, and at the end a full reset. reset clears the signal state and then arms the
 * settle fade that mixBypassAndSettle plays out. The engage methods clear much less, just what one
 * engine needs when it comes in, and slotValue gives the processing steps their parameter values.
 */
#include "engine/Engine.h"

#include "dsp/util/LevelMath.h"

#include <cmath>

namespace
{
constexpr double settleRampSeconds = 0.002;
constexpr double inputLevelSeconds = 0.3;
constexpr double limiterHoldSeconds = 0.08;
constexpr double bypassSeconds = 0.03;
// applyLfeTrimAndDrive works out its replay step from its own 0.02, so a change here has to be
// made there too.
constexpr double rampSeconds = 0.02;
constexpr int followerStepsPerSecond = 1000;
} // namespace

Engine::Engine() = default;

//==============================================================================
void Engine::prepare (double fs, int blockSize, const EngineSetup& setup)
{
    const int maxBlock = juce::jmax (1, blockSize);
    wasOffline = wasPlaying = false;

    currentSampleRate = fs;
    const int ch = juce::jmax (1, setup.totalInputChannels);

    // The layout comes first: detectors, meters and clipper take their channel lists from roleMap
    // and meterChannels.
    prepareLayout (setup);
    // Must precede the link and the buffers, which read the oversampler's channel count and
    // latency.
    oversampler.prepare (fs, maxBlock, setup.totalInputChannels);
    prepareK47 (fs, setup.parameters);
    meterBank.prepare (fs, fs * k4748dsp::Oversampler::factor, meterChannels, maxBlock);

    // Key Link: rings, delay cap, offline look-ahead and the link delay.
    link.prepare (fs, maxBlock, oversampler.getOversampledBuffer().getNumChannels(), setup.offlineLookahead);
    restartBaseDelays();

    // Set before prepareBuffers, which sizes lfeCopy from it.
    maxChunk = maxBlock;
    prepareBuffers (fs, maxBlock, ch, setup.parameters);

    dspPrepared = true;
    smootherBank.prepare (fs);
    reset();

    // Drops a reset request that is still pending, since the reset just above covers it.
    published.resetRequested.exchange (0);
    clockValid = false;
}

void Engine::prepareLayout (const EngineSetup& setup)
{
    const auto& set = setup.layout;
    roleMap =
        set.size() > 0 ? k4748dsp::ChannelRoleMap::forBus (set) : k4748dsp::ChannelRoleMap::plain (setup.totalInputChannels);
    // A layout with nothing but LFE channels falls back to the plain map of the same width.
    if (roleMap.nonLfeChannels.empty())
        roleMap = k4748dsp::ChannelRoleMap::plain (roleMap.numChannels);
    speakerRoles = k4748dsp::SpeakerRoles::fromLayout (set);
    published.meterRef51Allowed.store (k4748dsp::SpeakerRoles::exceedsFivePointOne (set));
    published.layoutHasLfe.store (! roleMap.lfeChannels.empty());
    published.layoutWide.store (set.size() > 4);
    {
        using CT = juce::AudioChannelSet::ChannelType;
        bool height = false;
        // getChannelIndexForType gives a negative index for a missing type, so a single top
        // speaker is enough to set the flag.
        for (auto type : {CT::topMiddle,
                          CT::topFrontLeft,
                          CT::topFrontCentre,
                          CT::topFrontRight,
                          CT::topRearLeft,
                          CT::topRearCentre,
                          CT::topRearRight,
                          CT::topSideLeft,
                          CT::topSideRight})
            height = height || set.getChannelIndexForType (type) >= 0;
        published.layoutHasHeight.store (height);
    }
    lfeChannel = roleMap.firstLfeChannel();
    meterChannels = k4748dsp::MeterChannels::fromRoles (roleMap, speakerRoles);
}

void Engine::prepareK47 (double fs, const ParameterSnapshot& params)
{
    const double fs8 = fs * k4748dsp::Oversampler::factor;
    // Rounds to whole samples: 44100 Hz gives 44, or 352 at 8x. The floor of 1 keeps very low
    // rates from a zero step.
    const int stepLength = juce::jmax (1, (int) std::lround (fs / followerStepsPerSecond));
    peakDetector.prepare (fs8, roleMap.numNonLfe, roleMap.nonLfeChannels);
    sustainFollower.prepare (fs, followerStepsPerSecond);
    slopeDetector.prepare (fs8);
    loudnessFollower.prepare (fs, roleMap.nonLfeChannels);
    // Passes on the rounded step, 44 / 44100 s or about 0.998 ms at 44100 Hz, and not the nominal
    // 1 ms.
    loudnessFollower.setStepSeconds ((double) stepLength / fs);
    driftGenerator.setEnergy (params.energy / 100.0f);
    driftGenerator.reset();
    ceilingLimiter.prepare();
    stepLength8x = k4748dsp::Oversampler::factor * stepLength;
    stepCounter = 0;
}

void Engine::prepareBuffers (double fs, int maxBlock, int ch, const ParameterSnapshot& params)
{
    const double fs8 = fs * k4748dsp::Oversampler::factor;
    clipper.prepare (fs8, roleMap.nonLfeChannels);
    clipper.setDriveAndFlavor (params.drive, (int) std::lround (params.flavor));
    readoutMeter.prepare (fs, meterChannels);

    const int oversamplerLatency = oversampler.getLatencySamples();
    // Key Link: both lines carry the link delay too.
    const int applied = link.getAppliedDelay(), cap = link.getLinkDelayCap();
    // Both lines get the same delay, the oversampler's latency plus the link's, so what is read
    // from them stays aligned.
    wetDelay.prepare (oversamplerLatency + applied, oversamplerLatency + cap, ch, maxBlock);
    dryDelay.prepare (oversamplerLatency + applied, oversamplerLatency + cap, ch, maxBlock);

    lfeCopy.setSize (juce::jmax (1, (int) roleMap.lfeChannels.size()), maxChunk);

    // Starts on the current gain parameter, while the trim, match and drive ramps below start at
    // 1.0.
    gainRamp.prepare ((int) std::lround (fs * (double) 0.02f), maxBlock, k4748dsp::levelmath::dbToGain (params.gain));
    k47TrimRamp8x.prepare (fs8 * rampSeconds, 1.0);
    k47MatchRamp8x.prepare (fs8 * rampSeconds, 1.0);
    k48TrimRamp.prepare (fs * rampSeconds, 1.0);
    k48MatchRamp.prepare (fs * rampSeconds, 1.0);
    driveRamp.prepare (fs * rampSeconds, 1.0);
    // Full travel takes 30 ms, so the step is 1 / 1440 per sample at 48 kHz.
    bypassStep = 1.0 / (fs * bypassSeconds);
    snapshotPending = true;

    channelIndexList.resize ((size_t) ch);
    for (int i = 0; i < ch; ++i)
        channelIndexList[(size_t) i] = i;

    k47Switch.prepare (fs, params.isK47On());
    k48Switch.prepare (fs, params.isK48On());

    k47Crossfade.prepare (ch, k4748dsp::Oversampler::factor * maxBlock);
    k48Crossfade8x.prepare (ch, k4748dsp::Oversampler::factor * maxBlock);
    k48CrossfadeBase.prepare (ch, maxBlock);
    meteringOutput.setSize (ch, maxBlock);
    meteringOutput.clear();
    delayedDry.setSize (ch, maxBlock);
    delayedDry.clear();
    meterFold.setSize (k4748dsp::numMeterChannels, maxBlock);
    meterFoldOut.setSize (k4748dsp::numMeterChannels, maxBlock);
    meteringStream.prepare (fs, maxBlock, ch);
    meteringStream.reset();

    const auto N = (size_t) (k4748dsp::Oversampler::factor * maxBlock);
    detectorPeakBuffer.assign (N, 0.0);
    grOutBuffer.assign (N, 0.0f);
    stabiliserDb.assign (N, 0.0);
    appliedGr.assign (N, 0.0f);
    stabiliserGain.assign (N, 1.0);
    slopeWeighted.assign (N, 0.0);
    slopeLong.assign (N, 0.0);
    inputLevelEnvelopes.assign ((size_t) ch, 0.0);
    // One-pole smoothing coefficient with a time constant of 0.3 s, about 0.0000694 at 48 kHz: a
    // step in level is 63% covered after 14400 samples.
    inputLevelCoefficient = 1.0 - std::exp (-1.0 / (fs * inputLevelSeconds));

    limiterHoldLength = (int) std::lround (fs * limiterHoldSeconds);
    limiterHoldCount = 0;
    limiterActiveFlag = false;
    published.limiterActive.store (false);
}

// Clears the running state and zeroes the published gain reduction, but leaves the buffers sized
// and doesn't reset wetDelay or dryDelay.
void Engine::release() noexcept
{
    oversampler.reset();
    meteringStream.reset();
    peakDetector.reset();
    sustainFollower.reset();
    slopeDetector.reset();
    loudnessFollower.reset();
    meterBank.clear();
    clipper.reset();
    link.release();
    published.grNow.store (0.0f);
    published.grPeak.store (0.0f);
}

//==============================================================================
void Engine::reset() noexcept
{
    // The link has to be reset before the settle window is armed, because arming reads its
    // reported latency. With false, just the wet part fades in and the dry signal covers the gap.
    resetDspAndLink();
    armOutputSettle (false);
}

void Engine::resetDspAndLink() noexcept
{
    published.dspResetCount.fetch_add (1, std::memory_order_relaxed);
    oversampler.reset();
    meteringStream.reset();
    peakDetector.reset();
    sustainFollower.reset();
    slopeDetector.reset();
    loudnessFollower.reset();
    driftGenerator.reset();
    clipper.reset();
    readoutMeter.reset (false);
    wetDelay.reset();
    dryDelay.reset();
    stepCounter = 0;
    followerProcessedUpTo = 0;
    stabiliserGr = previousStepGr = stepGr = stepDetectorMax = 0.0f;
    grFadeFrom = lastAppliedGr = 0.0f;
    grFadeProgress = 1.0f;
    // Keeps the size set in prepareBuffers and just zeroes the values.
    inputLevelEnvelopes.assign (inputLevelEnvelopes.size(), 0.0);
    snapshotPending = true;
    link.reset();
    restartBaseDelays();

    // Skipped while slots are unbound or no rate is known; slotValue falls back to the snapshot as
    // long as the bank is unprepared.
    if (smootherBank.allBound() && currentSampleRate > 0.0)
    {
        smootherBank.prepare (currentSampleRate);
        dspResetRaised = true;
    }
}

// Key Link: a restarted link delay refills both base-rate lines from silence.
void Engine::restartBaseDelays() noexcept
{
    if (link.getAppliedDelay() > 0)
    {
        wetDelay.setFill (0);
        dryDelay.setFill (0);
    }
}

// Opens the window that mixBypassAndSettle counts through: the faded part stays silent for the
// reported latency, then rises over 2 ms. Arming again starts the count from zero.
void Engine::armOutputSettle (bool wholeOutput) noexcept
{
    settleWholeOutput = wholeOutput;
    settleElapsed = 0;
    settleActive = true;
    settleLatency = juce::jmax (0, link.getReportedLatency());
    const double r = currentSampleRate > 0.0 ? currentSampleRate : 48000.0;
    // At least 1, because mixBypassAndSettle divides by it; 48 kHz gives 96 samples.
    settleRamp = juce::jmax (1, (int) std::lround (r * settleRampSeconds));
}

// Once the bank is prepared its current value wins over params, so callers follow the smoothed
// setting. The switch serves the time before that, and an unknown slot gives 0.
float Engine::slotValue (int slot, const ParameterSnapshot& params) const noexcept
{
    if (smootherBank.isPrepared())
        return smootherBank.currentValue (slot);

    switch (slot)
    {
        case k4748dsp::ParamSmootherBank::gain:
            return params.gain;
        case k4748dsp::ParamSmootherBank::k47Trim:
            return params.trim;
        case k4748dsp::ParamSmootherBank::composure:
            return params.composure;
        case k4748dsp::ParamSmootherBank::grip:
            return params.grip;
        case k4748dsp::ParamSmootherBank::energy:
            return params.energy;
        case k4748dsp::ParamSmootherBank::foresight:
            return params.foresight;
        case k4748dsp::ParamSmootherBank::ceiling:
            return params.ceiling;
        case k4748dsp::ParamSmootherBank::drive:
            return params.drive;
        case k4748dsp::ParamSmootherBank::k48Trim:
            return params.quorTrim;
        default:
            return 0.0f;
    }
}

// Clears what the detectors remember from before K47 came in. Unlike resetDspAndLink, it leaves
// loudnessFollower and driftGenerator running.
void Engine::engageK47() noexcept
{
    peakDetector.reset();
    sustainFollower.reset();
    slopeDetector.reset();
    ceilingLimiter.resetPeak();
    link.engageHold = link.getAppliedDelay(); // K47 In fades in once audio entered after the engage leaves the link delay
}

// Handed to k48Switch.advance in meterEngineOutput, to drop clipper state left from an earlier
// time in.
void Engine::engageK48() noexcept
{
    clipper.reset();
}

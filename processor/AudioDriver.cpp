#include "processor/PluginProcessor.h"

#include "dsp/LevelMath.h"
#include "dsp/NonFiniteScrub.h"
#include "platform/Platform.h"

#include <cmath>

namespace
{
// A block arriving more than this late, while rendering in real time, counts as a gap.
constexpr double clockGapMs = 50.0;
// An early block carries at most this lead into the next expectation.
constexpr double clockMaxLeadMs = 250.0;
constexpr int processorTimerId = 9;
constexpr int processorTimerMs = 50;
constexpr double grPublishSeconds = 0.05;
constexpr float grReportCapDb = 35.0f;
constexpr double settleRampSeconds = 0.002;
constexpr double inputLevelSeconds = 0.3;
constexpr double limiterHoldSeconds = 0.08;
constexpr double bypassSeconds = 0.03;
constexpr double rampSeconds = 0.02;
constexpr int followerStepsPerSecond = 1000;

template <typename From, typename To>
void convertSamples (const From* in, To* out, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        out[i] = (To) in[i];
}
} // namespace

//==============================================================================
void PluginProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    {
        const juce::ScopedLock sl (getCallbackLock());
        const double fs = sampleRate;
        const int maxBlock = juce::jmax (1, maximumExpectedSamplesPerBlock);
        blockSizeShared.store (maxBlock, std::memory_order_relaxed); // the Key Link lag's minimum follows it

        wasOffline = wasPlaying = false;

        grParameter = wrapperName.equalsIgnoreCase ("VST3") ? parameters.getParameter (ids::gainReduction) : nullptr;
        grPublishInterval = juce::jmax (1, (int) std::lround (fs * grPublishSeconds));
        grPublishCount = 0;

        // Every mirror current before anything reads it.
        for (const auto& id : parameterIds)
            if (id != ids::gainReduction)
                if (auto* p = parameters.getParameter (id))
                    parameterChanged (id, p->convertFrom0to1 (p->getValue()));

        prepareDsp (fs, maxBlock);

        dspPrepared = true;
        startTimer (processorTimerId, processorTimerMs);
        smootherBank.prepare (fs);
        resetDsp();
    }

    resetRequested.exchange (0);
    clockValid = false;
}

void PluginProcessor::prepareDsp (double fs, int maxBlock)
{
    currentSampleRate = fs;
    const double fs8 = fs * Oversampler::factor;
    const int inputChannels = juce::jmax (1, getTotalNumInputChannels());
    const int ch = inputChannels;

    // Channel layout and roles.
    const auto set = getChannelLayoutOfBus (true, 0);
    roleMap = set.size() > 0 ? ChannelRoleMap::forBus (set) : ChannelRoleMap::plain (getTotalNumInputChannels());
    if (roleMap.nonLfeChannels.empty())
        roleMap = ChannelRoleMap::plain (roleMap.numChannels);
    speakerRoles = SpeakerRoles::fromLayout (set);
    meterRef51Allowed.store (SpeakerRoles::exceedsFivePointOne (set));
    layoutHasLfe.store (! roleMap.lfeChannels.empty());
    layoutWide.store (set.size() > 4);
    {
        using CT = juce::AudioChannelSet::ChannelType;
        bool height = false;
        for (auto type : { CT::topMiddle, CT::topFrontLeft, CT::topFrontCentre, CT::topFrontRight, CT::topRearLeft,
                           CT::topRearCentre, CT::topRearRight, CT::topSideLeft, CT::topSideRight })
            height = height || set.getChannelIndexForType (type) >= 0;
        layoutHasHeight.store (height);
    }
    lfeChannel = roleMap.firstLfeChannel();

    meterChannels = MeterChannels::fromRoles (roleMap, speakerRoles);

    oversampler.prepare (fs, maxBlock, getTotalNumInputChannels());

    // Engine K47.
    const int stepLength = juce::jmax (1, (int) std::lround (fs / followerStepsPerSecond));
    peakDetector.prepare (fs8, roleMap.numNonLfe, roleMap.nonLfeChannels);
    sustainFollower.prepare (fs, followerStepsPerSecond);
    slopeDetector.prepare (fs8);
    loudnessFollower.prepare (fs, roleMap.nonLfeChannels);
    loudnessFollower.setStepSeconds ((double) stepLength / fs);
    driftGenerator.setEnergy (mirrors.energy.load() / 100.0f);
    driftGenerator.reset();
    ceilingLimiter.prepare();
    stepLength8x = Oversampler::factor * stepLength;
    stepCounter = 0;

    meterBank.prepare (fs, fs8, meterChannels, maxBlock);

    // Key Link: rings, delay cap, offline look-ahead and the latency.
    prepareKeyLink (fs, maxBlock);

    maxChunk = maxBlock;
    floatScratch.setSize (juce::jmax (1, getMainBusNumInputChannels()), maxChunk);

    clipper.prepare (fs8, roleMap.nonLfeChannels);
    clipper.setDriveAndFlavor (mirrors.drive.load(), (int) std::lround (mirrors.flavor.load()));
    readoutMeter.prepare (fs, meterChannels);

    const int oversamplerLatency = oversampler.getLatencySamples();
    // Key Link: both lines carry the link delay too.
    wetDelay.prepare (oversamplerLatency + appliedLinkDelay, oversamplerLatency + linkDelayCap, ch, maxBlock);
    dryDelay.prepare (oversamplerLatency + appliedLinkDelay, oversamplerLatency + linkDelayCap, ch, maxBlock);

    lfeCopy.setSize (juce::jmax (1, (int) roleMap.lfeChannels.size()), maxChunk);

    gainRamp.prepare ((int) std::lround (fs * (double) 0.02f), maxBlock, levelmath::dbToGain (mirrors.gain.load()));
    k47TrimRamp8x.prepare (fs8 * rampSeconds, 1.0);
    k47MatchRamp8x.prepare (fs8 * rampSeconds, 1.0);
    k48TrimRamp.prepare (fs * rampSeconds, 1.0);
    k48MatchRamp.prepare (fs * rampSeconds, 1.0);
    driveRamp.prepare (fs * rampSeconds, 1.0);
    bypassStep = 1.0 / (fs * bypassSeconds);
    snapshotPending = true;

    channelIndexList.resize ((size_t) ch);
    for (int i = 0; i < ch; ++i)
        channelIndexList[(size_t) i] = i;

    k47Switch.prepare (fs, mirrors.k47In.load() > 0.5f);
    k48Switch.prepare (fs, mirrors.k48In.load() > 0.5f);

    k47Crossfade.prepare (ch, Oversampler::factor * maxBlock);
    k48Crossfade8x.prepare (ch, Oversampler::factor * maxBlock);
    k48CrossfadeBase.prepare (ch, maxBlock);
    meteringOutput.setSize (ch, maxBlock);
    meteringOutput.clear();
    delayedDry.setSize (ch, maxBlock);
    delayedDry.clear();
    meterFold.setSize (numMeterChannels, maxBlock);
    meterFoldOut.setSize (numMeterChannels, maxBlock);
    meteringStream.prepare (fs, maxBlock, ch);
    meteringStream.reset();

    detectorPeakBuffer.assign ((size_t) (Oversampler::factor * maxBlock), 0.0);
    grOutBuffer.assign ((size_t) (Oversampler::factor * maxBlock), 0.0f);
    stabiliserDb.assign ((size_t) (Oversampler::factor * maxBlock), 0.0);
    stabiliserGain.assign ((size_t) (Oversampler::factor * maxBlock), 1.0);
    slopeWeighted.assign ((size_t) (Oversampler::factor * maxBlock), 0.0);
    slopeLong.assign ((size_t) (Oversampler::factor * maxBlock), 0.0);
    inputLevelEnvelopes.assign ((size_t) ch, 0.0);
    inputLevelCoefficient = 1.0 - std::exp (-1.0 / (fs * inputLevelSeconds));

    limiterHoldLength = (int) std::lround (fs * limiterHoldSeconds);
    limiterHoldCount = 0;
    limiterActiveFlag = false;
    limiterActive.store (false);
}

void PluginProcessor::releaseResources()
{
    // Buffers keep their sizes: some hosts process once more after a release.
    const juce::ScopedLock sl (getCallbackLock());
    oversampler.reset();
    meteringStream.reset();
    peakDetector.reset();
    sustainFollower.reset();
    slopeDetector.reset();
    loudnessFollower.reset();
    meterBank.clear();
    clipper.reset();
    releaseKeyLinkState(); // Key Link
    grNow.store (0.0f);
    grPeak.store (0.0f);
}

void PluginProcessor::reset()
{
    relinkRequested.store (true);
    resetRequested.exchange (1);
}

//==============================================================================
void PluginProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    processHostBlock (buffer);
}

void PluginProcessor::processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer&)
{
    processHostBlock (buffer);
}

template <typename SampleType>
void PluginProcessor::processHostBlock (juce::AudioBuffer<SampleType>& buffer)
{
    const juce::ScopedLock sl (getCallbackLock());
    const int n = buffer.getNumSamples();
    if (n <= 0 || ! dspPrepared)
        return; // a host that never prepared gets its audio back untouched

    updateBlockClock (n);
    hostBlockLength = n;
    if (smootherBank.isPrepared())
        smootherBank.updateTargets();

    for (int offset = 0; offset < n; offset += maxChunk)
    {
        const int len = juce::jmin (n - offset, maxChunk);

        if constexpr (std::is_same_v<SampleType, double>)
        {
            juce::AudioBuffer<double> view (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), offset, len);
            processSubBlocks (view, offset);
        }
        else
        {
            const int channels = juce::jmin (buffer.getNumChannels(), floatScratch.getNumChannels());
            floatScratch.setSize (channels, len, false, false, true);
            for (int c = 0; c < channels; ++c)
                convertSamples (buffer.getReadPointer (c, offset), floatScratch.getWritePointer (c), len);
            processSubBlocks (floatScratch, offset);
            for (int c = 0; c < channels; ++c)
                convertSamples (floatScratch.getReadPointer (c), buffer.getWritePointer (c, offset), len);
            // Channels the scratch cannot hold carry nothing.
            for (int c = channels; c < buffer.getNumChannels(); ++c)
                buffer.clear (c, offset, len);
        }
    }
}

void PluginProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    processBypassedBlock (buffer);
}

void PluginProcessor::processBlockBypassed (juce::AudioBuffer<double>& buffer, juce::MidiBuffer&)
{
    processBypassedBlock (buffer);
}

template <typename SampleType>
void PluginProcessor::processBypassedBlock (juce::AudioBuffer<SampleType>& buffer)
{
    const juce::ScopedLock sl (getCallbackLock());
    // Key Link: a host bypass leaves the group at once.
    if (linkSlot >= 0)
        linkBus->slot (linkSlot).linkOn.store (0, std::memory_order_relaxed);
    linkedPartners.store (0, std::memory_order_relaxed);
    relinkRequested.store (true);
    readoutsWereActive = false;
    blockCounter.fetch_add (1);
    if (meterBankResetRequested.exchange (false))
        meterBank.reset();
    if (meterResetRequested.exchange (false))
        meterBank.reset();

    const int n = buffer.getNumSamples();
    if (n <= 0)
        return;

    updateBlockClock (n);
    dsp::scrubNonFinite (buffer);
    if (! dspPrepared)
        return;

    // A host bypass delays the audio by the reported latency, like the plug-in's own.
    const int channels = juce::jmin (buffer.getNumChannels(), (int) channelIndexList.size(), delayedDry.getNumChannels());
    for (int offset = 0; offset < n; offset += maxChunk)
    {
        const int len = juce::jmin (n - offset, maxChunk);
        for (int c = 0; c < channels; ++c)
            convertSamples (buffer.getReadPointer (c, offset), delayedDry.getWritePointer (c), len);
        juce::AudioBuffer<double> view (delayedDry.getArrayOfWritePointers(), channels, 0, len);
        dryDelay.write (view, channelIndexList, len);
        dryDelay.read (view, channelIndexList, len);
        for (int c = 0; c < channels; ++c)
            convertSamples (delayedDry.getReadPointer (c), buffer.getWritePointer (c, offset), len);
    }
    for (int c = channels; c < buffer.getNumChannels(); ++c)
        buffer.clear (c, 0, n);

    publishGainReductionParameter (n);
}

//==============================================================================
void PluginProcessor::processSubBlocks (juce::AudioBuffer<double>& view, int offset)
{
    const int len = view.getNumSamples();
    const bool prepared = smootherBank.isPrepared();

    if (! (prepared && smootherBank.anyMoving()))
    {
        if (prepared)
        {
            smootherBank.clearMovingMarks();
            smootherBank.advanceGrid (len);
        }
        chunkOffset = offset;
        processChunk (view);
        if (std::exchange (dspResetRaised, false))
        {
            smootherBank.clearMovingMarks();
            smootherBank.advanceGrid (len);
        }
        return;
    }

    // While smoothing runs, every piece ends on the 32-sample grid.
    for (int done = 0; done < len;)
    {
        const int rest = len - done;
        int piece;
        if (! smootherBank.anyMoving())
        {
            smootherBank.clearMovingMarks();
            smootherBank.advanceGrid (rest);
            piece = rest;
        }
        else
        {
            piece = juce::jmin (rest, ParamSmootherBank::maxPiece - smootherBank.getGridPosition());
            smootherBank.advance (piece);
        }

        juce::AudioBuffer<double> pieceView (view.getArrayOfWritePointers(), view.getNumChannels(), done, piece);
        chunkOffset = offset + done;
        processChunk (pieceView);
        if (std::exchange (dspResetRaised, false))
        {
            smootherBank.clearMovingMarks();
            smootherBank.advanceGrid (piece);
        }
        done += piece;
    }
}

//==============================================================================
void PluginProcessor::updateBlockClock (int numSamples) noexcept
{
    if (resetRequested.load (std::memory_order_relaxed) != 0)
        clockValid = false;

    const double now = platform::highResolutionMillis();
    const double duration = currentSampleRate > 0.0 ? (double) numSamples * 1000.0 / currentSampleRate : 0.0;

    bool gap = false;
    double lead = 0.0;
    if (clockValid)
    {
        const double late = now - clockExpectedMs;
        gap = ! isNonRealtime() && late > clockGapMs;
        const double ahead = clockExpectedMs - now;
        lead = ahead >= 0.0 ? juce::jmin (ahead, clockMaxLeadMs) : 0.0;
    }

    clockValid = true;
    clockExpectedMs = now + duration + lead;
    clockPublishedMs.exchange (clockExpectedMs);

    if (gap)
        resetRequested.exchange (1);
}

// Runs once per host block, at its first chunk: the host gives one position per block, so
// the pieces a block is cut into (while a parameter glides) never look like a timeline jump.
void PluginProcessor::trackTransport (int numSamples)
{
    bool playing = false;
    std::optional<juce::int64> pos;
    const bool offline = isNonRealtime();

    if (auto* head = getPlayHead())
    {
        if (const auto info = head->getPosition())
        {
            playing = info->getIsPlaying() && offline;
            if (const auto samples = info->getTimeInSamples())
                pos = *samples;
        }
    }

    bool resetDue = false;
    if (offline)
    {
        resetDue = ! wasOffline || (playing && ! wasPlaying);

        if (pos)
        {
            if (hadPosition && *pos == lastPosition)
            {
                expectedPosition += numSamples;
            }
            else if (hadPosition && std::abs (*pos - expectedPosition) <= 1)
            {
                positionContinuous = true;
                expectedPosition = *pos + numSamples;
            }
            else
            {
                if (hadPosition && positionContinuous)
                    resetDue = true;
                positionContinuous = false;
                expectedPosition = *pos + numSamples;
            }
            lastPosition = *pos;
            hadPosition = true;
        }
        else
        {
            positionContinuous = hadPosition = false;
        }
    }
    else
    {
        positionContinuous = hadPosition = false;
    }

    wasPlaying = playing;
    wasOffline = offlineMirror = offline;

    if (resetDue)
    {
        resetDspAndLink();
        armOutputSettle (true);
        transportResetCount.fetch_add (1);
        lastResetPosition.store (pos ? *pos : -2);
    }
}

void PluginProcessor::resetDsp()
{
    resetDspAndLink();
    armOutputSettle (false);
}

void PluginProcessor::resetDspAndLink()
{
    dspResetCount.fetch_add (1, std::memory_order_relaxed);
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
    inputLevelEnvelopes.assign (inputLevelEnvelopes.size(), 0.0);
    snapshotPending = true;
    resetKeyLink(); // Key Link

    if (smootherBank.allBound() && currentSampleRate > 0.0)
    {
        smootherBank.prepare (currentSampleRate);
        dspResetRaised = true;
    }
}

void PluginProcessor::armOutputSettle (bool wholeOutput) noexcept
{
    settleWholeOutput = wholeOutput;
    settleElapsed = 0;
    settleActive = true;
    settleLatency = juce::jmax (0, reportedLatency.load (std::memory_order_relaxed));
    const double r = currentSampleRate > 0.0 ? currentSampleRate : 48000.0;
    settleRamp = juce::jmax (1, (int) std::lround (r * settleRampSeconds));
}

void PluginProcessor::publishGainReductionParameter (int numSamples)
{
    if (grParameter == nullptr)
        return;

    grPublishCount += numSamples;
    if (grPublishCount < grPublishInterval)
        return;
    grPublishCount = 0;

    float gr = 0.0f;
    if (! (mirrors.bypass.load (std::memory_order_relaxed) > 0.5f) && mirrors.k47In.load (std::memory_order_relaxed) > 0.5f)
    {
        // The stabiliser's reduction plus the limiter's held reduction.
        gr = juce::jlimit (0.0f, grReportCapDb, stabiliserGr + heldLimiterGr);
    }

    const float v = juce::jlimit (0.0f, 1.0f, 1.0f - std::pow (10.0f, -gr / 20.0f));
    float previous = grParameterValue.load();
    if (std::abs (v - previous) > 1.0e-5f && grParameterValue.compare_exchange_strong (previous, v))
        grParameter->setValueNotifyingHost (v);
}

void PluginProcessor::measureInputLevels (const juce::AudioBuffer<double>& buffer, int numSamples, int channels) noexcept
{
    if (numSamples < 1 || channels < 1)
        return;

    const int count = juce::jmin (channels, (int) inputLevelEnvelopes.size(), buffer.getNumChannels());
    for (int c = 0; c < count; ++c)
    {
        double env = inputLevelEnvelopes[(size_t) c];
        const double* x = buffer.getReadPointer (c);
        for (int i = 0; i < numSamples; ++i)
            env += (std::abs (x[i]) - env) * inputLevelCoefficient;
        inputLevelEnvelopes[(size_t) c] = env;
    }

    auto toDb = [] (double env)
    { return env <= 1.0e-12 ? -140.0f : (float) juce::jmax (-150.0, 20.0 * std::log10 (env)); };

    if (count > 0)
    {
        inputLevelLeft.store (toDb (inputLevelEnvelopes[0]), std::memory_order_relaxed);
        inputLevelRight.store (toDb (inputLevelEnvelopes[(size_t) (count > 1 ? 1 : 0)]), std::memory_order_relaxed);
    }
}

float PluginProcessor::slotValue (int slot) const noexcept
{
    if (smootherBank.isPrepared())
        return smootherBank.currentValue (slot);

    switch (slot)
    {
        case ParamSmootherBank::gain: return mirrors.gain.load (std::memory_order_relaxed);
        case ParamSmootherBank::k47Trim: return mirrors.trim.load (std::memory_order_relaxed);
        case ParamSmootherBank::composure: return mirrors.composure.load (std::memory_order_relaxed);
        case ParamSmootherBank::grip: return mirrors.grip.load (std::memory_order_relaxed);
        case ParamSmootherBank::energy: return mirrors.energy.load (std::memory_order_relaxed);
        case ParamSmootherBank::foresight: return mirrors.foresight.load (std::memory_order_relaxed);
        case ParamSmootherBank::ceiling: return mirrors.ceiling.load (std::memory_order_relaxed);
        case ParamSmootherBank::drive: return mirrors.drive.load (std::memory_order_relaxed);
        case ParamSmootherBank::k48Trim: return mirrors.quorTrim.load (std::memory_order_relaxed);
        default: return 0.0f;
    }
}

void PluginProcessor::engageK47() noexcept
{
    peakDetector.reset();
    sustainFollower.reset();
    slopeDetector.reset();
    ceilingLimiter.resetPeak();
    engageHold = appliedLinkDelay; // K47 In fades in once audio entered after the engage leaves the link delay
}

void PluginProcessor::engageK48() noexcept
{
    clipper.reset();
}

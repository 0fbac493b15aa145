/*
 * Connects the host's calls to the DSP engine. Preparing brings the parameter mirrors up to date,
 * sizes the float scratch, prepares the engine with a setup built from those mirrors, and only
 * then updates the latency and starts the timer. Each block reads the transport and one parameter
 * snapshot and hands both to the engine: double audio goes straight in, float audio is converted
 * chunk by chunk through the scratch buffer. Preparing, releasing and processing hold the callback
 * lock, while a reset just raises atomic flags. Gain reduction travels the other way, back to the
 * host as a parameter.
 */
#include "processor/PluginProcessor.h"

#include "processor/ProcessorConstants.h"

#include <cmath>

namespace
{
constexpr int processorTimerMs = 50;
constexpr double grPublishSeconds = 0.05;

template <typename From, typename To> void convertSamples (const From* in, To* out, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        out[i] = (To) in[i];
}
} // namespace

//==============================================================================
void PluginProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    const juce::ScopedLock sl (getCallbackLock());
    const double fs = sampleRate;
    const int maxBlock = juce::jmax (1, maximumExpectedSamplesPerBlock);

    // Stays null unless the wrapper is VST3, and a null pointer makes
    // publishGainReductionParameter return at once.
    grParameter = wrapperName.equalsIgnoreCase ("VST3") ? parameters.getParameter (ids::gainReduction) : nullptr;
    // Counted in samples: at 48000 Hz, 48000 * 0.05 gives 2400. The floor of 1 keeps the interval
    // positive at a very low rate.
    grPublishInterval = juce::jmax (1, (int) std::lround (fs * grPublishSeconds));
    grPublishCount = 0;

    // Every mirror current before anything reads it.
    for (const auto& id : parameterIds)
        if (id != ids::gainReduction)
            if (auto* p = parameters.getParameter (id))
                parameterChanged (id, p->convertFrom0to1 (p->getValue()));

    // Sized for the largest announced block, so that smaller chunks can reuse the memory while
    // audio is running.
    floatScratch.setSize (juce::jmax (1, getMainBusNumInputChannels()), maxBlock);
    engine.prepare (fs, maxBlock, makeEngineSetup());
    updateLatency();
    startTimer (procconst::processorTimerId, processorTimerMs);
}

EngineSetup PluginProcessor::makeEngineSetup() const
{
    EngineSetup setup;
    setup.layout = getChannelLayoutOfBus (true, 0);
    setup.totalInputChannels = getTotalNumInputChannels();
    setup.mainInputChannels = getMainBusNumInputChannels();
    // Needs both the offlineLookaheadHost flag and a host that is rendering offline at this
    // moment.
    setup.offlineLookahead = offlineLookaheadHost && isNonRealtime();
    setup.parameters = mirrors.snapshot();
    return setup;
}

// Each value is loaded on its own with relaxed order, so a snapshot taken while several parameters
// change can mix old and new values. The copy then stays fixed for the whole host block.
ParameterSnapshot PluginProcessor::Mirrors::snapshot() const noexcept
{
    const auto relaxed = std::memory_order_relaxed;
    ParameterSnapshot s;
    s.gain = gain.load (relaxed);
    s.composure = composure.load (relaxed);
    s.grip = grip.load (relaxed);
    s.energy = energy.load (relaxed);
    s.foresight = foresight.load (relaxed);
    s.ceiling = ceiling.load (relaxed);
    s.trim = trim.load (relaxed);
    s.match = match.load (relaxed);
    s.drive = drive.load (relaxed);
    s.flavor = flavor.load (relaxed);
    s.quorTrim = quorTrim.load (relaxed);
    s.quorMatch = quorMatch.load (relaxed);
    s.bypass = bypass.load (relaxed);
    s.k47In = k47In.load (relaxed);
    s.k48In = k48In.load (relaxed);
    return s;
}

void PluginProcessor::releaseResources()
{
    const juce::ScopedLock sl (getCallbackLock());
    engine.release();
}

void PluginProcessor::reset()
{
    auto& published = engine.getPublished();
    // Stored before the reset request, so a reader that sees the reset also finds the relink
    // request.
    published.relinkRequested.store (true);
    published.resetRequested.exchange (1);
}

//==============================================================================
HostTransport PluginProcessor::readTransport() const
{
    // Fields the host does not supply keep the defaults of HostTransport. hasPosition tells a real
    // sample position of 0 from a missing one.
    HostTransport t;
    t.offline = isNonRealtime();
    t.inputChannels = getTotalNumInputChannels();
    if (auto* head = getPlayHead())
    {
        if (const auto info = head->getPosition())
        {
            t.playing = info->getIsPlaying();
            if (const auto samples = info->getTimeInSamples())
            {
                t.hasPosition = true;
                t.position = *samples;
            }
            if (const auto bpm = info->getBpm())
                t.bpm = *bpm;
        }
    }
    return t;
}

void PluginProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    processHostBlock (buffer);
}

void PluginProcessor::processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer&)
{
    processHostBlock (buffer);
}

template <typename SampleType> void PluginProcessor::processHostBlock (juce::AudioBuffer<SampleType>& buffer)
{
    const juce::ScopedLock sl (getCallbackLock());
    const int n = buffer.getNumSamples();
    if (n <= 0 || ! engine.isPrepared())
        return; // a host that never prepared gets its audio back untouched

    const auto transport = readTransport();
    const auto params = mirrors.snapshot();
    if constexpr (std::is_same_v<SampleType, double>)
    {
        engine.processBlock (buffer, params, transport);
    }
    else
    {
        // Called once for the whole host block, ahead of the first chunk; process then receives
        // each chunk's offset within that block.
        engine.beginBlock (n, transport);
        const int maxChunk = engine.getMaxChunk();
        // A block may be longer than one chunk: 1000 samples with a maxChunk of 512 run as 512 and
        // then 488. maxChunk must be above zero, or offset would not advance.
        for (int offset = 0; offset < n; offset += maxChunk)
        {
            const int len = juce::jmin (n - offset, maxChunk);
            const int channels = juce::jmin (buffer.getNumChannels(), floatScratch.getNumChannels());
            // Keeps the allocated memory where it is large enough and skips clearing, since the
            // conversion below overwrites these samples anyway.
            floatScratch.setSize (channels, len, false, false, true);
            for (int c = 0; c < channels; ++c)
                convertSamples (buffer.getReadPointer (c, offset), floatScratch.getWritePointer (c), len);
            engine.process (floatScratch, params, transport, offset);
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

template <typename SampleType> void PluginProcessor::processBypassedBlock (juce::AudioBuffer<SampleType>& buffer)
{
    const juce::ScopedLock sl (getCallbackLock());
    engine.processBypassed (buffer, readTransport());
}

//==============================================================================
void PluginProcessor::publishGainReductionParameter (int numSamples) noexcept
{
    if (grParameter == nullptr)
        return;

    grPublishCount += numSamples;
    if (grPublishCount < grPublishInterval)
        return;
    // Starts again from zero and drops the excess: blocks of 512 against an interval of 2400
    // publish after the fifth block, at 2560 samples.
    grPublishCount = 0;

    float gr = 0.0f;
    // When bypassed or with K47 switched out, gr stays 0, so the host's parameter returns to zero
    // instead of holding its last value.
    if (! (mirrors.bypass.load (std::memory_order_relaxed) > 0.5f) && mirrors.k47In.load (std::memory_order_relaxed) > 0.5f)
    {
        // The stabiliser's reduction plus the limiter's held reduction.
        gr = juce::jlimit (0.0f, procconst::gainReductionCapDb, engine.getReportedGainReduction());
    }

    // Maps decibels to lost amplitude: 0 dB gives 0, and 6 dB gives 1 - 0.501 = 0.499.
    const float v = juce::jlimit (0.0f, 1.0f, 1.0f - std::pow (10.0f, -gr / 20.0f));
    float previous = grParameterValue.load();
    // Changes of 1e-5 or less are not sent. The exchange fails if another thread has altered
    // grParameterValue since the load, and then nothing is sent for this interval.
    if (std::abs (v - previous) > 1.0e-5f && grParameterValue.compare_exchange_strong (previous, v))
        grParameter->setValueNotifyingHost (v);
}

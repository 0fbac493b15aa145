#include "processor/PluginProcessor.h"

#include "platform/Platform.h"
#include "processor/ChannelLayouts.h"

#include <cmath>

namespace
{
// A block arriving more than this late, while rendering in real time, counts as a gap.
constexpr double clockGapMs = 50.0;
// An early block carries at most this lead into the next expectation.
constexpr double clockMaxLeadMs = 250.0;
// The editor shows audio as running until this long after a block's expected end.
constexpr double audioRunningWindowMs = 250.0;
} // namespace

//==============================================================================
PluginProcessor::PluginProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, juce::Identifier (ids::stateType), createParameterLayout())
{
    // Settings-file migrations and the process flags run here, once per process,
    // when the settings store exists.

    bypassParameter = parameters.getParameter (ids::bypass);

    for (const auto& id : parameterIds)
        if (id != ids::gainReduction)
            parameters.addParameterListener (id, this);

    // The smoother bank binds its nine slots here once the audio path exists.

    versionText = ids::versionText;
    wrapperName = juce::AudioProcessor::getWrapperTypeDescription (wrapperType);
    osName = juce::SystemStats::getOperatingSystemName();

    {
        const juce::PluginHostType host;
        offlineLookaheadHost = wrapperType == wrapperType_VST3
                               && (host.isAbletonLive() || host.isReaper() || host.isCubase() || host.isNuendo());
    }

    // The Default bootstrap and the start-up Default load join here with the preset store.

    setProcessingPrecision (doublePrecision);
    setLatencySamples (baseLatencySamples);

    // The Key Link slot is claimed here once the link bus exists.
}

PluginProcessor::~PluginProcessor()
{
    for (const auto& id : parameterIds)
        parameters.removeParameterListener (id, this);
}

//==============================================================================
void PluginProcessor::prepareToPlay (double sampleRate, int)
{
    const juce::ScopedLock sl (getCallbackLock());
    currentSampleRate = sampleRate;
    clockValid = false;
}

void PluginProcessor::releaseResources()
{
    // Nothing is freed: some hosts process once more after a release.
}

bool PluginProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return channellayouts::isAcceptedLayout (layouts.getMainInputChannelSet(), layouts.getMainOutputChannelSet());
}

juce::String PluginProcessor::getLayoutName() const
{
    const auto* input = getBus (true, 0);
    if (input == nullptr)
        return "-";

    const auto set = input->getCurrentLayout();
    int lfeChannels = 0;
    for (int i = 0; i < set.size(); ++i)
    {
        const auto type = set.getTypeOfChannel (i);
        if (type == juce::AudioChannelSet::LFE || type == juce::AudioChannelSet::LFE2)
            ++lfeChannels;
    }
    return channellayouts::layoutName (set, lfeChannels);
}

//==============================================================================
void PluginProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    processAnyPrecision (buffer);
}

void PluginProcessor::processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer&)
{
    processAnyPrecision (buffer);
}

template <typename SampleType>
void PluginProcessor::processAnyPrecision (juce::AudioBuffer<SampleType>& buffer)
{
    juce::ScopedNoDenormals noDenormals;

    // Output channels beyond the inputs carry nothing.
    for (int ch = getTotalNumInputChannels(); ch < buffer.getNumChannels(); ++ch)
        buffer.clear (ch, 0, buffer.getNumSamples());

    if (buffer.getNumSamples() > 0)
        updateBlockClock (buffer.getNumSamples());

    // The engines are not in the path yet: audio passes through unchanged.
}

void PluginProcessor::updateBlockClock (int numSamples) noexcept
{
    if (resetRequested.load (std::memory_order_relaxed))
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
        resetRequested.exchange (true);
}

//==============================================================================
bool PluginProcessor::isBoreaEngaged() const noexcept
{
    return ! (mirrors.bypass.load (std::memory_order_relaxed) > 0.5f) && mirrors.k47In.load (std::memory_order_relaxed) > 0.5f;
}

bool PluginProcessor::isQuorEngaged() const noexcept
{
    return ! (mirrors.bypass.load (std::memory_order_relaxed) > 0.5f) && mirrors.k48In.load (std::memory_order_relaxed) > 0.5f;
}

bool PluginProcessor::isAudioRunning() const noexcept
{
    return platform::highResolutionMillis() - clockPublishedMs.load (std::memory_order_relaxed) < audioRunningWindowMs;
}

//==============================================================================
std::atomic<float>* PluginProcessor::mirrorFor (const juce::String& id) noexcept
{
    // Listened ids in creation order; the first equal id decides.
    if (id == ids::gain) return &mirrors.gain;
    if (id == ids::composure) return &mirrors.composure;
    if (id == ids::grip) return &mirrors.grip;
    if (id == ids::energy) return &mirrors.energy;
    if (id == ids::foresight) return &mirrors.foresight;
    if (id == ids::ceiling) return &mirrors.ceiling;
    if (id == ids::trim) return &mirrors.trim;
    if (id == ids::match) return &mirrors.match;
    if (id == ids::drive) return &mirrors.drive;
    if (id == ids::flavor) return &mirrors.flavor;
    if (id == ids::quorTrim) return &mirrors.quorTrim;
    if (id == ids::quorMatch) return &mirrors.quorMatch;
    if (id == ids::bypass) return &mirrors.bypass;
    if (id == ids::k47In) return &mirrors.k47In;
    if (id == ids::k48In) return &mirrors.k48In;
    return nullptr;
}

void PluginProcessor::parameterChanged (const juce::String& parameterID, float newValue)
{
    auto* mirror = mirrorFor (parameterID);
    if (mirror == nullptr)
        return;

    if (mirror == &mirrors.match || mirror == &mirrors.quorMatch)
    {
        // A Match engages only on a measured loudness difference; the capture
        // arrives with the loudness meters, so until then there is none to take.
        mirror->exchange (0.0f);
        return;
    }

    mirror->exchange (newValue);
}

void PluginProcessor::timerCallback (int)
{
    // The processor timer's duties arrive with the audio path and Key Link.
}

bool PluginProcessor::setMeterReference51 (bool on)
{
    const bool stored = on && meterRef51Allowed.load (std::memory_order_relaxed);
    meterRef51.store (stored, std::memory_order_relaxed);
    setExtraValue (stored, ids::meterRef51Key, ids::extraElement);
    return stored == on;
}

//==============================================================================
juce::String PluginProcessor::getExtraValue (const juce::String& id)
{
    const juce::ScopedLock sl (stateLock);
    for (const auto& child : parameters.state)
        if (child.hasType (ids::extraElement) && child.getProperty ("id").toString().equalsIgnoreCase (id))
            return child.getProperty ("value").toString();
    return {};
}

void PluginProcessor::setExtraValue (const juce::var& value, const juce::String& id, const juce::String& type)
{
    const juce::ScopedLock sl (stateLock);
    bool found = false;
    for (auto child : parameters.state)
    {
        if (child.getType().toString() == type && child.getProperty ("id").toString().equalsIgnoreCase (id))
        {
            child.setProperty ("value", value, nullptr);
            found = true;
        }
    }

    if (! found)
    {
        juce::ValueTree entry (type);
        entry.setProperty ("id", id, nullptr);
        entry.setProperty ("value", value, nullptr);
        parameters.state.appendChild (entry, nullptr);
    }
}

juce::var PluginProcessor::readExtra (const juce::String& type, const juce::String& id)
{
    const juce::ScopedLock sl (stateLock);
    for (const auto& child : parameters.state)
        if (child.getType().toString() == type && child.getProperty ("id").toString().equalsIgnoreCase (id))
            return child.getProperty ("value");
    return juce::var ("-1");
}

//==============================================================================
juce::AudioProcessorEditor* PluginProcessor::createEditor()
{
    // Stands in until the editor shell is built.
    return new juce::GenericAudioProcessorEditor (*this);
}

//==============================================================================
void PluginProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const juce::ScopedLock sl (stateLock);
    if (auto xml = parameters.copyState().createXml())
        copyXmlToBinary (*xml, destData);
}

void PluginProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const juce::ScopedLock sl (stateLock);
    auto xml = getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr || ! xml->hasTagName (ids::stateType))
        return;

    parameters.replaceState (juce::ValueTree::fromXml (*xml));
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new PluginProcessor();
}

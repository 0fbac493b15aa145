/*
 * Loads a plug-in, brings it to a chosen channel layout, state and parameter set, prepares it, and
 * then runs audio through it in place. HostedPlugin::create does the setup in a fixed order and
 * hands back an object only when each checked step succeeded; otherwise it returns nullptr with
 * the reason in the error string. Key Link is switched by unpacking two nested layers of saved
 * state, editing one entry, packing both again and reading the result back. After that, process
 * calls share one play-head position, so blocks must be passed in playing order.
 */
#include "HostedPlugin.h"

#include "processor/Identifiers.h"

#include <cmath>

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wshadow", "-Wnon-virtual-dtor", "-Wunused-parameter", "-Wextra-semi")
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

namespace render
{
// Reports a transport that is playing at 120 BPM, at a position this class never moves itself:
// process advances it after each block. Within a block the plug-in therefore sees the position of
// that block's first sample.
class HostedPlugin::PlayHead : public juce::AudioPlayHead
{
public:
    juce::int64 position = 0;

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setTimeInSamples (position);
        info.setIsPlaying (true);
        info.setBpm (120.0);
        return info;
    }
};

juce::AudioChannelSet channelSetFor (int channels)
{
    // Sixteen and twelve channels are caught first because canonicalChannelSet has no surround
    // layout for them and would give discrete channels, a different set to the plug-in.
    if (channels == 16)
        return juce::AudioChannelSet::create9point1point6();
    if (channels == 12)
        return juce::AudioChannelSet::create7point1point4();
    return juce::AudioChannelSet::canonicalChannelSet (channels);
}

namespace
{
const juce::String componentStateTag{"IComponent"};

juce::XmlElement* linkEntry (juce::XmlElement& pluginState)
{
    // The returned pointer belongs to pluginState and is valid only as long as that tree is. The
    // id is compared without regard to case; the first match wins, and null means the state has no
    // such entry.
    for (auto* e : pluginState.getChildWithTagNameIterator (ids::extraElement))
        if (e->getStringAttribute (ids::idAttribute).equalsIgnoreCase (ids::linkStateKey))
            return e;
    return nullptr;
}

/** The plug-in's own state inside the host's wrapper of it. */
std::unique_ptr<juce::XmlElement> readPluginState (const juce::XmlElement& hostState)
{
    auto* component = hostState.getChildByName (componentStateTag);
    juce::MemoryBlock data;
    // A missing child and text that does not decode both end in null, as does data that
    // getXmlFromBinary cannot read, so callers need a single check.
    if (component == nullptr || ! data.fromBase64Encoding (component->getAllSubText()))
        return nullptr;
    return juce::AudioProcessor::getXmlFromBinary (data.getData(), (int) data.getSize());
}

std::unique_ptr<juce::XmlElement> readHostState (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock data;
    plugin.getStateInformation (data);
    return juce::AudioProcessor::getXmlFromBinary (data.getData(), (int) data.getSize());
}
} // namespace

bool setKeyLink (juce::AudioPluginInstance& plugin, bool on)
{
    auto hostState = readHostState (plugin);
    auto pluginState = hostState != nullptr ? readPluginState (*hostState) : nullptr;
    if (pluginState == nullptr)
        return false;

    // From here on hostState and its component child are known to exist, since readPluginState
    // returns null without them. That is why component is used unchecked below.
    auto* entry = linkEntry (*pluginState);
    if (entry == nullptr)
    {
        entry = pluginState->createNewChildElement (ids::extraElement);
        entry->setAttribute (ids::idAttribute, ids::linkStateKey);
    }
    entry->setAttribute (ids::valueAttribute, on ? 1 : 0);

    juce::MemoryBlock changed;
    juce::AudioProcessor::copyXmlToBinary (*pluginState, changed);
    auto* component = hostState->getChildByName (componentStateTag);
    // The old text must go first: readPluginState joins all text below the child, so leftover text
    // would run together with the new encoding.
    component->deleteAllTextElements();
    // toBase64Encoding writes JUCE's own format, which fromBase64Encoding in readPluginState reads
    // back; another base64 encoder would not match it.
    component->addTextElement (changed.toBase64Encoding());

    juce::MemoryBlock data;
    juce::AudioProcessor::copyXmlToBinary (*hostState, data);
    plugin.setStateInformation (data.getData(), (int) data.getSize());

    // The state that comes back says whether the plug-in took it.
    auto after = readHostState (plugin);
    auto afterPlugin = after != nullptr ? readPluginState (*after) : nullptr;
    auto* afterEntry = afterPlugin != nullptr ? linkEntry (*afterPlugin) : nullptr;
    // The default of -1 equals neither 0 nor 1, so an entry without a value counts as not taken,
    // whichever way the link was switched.
    return afterEntry != nullptr && afterEntry->getIntAttribute (ids::valueAttribute, -1) == (on ? 1 : 0);
}

//==============================================================================
HostedPlugin::HostedPlugin (std::unique_ptr<juce::AudioPluginInstance> instance, std::optional<juce::int64> start)
    : plugin (std::move (instance))
{
    // The plug-in keeps a raw pointer to the play head, which this object owns. Without a start
    // position no play head is set, and process has nothing to advance.
    if (start)
    {
        playHead = std::make_unique<PlayHead>();
        playHead->position = *start;
        plugin->setPlayHead (playHead.get());
    }
}

HostedPlugin::~HostedPlugin()
{
    plugin->releaseResources();
    // Members are destroyed in reverse order of declaration, so playHead goes before plugin.
    // Clearing the pointer here keeps the plug-in from holding a dangling one in between.
    plugin->setPlayHead (nullptr);
}

std::unique_ptr<HostedPlugin> HostedPlugin::create (const Setup& setup, juce::String& error)
{
    auto instance = hostkit::loadPlugin (setup.bundlePath, setup.sampleRate, setup.blockSize, error);
    if (instance == nullptr)
        return nullptr;

    const auto set = channelSetFor (setup.channels);
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    // A set without channels, as zero channels would give, is refused here before the plug-in is
    // asked.
    if (set.isDisabled() || ! instance->setBusesLayout (layout))
    {
        error = "The plug-in refuses " + juce::String (setup.channels) + " channels";
        return nullptr;
    }

    // The session state first: restoring it would take back the parameters set after.
    if (setup.keyLink && ! setKeyLink (*instance, true))
    {
        error = "The plug-in's state does not take Key Link";
        return nullptr;
    }

    for (const auto& id : setup.parameters.getAllKeys())
    {
        if (! hostkit::setPlainValue (*instance, id, setup.parameters[id].getDoubleValue()))
        {
            error = "No parameter with id " + id;
            return nullptr;
        }
    }

    std::optional<juce::int64> start;
    // Rounded to the nearest sample, so a product just below a whole number does not lose one: 0.5
    // s at 48000 Hz gives 24000.
    if (setup.startSeconds)
        start = (juce::int64) std::llround (*setup.startSeconds * setup.sampleRate);

    std::unique_ptr<HostedPlugin> hosted (new HostedPlugin (std::move (instance), start));
    // The processing mode is set before prepareToPlay so that the plug-in already knows it while
    // preparing. The block size given there is the largest n that process should be called with.
    hosted->plugin->setNonRealtime (! setup.realtime);
    hosted->plugin->prepareToPlay (setup.sampleRate, setup.blockSize);
    return hosted;
}

int HostedPlugin::getLatencySamples() const
{
    // The host side hears of a change through its message loop only, and the plug-in reports
    // the figure of its own preparation after the host has asked for it.
    struct Reader : juce::ExtensionsVisitor
    {
        // Stays at -1 unless a VST3 component answers, which is how the return below tells a real
        // latency of 0 from no answer.
        int latency = -1;

        void visitVST3Client (const VST3Client& client) override
        {
            Steinberg::Vst::IAudioProcessor* processor = nullptr;
            if (auto* component = client.getIComponentPtr();
                component != nullptr
                && component->queryInterface (Steinberg::Vst::IAudioProcessor_iid, reinterpret_cast<void**> (&processor))
                       == Steinberg::kResultOk
                && processor != nullptr)
            {
                latency = (int) processor->getLatencySamples();
                // A successful queryInterface adds a reference, which has to be given back here.
                processor->release();
            }
        }
    };

    Reader reader;
    plugin->getExtensions (reader);
    return reader.latency >= 0 ? reader.latency : plugin->getLatencySamples();
}

bool HostedPlugin::setPlainValue (const juce::String& parameterId, double plainValue)
{
    return hostkit::setPlainValue (*plugin, parameterId, plainValue);
}

void HostedPlugin::process (juce::AudioBuffer<float>& audio, int start, int n)
{
    // The view points into the caller's channels and copies nothing, so the output replaces the
    // input. The caller must keep start + n within the buffer.
    juce::AudioBuffer<float> view (audio.getArrayOfWritePointers(), audio.getNumChannels(), start, n);
    plugin->processBlock (view, midi);
    if (playHead != nullptr)
        playHead->position += n;
}

} // namespace render

/*
 * Opens the VST3 bundle through JUCE's hosting classes and reaches its parameters by the plug-in's
 * own string ids. An instance is made from the first description a scan finds, and a plain value
 * goes through the parameter lookup and then the parameter's text conversion.
 */
#include "HostKit.h"

namespace hostkit
{
juce::OwnedArray<juce::PluginDescription> scanBundle (const juce::String& bundlePath)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, bundlePath);
    return found;
}

std::unique_ptr<juce::AudioPluginInstance> loadPlugin (const juce::String& bundlePath,
                                                       double sampleRate,
                                                       int blockSize,
                                                       juce::String& error)
{
    auto found = scanBundle (bundlePath);
    if (found.isEmpty())
    {
        error = "The bundle lists no plug-in: " + bundlePath;
        return nullptr;
    }

    juce::AudioPluginFormatManager manager;
    // The manager takes ownership of the raw pointer, so the format must not be deleted here.
    manager.addFormat (new juce::VST3PluginFormat());
    return manager.createPluginInstance (*found[0], sampleRate, blockSize, error);
}

juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& plugin, const juce::String& parameterId)
{
    // The VST3 wrapper numbers parameters by the string id's hash, top bit cleared.
    const auto vstId = (juce::uint32) parameterId.hashCode() & 0x7fffffffu;
    // The hosted id is compared as decimal text: a hash of -1 becomes 0xffffffff, then 2147483647
    // after the mask.
    const auto wanted = juce::String (vstId);

    for (auto* p : plugin.getParameters())
        if (auto* withId = dynamic_cast<juce::HostedAudioProcessorParameter*> (p))
            if (withId->getParameterID() == wanted)
                return p;
    return nullptr;
}

bool setPlainValue (juce::AudioPluginInstance& plugin, const juce::String& parameterId, double plainValue)
{
    auto* p = findParameter (plugin, parameterId);
    if (p == nullptr)
        return false;

    p->beginChangeGesture();
    // The host interface takes 0..1, so the value goes out as text with six decimals and comes
    // back normalised.
    p->setValueNotifyingHost (p->getValueForText (juce::String (plainValue, 6)));
    p->endChangeGesture();
    return true;
}

} // namespace hostkit

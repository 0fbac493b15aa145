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
    manager.addFormat (new juce::VST3PluginFormat());
    return manager.createPluginInstance (*found[0], sampleRate, blockSize, error);
}

} // namespace hostkit

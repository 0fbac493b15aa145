#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Loads and drives the plug-in's VST3 bundle as a host would.
namespace hostkit
{
/** The one plug-in description the bundle's factory lists; empty when it lists none. */
juce::OwnedArray<juce::PluginDescription> scanBundle (const juce::String& bundlePath);

/** A prepared instance of the bundle's first plug-in, or nullptr with the reason in error. */
std::unique_ptr<juce::AudioPluginInstance> loadPlugin (const juce::String& bundlePath,
                                                       double sampleRate,
                                                       int blockSize,
                                                       juce::String& error);

/** The hosted parameter whose VST3 id derives from the plug-in's parameter id string, or nullptr. */
juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& plugin, const juce::String& parameterId);

/** Sets a parameter from a plain value, through the plug-in's own text parsing. */
bool setPlainValue (juce::AudioPluginInstance& plugin, const juce::String& parameterId, double plainValue);

/** Runs buffer through the plug-in in blocks of at most blockSize samples. */
template <typename SampleType>
void processInBlocks (juce::AudioPluginInstance& plugin, juce::AudioBuffer<SampleType>& buffer, int blockSize)
{
    juce::MidiBuffer midi;
    for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
    {
        const int n = juce::jmin (blockSize, buffer.getNumSamples() - start);
        juce::AudioBuffer<SampleType> view (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, n);
        plugin.processBlock (view, midi);
    }
}

} // namespace hostkit

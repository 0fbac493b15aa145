#pragma once

#include "HostKit.h"

#include <optional>

// One instance of the bundle set up and prepared as a host would, before its first block.
namespace render
{
struct Setup
{
    juce::String bundlePath;
    double sampleRate = 48000.0;
    int blockSize = 512;
    int channels = 2;
    bool realtime = false;
    std::optional<double> startSeconds; // play-head position of the first sample; none: no play head
    juce::StringPairArray parameters;   // id -> plain value
    bool keyLink = false;
};

/** The bus layout a host offers for this many channels: 16 is 9.1.6, 12 is 7.1.4. */
juce::AudioChannelSet channelSetFor (int channels);

class HostedPlugin
{
public:
    /** A prepared instance, or nullptr with the reason in error. */
    static std::unique_ptr<HostedPlugin> create (const Setup& setup, juce::String& error);
    ~HostedPlugin();

    /** Sets a parameter from a plain value; it reaches the plug-in with the next block. */
    bool setPlainValue (const juce::String& parameterId, double plainValue);

    /** Processes samples [start, start + n) of audio in place and moves the play head on. */
    void process (juce::AudioBuffer<float>& audio, int start, int n);

    /** The latency the plug-in reports now, not the figure the host side last heard of. */
    int getLatencySamples() const;

private:
    class PlayHead;

    HostedPlugin (std::unique_ptr<juce::AudioPluginInstance> instance, std::optional<juce::int64> start);

    std::unique_ptr<juce::AudioPluginInstance> plugin;
    std::unique_ptr<PlayHead> playHead;
    juce::MidiBuffer midi;
};

/** Switches Key Link through the session state, the only way a host reaches it; false when the state does not take it. */
bool setKeyLink (juce::AudioPluginInstance& plugin, bool on);

} // namespace render

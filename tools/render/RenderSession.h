#pragma once

#include "HostedPlugin.h"

#include <optional>

// One offline render of an audio file through the plug-in, with loudness readouts of both ends.
namespace render
{
struct Options
{
    juce::File input, output;
    juce::String bundlePath;
    int blockSize = 512;
    bool realtime = false;
    std::optional<double> startSeconds; // play-head position of the first sample; none: no play head
    juce::StringPairArray parameters;   // id -> plain value
};

struct Loudness
{
    double integrated = -HUGE_VAL; // LUFS
    double range = 0.0;            // LU
    double truePeak = -HUGE_VAL;   // dBTP
};

struct Result
{
    juce::String error; // empty on success
    Loudness input, output;
    int latencySamples = 0;
    juce::int64 samples = 0;
    double sampleRate = 0.0;
    int channels = 0;
    double processCpuSeconds = 0.0; // CPU time spent in the plug-in's process calls alone

    juce::String toJson() const;
};

/** Parses "--in F --out F [--bundle B] [--block N] [--realtime] [--start-seconds S] [id=value ...]". */
std::optional<Options> parseArguments (const juce::StringArray& args, juce::String& error);

Result run (const Options& options);

} // namespace render

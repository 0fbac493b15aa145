#pragma once

#include "HostedPlugin.h"

#include <vector>

// The fixed set of renders that two builds of the plug-in must give alike.
namespace compare
{
/** A parameter moving from one plain value to another between two times; equal times make a step.
    Later moves of the same parameter take over once they start. */
struct Move
{
    juce::String parameterId;
    double from = 0.0, to = 0.0;
    double startSeconds = 0.0, endSeconds = 0.0;
};

struct Case
{
    juce::String name;
    int channels = 2;
    double sampleRate = 48000.0;
    int blockSize = 512;
    double seconds = 8.0;
    bool realtime = false;
    std::optional<double> startSeconds{0.0};
    juce::StringPairArray parameters;
    std::vector<Move> automation;
    bool keyLink = false;         // a second linked instance renders beside the first on one timeline
    double partnerLevelDb = -8.0; // the second instance's programme level
    bool inQuickSet = true;
};

/** Every case, in the order they are rendered and reported. */
const std::vector<Case>& allCases();

/** The same case shortened for a quick run: every time in it scaled by factor. */
Case scaled (const Case& c, double factor);

struct Render
{
    juce::AudioBuffer<float> audio; // a Key Link case has the first instance's channels, then the second's
    std::vector<int> latencies;     // one per instance
};

/** Renders the case through the bundle; nothing, with the reason in error, when it cannot. */
std::optional<Render> renderCase (const Case& c, const juce::String& bundlePath, juce::String& error);

} // namespace compare

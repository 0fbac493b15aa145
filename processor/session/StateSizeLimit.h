#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// A saved host state always passes the restore's own size check.
namespace statesize
{
/** The largest host state a restore accepts, in bytes. */
constexpr int maxStateBytes = 65536;

/** Encodes the state as binary XML; over the limit, drops what this version does not read. */
void encodeWithinLimit (juce::XmlElement& xml, const juce::AudioProcessorValueTreeState& parameters, juce::MemoryBlock& destData);

} // namespace statesize

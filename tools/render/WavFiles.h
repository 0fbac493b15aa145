#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <optional>

// 32-bit float WAV files, which keep every sample the plug-in gave exactly.
namespace render
{
struct WavAudio
{
    juce::AudioBuffer<float> audio;
    double sampleRate = 0.0;
};

/** The file's samples, or nothing when it is not a readable WAV file. */
std::optional<WavAudio> readWav (const juce::File& file);

/** Replaces the file; false when it cannot be written whole. */
bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate);

} // namespace render

#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// The programme every comparison renders: made here, so no reference audio is ever stored.
namespace compare
{
/** Tones and seeded noise that step between levels every 0.75 s, from silence to 6 dB over full scale;
    each channel has its own tone and noise. The same arguments always give the same samples. */
juce::AudioBuffer<float> makeProgramme (int channels, int samples, double sampleRate, int seed, double levelDb);

} // namespace compare

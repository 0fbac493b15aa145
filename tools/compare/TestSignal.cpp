#include "TestSignal.h"

#include <array>
#include <cmath>

namespace compare
{
namespace
{
// The level of each 0.75 s step relative to the programme's level; below -200 is digital silence.
constexpr std::array<double, 8> stepsDb{-18.0, -6.0, 0.0, -30.0, 6.0, -300.0, -12.0, 3.0};
constexpr double stepSeconds = 0.75;
constexpr double toneShare = 0.55, noiseShare = 0.35;
} // namespace

juce::AudioBuffer<float> makeProgramme (int channels, int samples, double sampleRate, int seed, double levelDb)
{
    juce::AudioBuffer<float> audio (channels, samples);
    const int stepLength = juce::jmax (1, (int) std::lround (stepSeconds * sampleRate));

    for (int ch = 0; ch < channels; ++ch)
    {
        juce::Random noise ((juce::int64) seed * 7919 + ch + 1);
        const double frequency = 55.0 * std::pow (1.37, ch) + 11.0 * seed;
        const double phaseStep = juce::MathConstants<double>::twoPi * frequency / sampleRate;
        auto* out = audio.getWritePointer (ch);

        for (int i = 0; i < samples; ++i)
        {
            const auto step = stepsDb[(size_t) ((i / stepLength + ch) % (int) stepsDb.size())];
            const double gain = step < -200.0 ? 0.0 : juce::Decibels::decibelsToGain (levelDb + step, -400.0);
            const double tone = std::sin (phaseStep * i);
            const double hiss = noise.nextDouble() * 2.0 - 1.0; // drawn every sample, so the noise never depends on the steps
            out[i] = (float) (gain * (toneShare * tone + noiseShare * hiss));
        }
    }
    return audio;
}

} // namespace compare

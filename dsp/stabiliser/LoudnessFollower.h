#pragma once

#include "dsp/meters/KWeightingFilter.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <limits>
#include <vector>

namespace k4748dsp
{

// K-weighted loudness sensor of the stabiliser. Its time constant (the sky
// tau, 0.3 .. 3 s) adapts to the level's slope; a raw 50 ms power follows too.
class LoudnessFollower
{
public:
    static constexpr float minTau = 0.3f;
    static constexpr float maxTau = 3.0f;

    /** sampleRate is the base rate; channels are the measured channels (every non-LFE channel). */
    void prepare (double sampleRate, const std::vector<int>& channels);

    void setStepSeconds (double seconds) noexcept;

    /** Any thread: clamps to 0.3 .. 3 s and hands the value to the audio thread,
        which takes it at its next call. */
    void setTau (float newTau) noexcept;

    /** Audio thread: takes a tau handed over by setTau. process and adaptTau call it too. */
    void applyPendingTau() noexcept;

    /** Once per step: moves tau toward the target the slope (dB/s) and amount (0..1) give. */
    void adaptTau (float slope, float amount) noexcept;

    /** Updates both powers over samples start .. start + numSamples - 1 of a base-rate buffer. */
    void process (const juce::AudioBuffer<double>& buffer, int start, int numSamples) noexcept;

    float loudnessLufs() const noexcept;
    float fastLevelDb() const noexcept;

    void reset() noexcept;

    double tauSeconds() const noexcept { return tau; }
    double targetTauSeconds() const noexcept { return targetTau; }
    double tauCoefficient() const noexcept { return tauCoeff; }
    double fastCoefficient() const noexcept { return fastCoeff; }
    double channelWeightValue() const noexcept { return channelWeight; }

private:
    void updateCoefficient() noexcept;
    void updateFastCoefficient() noexcept;

    double sampleRate = 48000.0;
    std::vector<KWeightingFilter> filters;
    std::vector<int> listedChannels;
    double channelWeight = 0.0;
    double kPower = 0.0;
    double tauCoeff = 1.0;
    double fastPower = 0.0;
    double fastCoeff = 1.0;
    double tau = 1.0;
    double targetTau = 1.0;
    double fallingStep = 1.0;
    double risingStep = 1.0;
    double stepDuration = 0.001;

    // NaN while no value waits: the message thread's tau reaches the audio thread only through here.
    std::atomic<float> pendingTau{std::numeric_limits<float>::quiet_NaN()};
};

} // namespace k4748dsp

/*
 * Tracks the mean power of the listed channels in two ways: through K-weighting filters with a
 * variable time constant, and unfiltered with a fixed one of 50 ms. process updates both powers
 * sample by sample, and the level getters turn them into decibels. setTau only posts a value,
 * which process and adaptTau pick up on entry. adaptTau also steers tau by the slope, in steps
 * sized by the duration last given to setStepSeconds.
 */
#include "dsp/stabiliser/LoudnessFollower.h"

#include "dsp/util/LevelMath.h"

#include <algorithm>
#include <cmath>

namespace k4748dsp
{

namespace
{
constexpr double fastSeconds = 0.05;
constexpr double fallingTauSeconds = 0.1;
constexpr double risingTauSeconds = 0.4;
constexpr double silentPower = 1.0e-20;
constexpr float slopePerUnitTau = 40.0f; // dB/s that give a tau of 1 s
constexpr float minSlopeRatio = 0.25f;   // slow slopes give at most 4 s before the clamp

constexpr int maxMeasuredChannels = 64; // pointers kept on the stack per call

// Samples beyond this are taken as this, so that the powers stay finite.
constexpr double inputLimit = 1.0e6;
} // namespace

void LoudnessFollower::prepare (double newSampleRate, const std::vector<int>& channels)
{
    sampleRate = newSampleRate;
    listedChannels = channels;
    filters.assign (listedChannels.size(), KWeightingFilter{});

    for (auto& f : filters)
        f.design (sampleRate);

    // The divisor is the number of listed channels, even those a buffer turns out to lack: with
    // three listed and one missing, two powers are still divided by three.
    channelWeight = listedChannels.empty() ? 0.0 : 1.0 / static_cast<double> (listedChannels.size());
    updateCoefficient();
    updateFastCoefficient();
    // Zero keeps the stored duration and only recomputes the two step coefficients.
    setStepSeconds (0.0);
    reset();
}

void LoudnessFollower::updateFastCoefficient() noexcept
{
    fastCoeff = sampleRate > 0.0 ? 1.0 - std::exp (-1.0 / (sampleRate * fastSeconds)) : 1.0;
}

void LoudnessFollower::setStepSeconds (double seconds) noexcept
{
    if (seconds > 0.0)
        stepDuration = seconds;

    if (sampleRate > 0.0)
    {
        // A duration of 0.1 s covers about 63% of the distance when tau falls, but only about 22%
        // when it rises.
        fallingStep = 1.0 - std::exp (-stepDuration / fallingTauSeconds);
        risingStep = 1.0 - std::exp (-stepDuration / risingTauSeconds);
    }
    else
    {
        fallingStep = 1.0;
        risingStep = 1.0;
    }
}

void LoudnessFollower::updateCoefficient() noexcept
{
    tauCoeff = (sampleRate > 0.0 && tau > 0.0) ? 1.0 - std::exp (-1.0 / (sampleRate * tau)) : 1.0;
}

void LoudnessFollower::setTau (float newTau) noexcept
{
    // NaN marks an empty pendingTau, so it can never be posted as a value.
    if (std::isnan (newTau))
        return;

    pendingTau.store (std::clamp (newTau, minTau, maxTau), std::memory_order_relaxed);
}

void LoudnessFollower::applyPendingTau() noexcept
{
    if (std::isnan (pendingTau.load (std::memory_order_relaxed)))
        return;

    // Taking the value and restoring the marker in one atomic step keeps a setTau that lands in
    // between from being lost.
    const float t = pendingTau.exchange (std::numeric_limits<float>::quiet_NaN(), std::memory_order_relaxed);

    if (std::isnan (t) || static_cast<double> (t) == tau)
        return;

    tau = t;
    targetTau = t;
    updateCoefficient();
}

void LoudnessFollower::adaptTau (float slope, float amount) noexcept
{
    applyPendingTau();

    if (std::isnan (slope))
        slope = 0.0f;

    // A slope of 80 dB/s asks for 0.5 s and one of 20 dB/s for 2 s, before the clamp; the sign of
    // the slope does not matter.
    float d = 1.0f / std::max (std::abs (slope) / slopePerUnitTau, minSlopeRatio);
    d = std::clamp (d, minTau, maxTau);
    const float a = std::isnan (amount) ? 0.0f : std::clamp (amount, 0.0f, 1.0f);
    // The amount blends from a neutral 1 s: with d = 2 and an amount of 0.5 the target is 1.5 s.
    targetTau = (static_cast<double> (d) - 1.0) * static_cast<double> (a) + 1.0;
    tau += (targetTau - tau) * (tau > targetTau ? fallingStep : risingStep);
    tau = std::clamp (tau, static_cast<double> (minTau), static_cast<double> (maxTau));
    updateCoefficient();
}

void LoudnessFollower::process (const juce::AudioBuffer<double>& buffer, int start, int numSamples) noexcept
{
    applyPendingTau();

    // The end is taken from the start as given, so a start of -10 with 64 samples covers samples 0
    // to 53.
    const int end = std::min (start + numSamples, buffer.getNumSamples());
    start = std::max (start, 0);

    if (end <= start)
        return;

    const double* pointers[maxMeasuredChannels];
    KWeightingFilter* channelFilters[maxMeasuredChannels];
    int numPointers = 0;

    for (size_t k = 0; k < listedChannels.size() && numPointers < maxMeasuredChannels; ++k)
    {
        const int c = listedChannels[k];

        if (c >= 0 && c < buffer.getNumChannels())
        {
            pointers[numPointers] = buffer.getReadPointer (c);
            // The filter belongs to the list entry, not to the buffer channel, so skipped entries
            // do not shift the others onto a wrong history.
            channelFilters[numPointers] = &filters[k];
            ++numPointers;
        }
    }

    for (int i = start; i < end; ++i)
    {
        double sumK = 0.0;
        double sumRaw = 0.0;

        for (int p = 0; p < numPointers; ++p)
        {
            const double x = levelmath::sanitise (pointers[p][i], inputLimit);
            const double k = channelFilters[p]->process (x);
            sumK += k * k;
            sumRaw += x * x;
        }

        // With no usable channel both sums are 0 and the powers decay towards silence.
        kPower += (channelWeight * sumK - kPower) * tauCoeff;
        fastPower += (channelWeight * sumRaw - fastPower) * fastCoeff;
    }
}

float LoudnessFollower::loudnessLufs() const noexcept
{
    if (kPower <= silentPower)
        return static_cast<float> (-140.0 - levelmath::loudnessOffset);

    return static_cast<float> (10.0 * std::log10 (kPower) - levelmath::loudnessOffset);
}

float LoudnessFollower::fastLevelDb() const noexcept
{
    if (fastPower <= silentPower)
        return -140.0f;

    return static_cast<float> (10.0 * std::log10 (fastPower));
}

void LoudnessFollower::reset() noexcept
{
    for (auto& f : filters)
        f.reset();

    kPower = 0.0;
    fastPower = 0.0;
    // A value still waiting in pendingTau survives the reset and replaces this 1 s at the next
    // process or adaptTau.
    tau = 1.0;
    targetTau = 1.0;
    tauCoeff = sampleRate > 0.0 ? 1.0 - std::exp (-1.0 / sampleRate) : 1.0;
}

} // namespace k4748dsp

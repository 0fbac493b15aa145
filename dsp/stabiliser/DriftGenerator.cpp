/*
 * Adds a slow sum of three sines to a base level: setEnergy fixes the depths, and next moves the
 * phase on before evaluating the curve.
 */
#include "dsp/stabiliser/DriftGenerator.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace k4748dsp
{

namespace
{
constexpr double frequencyA = 0.17;
constexpr double frequencyB = 0.11;
constexpr double frequencyC = 0.23;

// 17, 11 and 23 whole cycles: wrapping here keeps the phase precise in long sessions
// without changing a single value.
constexpr double commonPeriodSeconds = 100.0;

constexpr double depthBScale = 0.3;
} // namespace

void DriftGenerator::setEnergy (float energy) noexcept
{
    // NaN is caught first because clamp would pass it through.
    const double e = std::isnan (energy) ? 0.0 : std::clamp (static_cast<double> (energy), 0.0, 1.0);
    depthAValue = depthAFor (e);
    depthBValue = depthBFor (e);
}

float DriftGenerator::next (float base, double dt) noexcept
{
    if (dt > 0.0 && std::isfinite (dt))
        phase = std::fmod (phase + dt, commonPeriodSeconds);

    constexpr double twoPi = 2.0 * std::numbers::pi;
    return base + static_cast<float> (driftDb (twoPi * phase, depthAValue, depthBValue));
}

double driftDb (double twoPiSeconds, double depthA, double depthB) noexcept
{
    // Dividing by depthBScale turns depth B back into the energy: at 0.5 the drift stays within
    // 0.15 / 0.3 * 0.275 = 0.1375 dB, and at 0 it vanishes.
    return (std::sin (twoPiSeconds * frequencyA) + std::sin (twoPiSeconds * frequencyB) + std::sin (twoPiSeconds * frequencyC)) / 3.0
           * (depthB / depthBScale * depthA);
}

} // namespace k4748dsp

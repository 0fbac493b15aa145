#pragma once

#include <cmath>

namespace k4748dsp
{

// Level conversions shared by the engine blocks.
namespace levelmath
{
/** Below this a gain is exactly zero. */
inline constexpr float muteDb = -100.0f;

/** Level of a sample treated as no signal at all. */
inline constexpr double floorDb = -150.0;

/** Loudness offset of the standard, taken in single precision. */
inline constexpr double loudnessOffset = static_cast<double> (0.691f);

/** Single-precision dB to gain, exactly 0 at muteDb or below. */
inline float dbToGain (float db) noexcept
{
    return db <= muteDb ? 0.0f : std::pow (10.0f, db * 0.05f);
}

/** Double-precision dB to gain, exactly 0 at muteDb or below. */
inline double dbToGainPrecise (double db) noexcept
{
    return db <= static_cast<double> (muteDb) ? 0.0 : std::pow (10.0, db * 0.05);
}

/** Replaces NaN by 0 and bounds the magnitude, so that no state fed by it can become NaN. */
inline double sanitise (double x, double limit) noexcept
{
    return std::isnan (x) ? 0.0 : (x > limit ? limit : (x < -limit ? -limit : x));
}

} // namespace levelmath

} // namespace k4748dsp

/*
 * Steps a damped mass towards a blend of two dB inputs, or along a straight line when the target
 * is far away. prepare and setComposure set the constants, then step advances position and
 * velocity and returns a value that is never negative. Glide state lasts between steps, so
 * setMotion can resume a half-finished glide.
 */
#include "dsp/stabiliser/SustainFollower.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace k4748dsp
{

namespace
{
// Inputs beyond this are taken as this: a non-finite input must not reach the state.
constexpr float inputLimitDb = 400.0f;

float sanitiseDb (float x) noexcept
{
    return std::isnan (x) ? 0.0f : std::clamp (x, -inputLimitDb, inputLimitDb);
}
} // namespace

void SustainFollower::prepare (double sampleRate, double stepRate) noexcept
{
    // A rate of zero or less keeps the earlier timing; 48000 Hz at 1000 steps per second gives 48
    // samples.
    if (stepRate > 0.0)
    {
        stepDuration = static_cast<float> (1.0 / stepRate);
        stepLength = std::max (1, static_cast<int> (std::lround (sampleRate / stepRate)));
    }

    reset();
}

void SustainFollower::setComposure (float composure) noexcept
{
    const float a = std::isnan (composure) ? 0.0f : std::clamp (composure, 0.0f, 1.0f);
    mass = 1.0f;
    // More composure pulls harder to target and softens the spring to fast: omega falls from pi at
    // 0 to 0.2 pi at 1.
    targetWeight = a + 0.5f;
    const float omega = (0.5f - 0.4f * a) * 2.0f * std::numbers::pi_v<float>;
    springConstant = omega * omega;
    damper = 2.0f * (0.6f + 0.25f * a) * omega;
}

float SustainFollower::step (float fast, float target) noexcept
{
    fast = sanitiseDb (fast);
    target = sanitiseDb (target);

    const float force =
        fixedTargetGain * targetWeight * (target - position) + springConstant * (fast - position) - damper * velocity;
    // Position uses the velocity just updated (semi-implicit Euler), which is steadier than using
    // the old one.
    velocity += force / mass * stepDuration;
    position += velocity * stepDuration;

    if (position < 0.0f)
    {
        position = 0.0f;
        velocity = std::max (velocity, 0.0f);
    }

    if (! gliding && std::abs (target - position) > glideThresholdDb)
    {
        gliding = true;
        glideStart = position;
        // The end is latched, so later targets wait until the glide is done. From 2 to 12 dB the
        // first step gives 2.2.
        glideEnd = target;
        glideCount = 0;
    }

    if (gliding)
    {
        ++glideCount;
        velocity = 0.0f;
        const float r = std::min (static_cast<float> (glideCount) / static_cast<float> (glideSteps), 1.0f);
        position = glideStart + (glideEnd - glideStart) * r;

        if (r >= 1.0f)
            gliding = false;
    }

    // A glide to a negative target can cross zero, so the floor applies again.
    if (position < 0.0f)
    {
        position = 0.0f;
        velocity = std::max (velocity, 0.0f);
    }

    return position;
}

void SustainFollower::reset() noexcept
{
    position = 0.0f;
    velocity = 0.0f;
    gliding = false;
    glideStart = 0.0f;
    glideEnd = 0.0f;
    glideCount = 0;
}

void SustainFollower::setMotion (const Motion& m) noexcept
{
    position = sanitiseDb (m.position);
    velocity = std::isfinite (m.velocity) ? m.velocity : 0.0f;
    gliding = m.gliding;
    glideStart = sanitiseDb (m.glideStart);
    glideEnd = sanitiseDb (m.glideEnd);
    glideCount = std::clamp (m.glideCount, 0, glideSteps);
}

} // namespace k4748dsp

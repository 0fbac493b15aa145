#pragma once

#include <cmath>

namespace k4748dsp
{

// The slope detector's level follower at 8x: a fast attack and a slower release on the peak.
// Inline, so that another serial loop over the same peaks can run it alongside its own chain.
struct LevelFollower
{
    // An input above this is taken as this, so that an infinite peak cannot make the level NaN.
    static constexpr double maxInput = 1.0e15;
    static constexpr double silentLevel = 1.0e-12;

    double attack = 1.0;
    double release = 1.0;
    double level = 0.0;

    /** One peak: levelOut takes the level (1 where silent), audibleOut 1 where audible, else 0.
        The attack or release is a branch: at 8x it follows the waveform and predicts well, and
        keeps the choice off the serial chain, where a mask select would lengthen it. */
    [[gnu::always_inline]] inline void step (double x, double& levelOut, double& audibleOut) noexcept
    {
        if (! (x <= maxInput))
            x = std::isnan (x) ? 0.0 : maxInput;
        if (__builtin_expect_with_probability (x > level, 1, 0.5))
            level += (x - level) * attack;
        else
            level += (x - level) * release;
        levelOut = level > silentLevel ? level : 1.0;
        audibleOut = level > silentLevel ? 1.0 : 0.0;
    }
};

} // namespace k4748dsp

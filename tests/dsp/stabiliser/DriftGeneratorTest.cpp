/*
 * Checks a slow drift added to a base value in dB: next advances a phase in seconds by the given
 * step and returns the base plus the mean of three sines, scaled by an amplitude that depends on
 * the energy. threeSines recomputes that mean from a time the test keeps itself.
 */
#include "dsp/stabiliser/DriftGenerator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace
{
double threeSines (double t)
{
    constexpr double twoPi = 2.0 * std::numbers::pi;
    return (std::sin (twoPi * 0.17 * t) + std::sin (twoPi * 0.11 * t) + std::sin (twoPi * 0.23 * t)) / 3.0;
}
} // namespace

TEST (DriftGenerator, EnergyZeroLeavesTheBaseUnchanged)
{
    k4748dsp::DriftGenerator d;
    d.setEnergy (0.0f);

    for (int i = 0; i < 20000; ++i)
    {
        const float base = 0.37f * static_cast<float> (i % 7) - 1.0f;
        ASSERT_EQ (d.next (base, 0.001), base) << i;
    }
}

TEST (DriftGenerator, AmplitudeGrowsWithEnergy)
{
    for (const float energy : {0.1f, 0.5f, 1.0f, 1.7f, -0.2f})
    {
        k4748dsp::DriftGenerator d;
        d.setEnergy (energy);
        const double e = std::clamp (static_cast<double> (energy), 0.0, 1.0);
        // Energies outside 0 to 1 act as the nearest limit, so 1.7 gives 0.5 dB and -0.2 gives
        // none; 0.5 gives 0.1375 dB.
        const double amplitude = e * (0.05 + 0.45 * e); // dB

        double t = 0.0;
        double largest = 0.0;

        for (int i = 0; i < 100000; ++i)
        {
            const double dt = 0.001 * (1 + i % 3);
            // Added before the comparison because next moves the phase first and then reads the
            // sines.
            t += dt;
            const float v = d.next (2.0f, dt);
            ASSERT_NEAR (v - 2.0f, threeSines (t) * amplitude, 2.0e-6) << energy << " at " << t;
            largest = std::max (largest, std::abs (static_cast<double> (v) - 2.0));
        }

        EXPECT_LE (largest, amplitude + 1.0e-6) << energy;
    }
}

TEST (DriftGenerator, StaysPreciseInLongSessions)
{
    k4748dsp::DriftGenerator d;
    d.setEnergy (1.0f);
    const double dt = 0.001;
    long long steps = 0;

    // Twelve hours of 1 ms steps; the three sines share a 100 s period.
    for (; steps < 12LL * 3600 * 1000; ++steps)
        d.next (0.0f, dt);

    // The last call adds one more step, hence steps + 1. As 43200 s is 432 whole periods, the
    // expected phase is just 0.001 s.
    const double t = std::fmod (static_cast<double> (steps + 1) * dt, 100.0);
    EXPECT_NEAR (d.next (0.0f, dt), threeSines (t) * 0.5, 1.0e-5);
}

TEST (DriftGenerator, BadStepsDoNotMoveThePhase)
{
    k4748dsp::DriftGenerator d;
    d.setEnergy (0.6f);
    // 1.25 has an exact binary form, so the phase can be compared without a tolerance.
    d.next (0.0f, 1.25);

    for (const double dt : {-1.0, 0.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()})
    {
        d.next (0.0f, dt);
        EXPECT_EQ (d.phaseSeconds(), 1.25) << dt;
    }

    d.reset();
    EXPECT_EQ (d.phaseSeconds(), 0.0);
    // At phase 0 all three sines are 0, so the base returns unchanged despite the energy of 0.6.
    EXPECT_EQ (d.next (1.0f, 0.0), 1.0f);
}

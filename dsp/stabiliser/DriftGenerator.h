#pragma once

namespace k4748dsp
{

/** The drift in dB at phase twoPi * t seconds: three sines, scaled by both depths. */
double driftDb (double twoPiSeconds, double depthA, double depthB) noexcept;

// A slow drift of three sines added to the sustained target, scaled by Energy.
class DriftGenerator
{
public:
    /** energy 0..1: depth A = 0.05 + 0.45 e, depth B = 0.3 e. */
    void setEnergy (float energy) noexcept;

    /** Advances by dt seconds and returns base + the drift in dB. */
    float next (float base, double dt) noexcept;

    void reset() noexcept { phase = 0.0; }

    static double depthAFor (double energy) noexcept { return 0.05 + 0.45 * energy; }
    static double depthBFor (double energy) noexcept { return 0.3 * energy; }

    double depthA() const noexcept { return depthAValue; }
    double depthB() const noexcept { return depthBValue; }
    double phaseSeconds() const noexcept { return phase; }

private:
    double depthAValue = 0.275;
    double depthBValue = 0.15;
    double phase = 0.0;
};

} // namespace k4748dsp

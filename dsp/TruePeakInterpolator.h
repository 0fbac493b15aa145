#pragma once

#include <array>

// One channel's inter-sample peak finder: a 32-tap Kaiser-windowed sinc evaluated at the seven
// fractions k/8 between two samples, which with the sample itself is 8x oversampling.
class TruePeakInterpolator
{
public:
    static constexpr int tapCount = 32;
    static constexpr int phaseCount = 7;
    using Taps = std::array<std::array<double, tapCount>, phaseCount>;

    /** Phase p (1..7) interpolates p/8 of the way between two samples; unity gain at DC. */
    static Taps designTaps() noexcept;

    static double besselI0 (double x) noexcept;

    void reset() noexcept;

    /** Takes one sample, returns the largest magnitude of it and of the interpolated points. */
    double process (double x, const Taps& taps) noexcept;

    /** Samples after a reset during which only the sample itself is returned. */
    static constexpr int warmUpSamples = 31;

private:
    std::array<double, 2 * tapCount> ring {};
    int index = 0;
    int warmUp = warmUpSamples;
};

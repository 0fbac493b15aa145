#pragma once

#include <array>
#include <cstddef>

namespace k4748dsp
{

// One channel's inter-sample peak finder: a 32-tap Kaiser-windowed sinc evaluated at the seven
// fractions k/8 between two samples, which with the sample itself is 8x oversampling.
class TruePeakInterpolator
{
public:
    static constexpr int tapCount = 32;
    static constexpr int phaseCount = 7;
    static constexpr int lanes = 8;

    /** Stored tap by tap with the phases side by side (one lane unused), so that the seven
        sums run in parallel lanes while each keeps its own order of addition. */
    struct Taps
    {
        std::array<std::array<double, lanes>, tapCount> byTap{};

        double tap (int phase, int k) const noexcept
        {
            return byTap[static_cast<std::size_t> (k)][static_cast<std::size_t> (phase - 1)];
        }
    };

    /** Phase p (1..7) interpolates p/8 of the way between two samples; unity gain at DC. */
    static Taps designTaps() noexcept;

    /** Bounds on what the taps can make of a sample's history: ring g holds the taps that the
        centred window of 2^(g+1) taps adds to the one inside it, and byRing[g] is the largest
        sum of their magnitudes over the phases, raised by a margin for rounding. */
    struct Reach
    {
        static constexpr int rings = 5;
        std::array<double, rings> byRing{};
    };

    static Reach designReach (const Taps& taps) noexcept;

    static double besselI0 (double x) noexcept;

    void reset() noexcept;

    /** Takes one sample, returns the largest magnitude of it and of the interpolated points. */
    double process (double x, const Taps& taps) noexcept;

    /** The same as n calls of process, peaks[i] raised to the result of sample i: several samples
        are summed side by side, each sum in the same order as process takes it, so the results
        are the same bits. */
    void processBlock (const double* x, int n, double* peaks, const Taps& taps) noexcept;

    /** The largest of floor and of what n calls of process would return, the same bits:
        a sample is interpolated only where its history, weighted by reach, can exceed the
        largest value found so far. */
    double processBlockMaximum (const double* x, int n, double floor, const Taps& taps, const Reach& reach) noexcept;

    /** Samples after a reset during which only the sample itself is returned. */
    static constexpr int warmUpSamples = 31;

private:
    void push (double x) noexcept;

    // processBlockMaximum's body, and the same built for wider instruction sets.
    double search (const double* x, int n, double floor, const Taps& taps, const Reach& reach) noexcept;
    double searchWide (const double* x, int n, double floor, const Taps& taps, const Reach& reach) noexcept;
    double searchAvx2 (const double* x, int n, double floor, const Taps& taps, const Reach& reach) noexcept;
    double searchAvx512 (const double* x, int n, double floor, const Taps& taps, const Reach& reach) noexcept;

    std::array<double, 2 * tapCount> ring{};
    int index = 0;
    int warmUp = warmUpSamples;
};

} // namespace k4748dsp

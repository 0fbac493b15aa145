/*
 * Builds Kaiser-windowed sinc taps and convolves them with a ring of recent samples to find the
 * largest magnitude at and between samples. The taps hold no channel state, so instances can share
 * one set, while each keeps its own ring and warm-up count.
 */
#include "dsp/TruePeakInterpolator.h"

#include <cmath>
#include <numbers>

namespace
{
constexpr double kaiserBeta = 6.0;
constexpr double halfLength = 16.0;
constexpr double seriesTolerance = 1.0e-17;
constexpr int seriesTerms = 64;
} // namespace

// Sums the power series, each term made from the one before by a factor (x / 2)^2 / k^2; for x = 2
// the terms 1, 1, 1/4, 1/36 run towards 2.2796.
double TruePeakInterpolator::besselI0 (double x) noexcept
{
    double sum = 1.0;
    double term = 1.0;
    const double quarterSquare = x * x / 4.0;
    for (int k = 1; k <= seriesTerms; ++k)
    {
        term *= quarterSquare / (static_cast<double> (k) * static_cast<double> (k));
        sum += term;
        if (term < seriesTolerance * sum)
            break;
    }
    return sum;
}

TruePeakInterpolator::Taps TruePeakInterpolator::designTaps() noexcept
{
    Taps taps {};
    const double norm = besselI0 (kaiserBeta);
    for (int p = 1; p <= phaseCount; ++p)
    {
        const auto lane = static_cast<size_t> (p - 1);
        double sum = 0.0;
        for (int k = 0; k < tapCount; ++k)
        {
            // p / 8 is never whole for p from 1 to 7, so t is never 0 and the sinc needs no
            // special case.
            const double t = (15.0 - k) + p / 8.0;
            const double sinc = std::sin (std::numbers::pi * t) / (std::numbers::pi * t);
            const double r = t / halfLength;
            const double window = besselI0 (kaiserBeta * std::sqrt (std::fmax (0.0, 1.0 - r * r))) / norm;
            taps.byTap[static_cast<size_t> (k)][lane] = sinc * window;
            sum += sinc * window;
        }
        for (auto& row : taps.byTap)
            row[lane] /= sum;
    }
    return taps;
}

void TruePeakInterpolator::reset() noexcept
{
    ring.fill (0.0);
    index = 0;
    warmUp = warmUpSamples;
}

double TruePeakInterpolator::process (double x, const Taps& taps) noexcept
{
    // Stepping backwards makes history[k] the sample k steps old, the order the taps were designed
    // in.
    index = index == 0 ? tapCount - 1 : index - 1;
    ring[static_cast<size_t> (index)] = x;
    ring[static_cast<size_t> (index + tapCount)] = x;

    const double magnitude = std::fabs (x);
    // Samples are stored but not filtered until the ring is full: the 32nd call is the first to
    // see no zeros left from reset.
    if (warmUp > 0)
    {
        --warmUp;
        return magnitude;
    }

    std::array<double, lanes> y {};
    const double* history = ring.data() + index;
    for (int k = 0; k < tapCount; ++k)
    {
        const double h = history[k];
        const auto& row = taps.byTap[static_cast<size_t> (k)];
        for (int p = 0; p < lanes; ++p)
            y[static_cast<size_t> (p)] += row[static_cast<size_t> (p)] * h;
    }

    double peak = magnitude;
    for (int p = 0; p < phaseCount; ++p)
    {
        const double v = std::fabs (y[static_cast<size_t> (p)]);
        peak = v > peak ? v : peak;
    }
    return peak;
}

// Eight-lane values stay inside functions built for their width: the note that such a value
// passes differently without AVX-512 concerns no call.
#pragma GCC diagnostic ignored "-Wpsabi"

#include "dsp/meters/TruePeakInterpolator.h"

#include "dsp/util/SimdLevel.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>

namespace k4748dsp
{

// Sanitizer runtimes are not ready when the loader runs a clone's resolver: one build there.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
#define TIDEWELL_AVX2_CLONES
#else
#define TIDEWELL_AVX2_CLONES __attribute__ ((target_clones ("avx2", "default")))
#endif

namespace
{
constexpr double kaiserBeta = 6.0;
constexpr double halfLength = 16.0;
constexpr double seriesTolerance = 1.0e-17;
constexpr int seriesTerms = 64;

// Samples of one pass of processBlock, and how many of them are summed side by side.
constexpr int passLength = 64;
constexpr int together = 4;

// A pass's line: the history before it, then its samples.
constexpr int past = k4748dsp::TruePeakInterpolator::tapCount - 1;
constexpr int lineLength = past + passLength;

// The history (newest first in the ring) oldest first, then the pass's count samples: sample j
// of the pass sees k samples back at line[past + j - k].
[[gnu::always_inline]] inline void fillLine (const double* history, const double* x, int count, double* line) noexcept
{
    for (int m = 0; m < past; ++m)
        line[past - 1 - m] = history[m];
    for (int j = 0; j < count; ++j)
        line[past + j] = x[j];
}
} // namespace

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
    Taps taps{};
    const double norm = besselI0 (kaiserBeta);
    for (int p = 1; p <= phaseCount; ++p)
    {
        const auto lane = static_cast<size_t> (p - 1);
        double sum = 0.0;
        for (int k = 0; k < tapCount; ++k)
        {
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

TruePeakInterpolator::Reach TruePeakInterpolator::designReach (const Taps& taps) noexcept
{
    // A computed sum of 32 products is within 32 units of rounding of the sum of magnitudes;
    // this margin is far above that.
    constexpr double roundingMargin = 1.0 + 1.0e-9;
    constexpr double centre = (tapCount - 1) / 2.0;

    Reach reach{};
    for (int p = 1; p <= phaseCount; ++p)
    {
        std::array<double, Reach::rings> sums{};
        for (int k = 0; k < tapCount; ++k)
        {
            // Tap k lies in the first centred window of 2, 4, 8, 16 or 32 taps that holds it.
            const double distance = std::fabs (k - centre) + 0.5;
            int ring = 0;
            while (ring < Reach::rings - 1 && distance > static_cast<double> (1 << ring))
                ++ring;
            sums[static_cast<size_t> (ring)] += std::fabs (taps.tap (p, k));
        }
        for (size_t g = 0; g < sums.size(); ++g)
            reach.byRing[g] = std::max (reach.byRing[g], sums[g] * roundingMargin);
    }
    return reach;
}

void TruePeakInterpolator::reset() noexcept
{
    ring.fill (0.0);
    index = 0;
    warmUp = warmUpSamples;
}

void TruePeakInterpolator::push (double x) noexcept
{
    index = index == 0 ? tapCount - 1 : index - 1;
    ring[static_cast<size_t> (index)] = x;
    ring[static_cast<size_t> (index + tapCount)] = x;
}

double TruePeakInterpolator::process (double x, const Taps& taps) noexcept
{
    push (x);

    const double magnitude = std::fabs (x);
    if (warmUp > 0)
    {
        --warmUp;
        return magnitude;
    }

    std::array<double, lanes> y{};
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

// Built for AVX2 and for any x86-64; the processor picks one at load time. Without contraction
// both take the same multiplies and adds in the same order.
TIDEWELL_AVX2_CLONES void TruePeakInterpolator::processBlock (const double* x, int n, double* peaks, const Taps& taps) noexcept
{
    for (int start = 0; start < n; start += passLength)
    {
        const int count = std::min (passLength, n - start);
        double line[lineLength];
        fillLine (ring.data() + index, x + start, count, line);

        int j = 0;

        for (; j < count && warmUp > 0; ++j)
        {
            --warmUp;
            peaks[start + j] = std::max (peaks[start + j], std::fabs (line[past + j]));
        }

        for (; j + together <= count; j += together)
        {
            double y[together][lanes]{};

            for (int k = 0; k < tapCount; ++k)
            {
                const auto& row = taps.byTap[static_cast<size_t> (k)];

                for (int t = 0; t < together; ++t)
                {
                    const double h = line[past + j + t - k];

                    for (int p = 0; p < lanes; ++p)
                        y[t][p] += row[static_cast<size_t> (p)] * h;
                }
            }

            for (int t = 0; t < together; ++t)
            {
                double peak = std::fabs (line[past + j + t]);

                for (int p = 0; p < phaseCount; ++p)
                {
                    const double v = std::fabs (y[t][p]);
                    peak = v > peak ? v : peak;
                }

                peaks[start + j + t] = std::max (peaks[start + j + t], peak);
            }
        }

        for (; j < count; ++j)
        {
            double y[lanes]{};

            for (int k = 0; k < tapCount; ++k)
            {
                const double h = line[past + j - k];
                const auto& row = taps.byTap[static_cast<size_t> (k)];

                for (int p = 0; p < lanes; ++p)
                    y[p] += row[static_cast<size_t> (p)] * h;
            }

            double peak = std::fabs (line[past + j]);

            for (int p = 0; p < phaseCount; ++p)
            {
                const double v = std::fabs (y[p]);
                peak = v > peak ? v : peak;
            }

            peaks[start + j] = std::max (peaks[start + j], peak);
        }

        for (int i = 0; i < count; ++i)
            push (x[start + i]);
    }
}

// One body built three times, picked per call: the AVX-512F build keeps contraction off, so
// each lane takes the same multiplies and adds in the same order in all three.
double
TruePeakInterpolator::processBlockMaximum (const double* x, int n, double floor, const Taps& taps, const Reach& reach) noexcept
{
#if defined(__x86_64__) && defined(__GNUC__)
    switch (simd::level())
    {
        case simd::Level::avx512:
            return searchAvx512 (x, n, floor, taps, reach);
        case simd::Level::avx2:
            return searchAvx2 (x, n, floor, taps, reach);
        default:
            break;
    }
#endif
    return search (x, n, floor, taps, reach);
}

#if defined(__x86_64__) && defined(__GNUC__)
__attribute__ ((target ("avx512f"), optimize ("fp-contract=off"))) double
TruePeakInterpolator::searchAvx512 (const double* x, int n, double floor, const Taps& taps, const Reach& reach) noexcept
{
    return searchWide (x, n, floor, taps, reach);
}

__attribute__ ((target ("avx2"))) double
TruePeakInterpolator::searchAvx2 (const double* x, int n, double floor, const Taps& taps, const Reach& reach) noexcept
{
    return search (x, n, floor, taps, reach);
}
#endif

namespace
{
// The eight phase lanes of one sum (one unused) in one value: each lane takes the multiplies and
// adds of its own sum in order, whatever registers the build splits the value into.
using Lanes = double __attribute__ ((vector_size (64)));

[[gnu::always_inline]] inline Lanes loadLanes (const double* p) noexcept
{
    Lanes v;
    std::memcpy (&v, p, sizeof (v));
    return v;
}

// fabs lane by lane: the sign bit cleared.
[[gnu::always_inline]] inline Lanes magnitudes (Lanes v) noexcept
{
    using Bits = std::uint64_t __attribute__ ((vector_size (64)));
    Bits b;
    std::memcpy (&b, &v, sizeof (b));
    b &= 0x7fffffffffffffffull;
    std::memcpy (&v, &b, sizeof (v));
    return v;
}

// to[i] = max (from[i], from[i + half]) for i < count.
[[gnu::always_inline]] inline void widen (const double* __restrict from, double* __restrict to, int count, int half) noexcept
{
    for (int i = 0; i < count; ++i)
        to[i] = from[i] > from[i + half] ? from[i] : from[i + half];
}

// The largest magnitudes of a line of length samples over runs of 2, 4, 8, 16 and 32 samples
// starting at each index.
[[gnu::always_inline]] inline void
widenMagnitudes (const double* line, int length, double (&w)[k4748dsp::TruePeakInterpolator::Reach::rings][lineLength]) noexcept
{
    double magnitude[lineLength];
    for (int i = 0; i < length; ++i)
        magnitude[i] = std::fabs (line[i]);
    for (int g = 0; g < k4748dsp::TruePeakInterpolator::Reach::rings; ++g)
    {
        const int half = 1 << g;
        widen (g == 0 ? magnitude : w[g - 1], w[g], length - half, half);
    }
}

// The largest of best and the phase sums' magnitudes, taken phase by phase.
[[gnu::always_inline]] inline double raise (double best, Lanes y) noexcept
{
    for (int p = 0; p < TruePeakInterpolator::phaseCount; ++p)
    {
        const double v = std::fabs (y[p]);
        best = v > best ? v : best;
    }
    return best;
}
} // namespace

// The same search for the AVX-512F build: the phase sums as eight-lane values and the bounds
// computed ahead, which builds for narrower sets run slower than the plain form below.
[[gnu::always_inline]] inline double
TruePeakInterpolator::searchWide (const double* x, int n, double floor, const Taps& taps, const Reach& reach) noexcept
{
    // Every sample's own magnitude counts, so their largest is where the search starts. Each
    // lane keeps the largest of its samples (NaN never wins a comparison), then the lanes meet.
    double best = floor;
    {
        constexpr int width = 8;
        Lanes top = Lanes{} + floor;
        int i = 0;
        for (; i + width <= n; i += width)
        {
            const Lanes a = magnitudes (loadLanes (x + i));
            top = a > top ? a : top;
        }
        for (int l = 0; l < width; ++l)
            best = top[l] > best ? top[l] : best;
        for (; i < n; ++i)
        {
            const double a = std::fabs (x[i]);
            best = a > best ? a : best;
        }
    }

    for (int start = 0; start < n; start += passLength)
    {
        const int count = std::min (passLength, n - start);

        double line[lineLength];
        fillLine (ring.data() + index, x + start, count, line);
        double w[Reach::rings][lineLength];
        widenMagnitudes (line, past + count, w);

        int j = 0;
        const int warm = std::min (count, warmUp);
        warmUp -= warm;
        j += warm;

        // The history of sample j runs from line[j] (31 back) to line[j + 31] (the sample);
        // the centre of the taps lies between 15 and 16 samples back.
        double bound[passLength];
        for (int i = j; i < count; ++i)
            bound[i] = reach.byRing[0] * w[0][i + 15] + reach.byRing[1] * w[1][i + 14] + reach.byRing[2] * w[2][i + 12] +
                       reach.byRing[3] * w[3][i + 8] + reach.byRing[4] * w[4][i];

        // Samples whose bound exceeds the best so far are gathered and summed four side by side.
        int pending[together];
        int waiting = 0;

        for (; j < count; ++j)
        {
            if (bound[j] <= best)
                continue;

            pending[waiting++] = j;
            if (waiting < together)
                continue;
            waiting = 0;

            Lanes y[together]{};
            for (int k = 0; k < tapCount; ++k)
            {
                const Lanes row = loadLanes (taps.byTap[static_cast<size_t> (k)].data());
                for (int t = 0; t < together; ++t)
                    y[t] += row * line[past + pending[t] - k];
            }
            for (int t = 0; t < together; ++t)
                best = raise (best, y[t]);
        }

        for (int t = 0; t < waiting; ++t)
        {
            Lanes y{};
            for (int k = 0; k < tapCount; ++k)
                y += loadLanes (taps.byTap[static_cast<size_t> (k)].data()) * line[past + pending[t] - k];
            best = raise (best, y);
        }

        for (int i = 0; i < count; ++i)
            push (x[start + i]);
    }
    return best;
}

[[gnu::always_inline]] inline double
TruePeakInterpolator::search (const double* x, int n, double floor, const Taps& taps, const Reach& reach) noexcept
{
    // Every sample's own magnitude counts, so their largest is where the search starts.
    double best = floor;
    for (int i = 0; i < n; ++i)
    {
        const double a = std::fabs (x[i]);
        best = a > best ? a : best;
    }

    for (int start = 0; start < n; start += passLength)
    {
        const int count = std::min (passLength, n - start);

        double line[lineLength];
        fillLine (ring.data() + index, x + start, count, line);
        double w[Reach::rings][lineLength];
        widenMagnitudes (line, past + count, w);

        int j = 0;
        const int warm = std::min (count, warmUp);
        warmUp -= warm;
        j += warm;

        // Samples whose bound exceeds the best so far are gathered and summed four side by side.
        int pending[together];
        int waiting = 0;

        for (; j < count; ++j)
        {
            // The history of sample j runs from line[j] (31 back) to line[j + 31] (the sample);
            // the centre of the taps lies between 15 and 16 samples back.
            const double bound = reach.byRing[0] * w[0][j + 15] + reach.byRing[1] * w[1][j + 14] +
                                 reach.byRing[2] * w[2][j + 12] + reach.byRing[3] * w[3][j + 8] + reach.byRing[4] * w[4][j];
            if (bound <= best)
                continue;

            pending[waiting++] = j;
            if (waiting < together)
                continue;
            waiting = 0;

            double y[together][lanes]{};
            for (int k = 0; k < tapCount; ++k)
            {
                const auto& row = taps.byTap[static_cast<size_t> (k)];
                for (int t = 0; t < together; ++t)
                {
                    const double h = line[past + pending[t] - k];
                    for (int p = 0; p < lanes; ++p)
                        y[t][p] += row[static_cast<size_t> (p)] * h;
                }
            }
            for (int t = 0; t < together; ++t)
                for (int p = 0; p < phaseCount; ++p)
                {
                    const double v = std::fabs (y[t][p]);
                    best = v > best ? v : best;
                }
        }

        for (int t = 0; t < waiting; ++t)
        {
            double y[lanes]{};
            for (int k = 0; k < tapCount; ++k)
            {
                const double h = line[past + pending[t] - k];
                const auto& row = taps.byTap[static_cast<size_t> (k)];
                for (int p = 0; p < lanes; ++p)
                    y[p] += row[static_cast<size_t> (p)] * h;
            }
            for (int p = 0; p < phaseCount; ++p)
            {
                const double v = std::fabs (y[p]);
                best = v > best ? v : best;
            }
        }

        for (int i = 0; i < count; ++i)
            push (x[start + i]);
    }
    return best;
}

} // namespace k4748dsp

// Offline designer of the oversampler's three 2x stages (65, 49 and 33 taps).
//
// Each stage is a low-delay FIR low-pass found as a weighted complex minimax fit
// (Lawson's iteratively reweighted least squares) with two exact linear
// constraints: sum(h) = 1 and sum((-1)^k h) = 0 (DC gain 1, a zero at the stage's
// Nyquist). Up to a lock frequency the pass band target is exp(-j w D), which pins
// the low-frequency delay; above it only the magnitude is fitted (the target phase
// follows the filter's own), so the filter is free to act like a minimum-phase one
// near the band edge. In the transition band the gain is held at or below unity,
// so no stage lifts the residual images of another.
//
// Delay budget: the round trip delays by sum over stages of (2 D_i - 1) / rate_i
// base samples. Stage 1 has the narrowest transition and gets most of it; stage 3
// is given a fixed delay and stage 2's is chosen so the round trip lands on the
// latency the plug-in compensates.
//
// The normal build makes build/tools/tidewell_design, and a test checks that it
// writes dsp/oversampling/OversamplerCoefficients.cpp exactly. Run (writes the table source):
//   build/tools/tidewell_design dsp/oversampling/OversamplerCoefficients.cpp
//   build/tools/tidewell_design --report                  (figures only)
//   build/tools/tidewell_design --sweep STAGE D0 D1 [STEP] (one stage's figures over a range of delays)

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
using cplx = std::complex<double>;

constexpr double pi = 3.14159265358979323846;
constexpr double baseRate = 48000.0;
constexpr double audioTop = 20000.0;
constexpr double audioTop441 = 20000.0 / 44100.0 * 48000.0; // 20 kHz at 44.1 kHz, in 48 kHz terms
constexpr double targetRoundTrip = 3.335925;                // base samples, up and down
constexpr double probeFrequency = 1000.0;

struct Stage
{
    int taps;
    int factor;        // the stage runs at factor x base rate
    double lockHz;     // phase locked to the delay up to here
    double passWeight; // Chebyshev weight of the pass band against the stop band
    double delay;      // nominal delay in stage samples (stage 2's is trimmed)
};

Stage stagesDefault[3] = {
    { 65, 2, 2500.0, 0.08, 3.1 },
    { 49, 4, 3000.0, 0.5, 1.74 },
    { 33, 8, 6000.0, 0.3, 1.0 },
};

// Pass band (cycles per stage sample) is what 0..20 kHz becomes; the stop band is
// what would fold into 0..20 kHz at the stage's 2:1 step.
struct Band
{
    double passEdge;     // 20 kHz at 48 kHz
    double passEdgeWide; // 20 kHz at 44.1 kHz
    double stopEdge;
};

Band bandFor (const Stage& s)
{
    const double rate = baseRate * s.factor;
    return { audioTop / rate, audioTop441 / rate, (rate * 0.5 - audioTop) / rate };
}

cplx response (const std::vector<double>& h, double f)
{
    cplx r = 0.0;
    for (size_t k = 0; k < h.size(); ++k)
        r += h[k] * std::polar (1.0, -2 * pi * f * (double) k);
    return r;
}

double phaseDelay (const std::vector<double>& h, double f)
{
    return -std::arg (response (h, f)) / (2 * pi * f);
}

// Solves a x = b in place by Gaussian elimination with partial pivoting.
std::vector<double> solve (std::vector<long double> a, std::vector<long double> b, int n)
{
    for (int c = 0; c < n; ++c)
    {
        int p = c;
        for (int r = c + 1; r < n; ++r)
            if (std::fabs (a[(size_t) (r * n + c)]) > std::fabs (a[(size_t) (p * n + c)]))
                p = r;
        if (p != c)
        {
            for (int k = 0; k < n; ++k)
                std::swap (a[(size_t) (c * n + k)], a[(size_t) (p * n + k)]);
            std::swap (b[(size_t) c], b[(size_t) p]);
        }
        for (int r = c + 1; r < n; ++r)
        {
            const long double m = a[(size_t) (r * n + c)] / a[(size_t) (c * n + c)];
            if (m == 0)
                continue;
            for (int k = c; k < n; ++k)
                a[(size_t) (r * n + k)] -= m * a[(size_t) (c * n + k)];
            b[(size_t) r] -= m * b[(size_t) c];
        }
    }
    std::vector<double> x ((size_t) n);
    for (int r = n - 1; r >= 0; --r)
    {
        long double s = b[(size_t) r];
        for (int k = r + 1; k < n; ++k)
            s -= a[(size_t) (r * n + k)] * x[(size_t) k];
        x[(size_t) r] = (double) (s / a[(size_t) (r * n + r)]);
    }
    return x;
}

enum class Kind
{
    locked,     // target exp(-j w D)
    magnitude,  // target unit magnitude, own phase
    transition, // gain at most one
    stop        // target zero
};

struct Point
{
    double f;
    Kind kind;
    double weight; // Chebyshev weight
    cplx target;
    double lambda = 1.0; // Lawson multiplier
};

struct Design
{
    std::vector<double> h;
    double stopDb = 0;        // worst stop-band level, dB
    double passDevDb = 0;     // worst |20 log |H|| over the pass band at 48 kHz
    double passDevWideDb = 0; // the same to 20 kHz at 44.1 kHz
    double delayAtProbe = 0;  // phase delay at 1 kHz, stage samples
    double peakDb = 0;        // largest gain anywhere, dB
};

// Weighted least squares with the two constraints, through the Toeplitz normal matrix.
std::vector<double> leastSquares (const std::vector<Point>& grid, int n)
{
    std::vector<long double> r ((size_t) n, 0.0L);
    std::vector<long double> rhs ((size_t) n, 0.0L);
    for (const auto& p : grid)
    {
        const double w = p.lambda * p.weight * p.weight;
        for (int k = 0; k < n; ++k)
        {
            const cplx e = std::polar (1.0, -2 * pi * p.f * k);
            r[(size_t) k] += w * e.real();
            // Re (conj (e_k) * target)
            rhs[(size_t) k] += w * (e.real() * p.target.real() + e.imag() * p.target.imag());
        }
    }
    const int m = n + 2;
    std::vector<long double> a ((size_t) (m * m), 0.0L), b ((size_t) m, 0.0L);
    for (int i = 0; i < n; ++i)
    {
        for (int k = 0; k < n; ++k)
            a[(size_t) (i * m + k)] = r[(size_t) std::abs (i - k)];
        b[(size_t) i] = rhs[(size_t) i];
        a[(size_t) (n * m + i)] = a[(size_t) (i * m + n)] = 1.0L;
        const long double alt = (i % 2 == 0) ? 1.0L : -1.0L;
        a[(size_t) ((n + 1) * m + i)] = a[(size_t) (i * m + n + 1)] = alt;
    }
    b[(size_t) n] = 1.0L;
    b[(size_t) (n + 1)] = 0.0L;
    const auto x = solve (a, b, m);
    return { x.begin(), x.begin() + n };
}

Design measure (const std::vector<double>& h, const Stage& s)
{
    const Band band = bandFor (s);
    Design d;
    d.h = h;
    double worstStop = 0, peak = 0;
    for (int i = 0; i <= 4000; ++i)
    {
        worstStop = std::max (worstStop, std::abs (response (h, band.stopEdge + (0.5 - band.stopEdge) * i / 4000.0)));
        peak = std::max (peak, std::abs (response (h, 0.5 * i / 4000.0)));
    }
    d.stopDb = 20 * std::log10 (worstStop);
    d.peakDb = 20 * std::log10 (peak);
    for (int i = 0; i <= 2000; ++i)
    {
        const double f = band.passEdgeWide * i / 2000.0;
        const double dev = std::fabs (20 * std::log10 (std::abs (response (h, f))));
        if (f <= band.passEdge)
            d.passDevDb = std::max (d.passDevDb, dev);
        d.passDevWideDb = std::max (d.passDevWideDb, dev);
    }
    d.delayAtProbe = phaseDelay (h, probeFrequency / (baseRate * s.factor));
    return d;
}

Design design (const Stage& s, double delay)
{
    const Band band = bandFor (s);
    const double rate = baseRate * s.factor;
    const double lock = s.lockHz / rate;
    constexpr int passPoints = 700;
    constexpr int transitionPoints = 200;
    constexpr int stopPoints = 900;
    constexpr int iterations = 400;
    constexpr double wideWeightRatio = 0.5; // the 44.1 kHz top band has twice the tolerance
    constexpr double transitionWeight = 1.0;

    std::vector<Point> grid;
    for (int i = 0; i <= passPoints; ++i)
    {
        const double f = band.passEdgeWide * i / passPoints;
        const double w = f <= band.passEdge ? s.passWeight : s.passWeight * wideWeightRatio;
        const cplx t = std::polar (1.0, -2 * pi * f * delay);
        grid.push_back ({ f, f <= lock ? Kind::locked : Kind::magnitude, w, t });
    }
    for (int i = 1; i < transitionPoints; ++i)
        grid.push_back ({ band.passEdgeWide + (band.stopEdge - band.passEdgeWide) * i / transitionPoints,
                         Kind::transition,
                         transitionWeight,
                         0.0 });
    for (int i = 0; i <= stopPoints; ++i)
        grid.push_back ({ band.stopEdge + (0.5 - band.stopEdge) * i / stopPoints, Kind::stop, 1.0, 0.0 });

    std::vector<double> h;
    for (int it = 0; it < iterations; ++it)
    {
        h = leastSquares (grid, s.taps);

        // Lawson: each point's multiplier grows with its weighted error.
        double sum = 0;
        for (auto& p : grid)
        {
            const cplx r = response (h, p.f);
            if (p.kind == Kind::magnitude)
                p.target = std::polar (1.0, std::arg (r));
            else if (p.kind == Kind::transition)
                p.target = std::abs (r) > 1.0 ? r / std::abs (r) : r;
            const double e = p.weight * std::abs (r - p.target);
            p.lambda *= e;
            sum += p.lambda;
        }
        // A floor keeps points that once met their target from dropping out for good.
        const double floor = 1e-9;
        for (auto& p : grid)
            p.lambda = std::max (p.lambda / sum, floor);
    }
    return measure (h, s);
}

// Round-trip delay in base samples: each stage filters twice at its own rate, and
// the decimator's output m reads the filtered sample 2m + 1 (one stage sample early).
double roundTrip (const Design* d)
{
    const int factors[3] = { 2, 4, 8 };
    double total = 0;
    for (int i = 0; i < 3; ++i)
        total += (2 * d[i].delayAtProbe - 1) / factors[i];
    return total;
}

struct Cascade
{
    double rejectionDb;    // worst image (up) or alias (down) level over 0..20 kHz content, dB
    double rippleDb;       // worst round-trip gain error over 20 Hz..20 kHz at 48 kHz, dB
    double ripple441Db;    // the same at 44.1 kHz
    double roundTripDelay; // 1 kHz phase delay of the round trip, base samples
};

// The three stages in cascade at F Hz (the 8x stream, base rate fs).
cplx cascade (const Design* d, double fs, double hz)
{
    return response (d[0].h, hz / (2 * fs)) * response (d[1].h, hz / (4 * fs)) * response (d[2].h, hz / (8 * fs));
}

// Round-trip gain error in dB at f, counting the tone's own images that the way
// down folds back onto it (at worst phase).
double roundTripErrorDb (const Design* d, double fs, double f)
{
    const double direct = std::norm (cascade (d, fs, f));
    double folded = 0;
    for (int k = 1; k < 8; ++k)
        folded += std::norm (cascade (d, fs, f + k * fs));
    return std::max (std::fabs (20 * std::log10 (direct + folded)), std::fabs (20 * std::log10 (direct - folded)));
}

Cascade evaluate (const Design* d)
{
    Cascade c{};
    double worst = 0;
    for (int k = 1; k <= 7; ++k)
        for (int i = 0; i <= 800; ++i)
        {
            const double f = audioTop * i / 800.0;
            worst = std::max (worst, std::abs (cascade (d, baseRate, k * baseRate + f)));
            worst = std::max (worst, std::abs (cascade (d, baseRate, k * baseRate - f)));
        }
    c.rejectionDb = 20 * std::log10 (worst);
    for (int i = 0; i <= 2000; ++i)
    {
        const double f = 20.0 + (audioTop - 20.0) * i / 2000.0;
        c.rippleDb = std::max (c.rippleDb, roundTripErrorDb (d, baseRate, f));
        c.ripple441Db = std::max (c.ripple441Db, roundTripErrorDb (d, 44100.0, f));
    }
    c.roundTripDelay = roundTrip (d);
    return c;
}

bool writeTable (const char* path, const Design* d, const Stage* stages, const Cascade& c)
{
    FILE* f = std::fopen (path, "w");
    if (! f)
    {
        std::perror (path);
        return false;
    }
    std::fprintf (f, "// Generated by tools/design/HalfBandDesign.cpp: do not edit by hand.\n");
    std::fprintf (f, "#include \"dsp/oversampling/OversamplerCoefficients.h\"\n\nnamespace k4748dsp::oversamplercoefficients\n{\n");
    std::fprintf (f, "// Stage figures at a 48 kHz base rate (stop band = what folds into 0..20 kHz):\n");
    for (int i = 0; i < 3; ++i)
        std::fprintf (
            f,
            "//   %d taps: stop band %.1f dB, pass band +-%.4f dB (+-%.4f dB to 20 kHz at 44.1 kHz), 1 kHz delay %.4f\n",
            stages[i].taps,
            d[i].stopDb,
            d[i].passDevDb,
            d[i].passDevWideDb,
            d[i].delayAtProbe);
    std::fprintf (f,
                  "// Cascade: images and aliases %.1f dB, round trip +-%.4f dB (+-%.4f dB at 44.1 kHz), 1 kHz delay %.6f\n",
                  c.rejectionDb,
                  c.rippleDb,
                  c.ripple441Db,
                  c.roundTripDelay);
    std::fprintf (f, "const std::array<double, totalTaps> table {\n");
    for (int i = 0; i < 3; ++i)
    {
        std::fprintf (f, "    // stage %d, %d taps\n", i + 1, stages[i].taps);
        for (double v : d[i].h)
            std::fprintf (f, "    %.17g,\n", v);
    }
    std::fprintf (f, "};\n\n} // namespace k4748dsp::oversamplercoefficients\n");

    // A full disk shows up in the stream's error flag or at closing, not in each fprintf.
    const bool failed = std::ferror (f) != 0;
    if (std::fclose (f) != 0 || failed)
    {
        std::perror (path);
        return false;
    }
    return true;
}

void print (const Design& d, int stage)
{
    std::printf ("stage %d: 1 kHz delay %.5f, stop %.2f dB, pass +-%.5f dB, wide +-%.5f dB, peak %.4f dB\n",
                 stage,
                 d.delayAtProbe,
                 d.stopDb,
                 d.passDevDb,
                 d.passDevWideDb,
                 d.peakDb);
}
} // namespace

int main (int argc, char** argv)
{
    Stage* stages = stagesDefault;
    // Overrides for experiments: HB_<field><stage>, e.g. HB_W1=12 HB_D3=1.2 HB_L1=8000.
    for (int i = 0; i < 3; ++i)
    {
        char name[16];
        std::snprintf (name, sizeof (name), "HB_W%d", i + 1);
        if (const char* v = std::getenv (name))
            stages[i].passWeight = std::atof (v);
        std::snprintf (name, sizeof (name), "HB_D%d", i + 1);
        if (const char* v = std::getenv (name))
            stages[i].delay = std::atof (v);
        std::snprintf (name, sizeof (name), "HB_L%d", i + 1);
        if (const char* v = std::getenv (name))
            stages[i].lockHz = std::atof (v);
    }

    if (argc > 4 && std::strcmp (argv[1], "--sweep") == 0)
    {
        const int s = std::atoi (argv[2]) - 1;
        const double step = argc > 5 ? std::atof (argv[5]) : 0.1;
        for (double delay = std::atof (argv[3]); delay <= std::atof (argv[4]) + 1e-9; delay += step)
        {
            std::printf ("D %.2f  ", delay);
            print (design (stages[s], delay), s + 1);
            std::fflush (stdout);
        }
        return 0;
    }

    Design d[3];
    d[0] = design (stages[0], stages[0].delay);
    d[2] = design (stages[2], stages[2].delay);
    // The delay stage 2 must bring for the round trip to land on the target.
    const double needed2 = ((targetRoundTrip - (2 * d[0].delayAtProbe - 1) / 2 - (2 * d[2].delayAtProbe - 1) / 8) * 4 + 1) / 2;
    // The fit's delay follows the nominal one only roughly, so scan nominal delays
    // near it and keep the deepest stop band among those that land on the target.
    constexpr double scanHalfWidth = 0.02, scanStep = 0.002, delayTolerance = 0.001;
    Design best[3];
    double bestRejection = 1e9, bestNominal = 0;
    for (double nominal = needed2 - scanHalfWidth; nominal <= needed2 + scanHalfWidth + 1e-9; nominal += scanStep)
    {
        d[1] = design (stages[1], nominal);
        const auto c = evaluate (d);
        if (std::fabs (c.roundTripDelay - targetRoundTrip) < delayTolerance && c.rejectionDb < bestRejection)
        {
            bestRejection = c.rejectionDb;
            bestNominal = nominal;
            std::copy (d, d + 3, best);
        }
    }
    if (bestRejection > 0)
    {
        std::fprintf (stderr, "no stage 2 design lands on the round-trip delay\n");
        return 1;
    }
    std::copy (best, best + 3, d);
    const double x1 = bestNominal;

    const auto c = evaluate (d);
    for (int i = 0; i < 3; ++i)
        print (d[i], i + 1);
    std::printf ("stage 2 nominal delay %.5f\n", x1);
    std::printf ("cascade: rejection %.2f dB, round trip +-%.4f dB (44.1 kHz +-%.4f dB), 1 kHz delay %.6f base samples\n",
                 c.rejectionDb,
                 c.rippleDb,
                 c.ripple441Db,
                 c.roundTripDelay);

    if (argc > 1 && std::strcmp (argv[1], "--report") != 0 && ! writeTable (argv[1], d, stages, c))
        return 1;
    return 0;
}

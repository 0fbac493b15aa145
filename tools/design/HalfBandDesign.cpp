// Offline designer of the oversampler's three 2x stages (65, 49 and 33 taps).
//
// Each stage is a low-delay FIR low-pass fitted by weighted complex least squares
// to exp(-j w D) in its pass band and to zero in its stop band, with two exact
// linear constraints: sum(h) = 1 and sum((-1)^k h) = 0 (DC gain 1, a zero at the
// stage's Nyquist). Lawson's reweighting pushes the stop band towards equiripple.
// The stage delays are chosen so that the up and down round trip delays a 1 kHz
// tone by the latency the plug-in compensates.
//
// Build and run (writes the table source):
//   g++ -O2 -std=c++20 -o /tmp/hbdesign tools/design/HalfBandDesign.cpp
//   /tmp/hbdesign dsp/OversamplerCoefficients.cpp
//   /tmp/hbdesign --report           (figures only)

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr double baseRate = 48000.0;
constexpr double audioTop = 20000.0;
constexpr double audioTop441 = 20000.0 / 44100.0 * 48000.0; // 20 kHz at 44.1 kHz, in 48 kHz terms
constexpr double targetRoundTrip = 3.335925;                // base samples, up and down
constexpr double probeFrequency = 1000.0;
constexpr double defaultLockHz = 4000.0;
constexpr double defaultDelay1 = 2.0;
constexpr double defaultPassWeight1 = 3.0;
constexpr double defaultDelay3 = 1.5;
constexpr double defaultPassWeight2 = 1.0;

struct Stage
{
    int taps;
    int factor; // the stage runs at factor x base rate
};

// Pass band at the stage rate (cycles per sample) is what 0..20 kHz becomes; the
// stop band is what would fold into 0..20 kHz at the stage's 2:1 step.
struct Band
{
    double passEdge;     // tight pass band (20 kHz at 48 kHz)
    double passEdgeWide; // looser pass band (20 kHz at 44.1 kHz)
    double stopEdge;
};

Band bandFor (const Stage& s)
{
    const double rate = baseRate * s.factor;
    return { audioTop / rate, audioTop441 / rate, (rate * 0.5 - audioTop) / rate };
}

struct Complex
{
    double re, im;
};

Complex response (const std::vector<double>& h, double f)
{
    double re = 0, im = 0;
    for (size_t k = 0; k < h.size(); ++k)
    {
        re += h[k] * std::cos (2 * pi * f * (double) k);
        im -= h[k] * std::sin (2 * pi * f * (double) k);
    }
    return { re, im };
}

double magnitude (const std::vector<double>& h, double f)
{
    const auto r = response (h, f);
    return std::hypot (r.re, r.im);
}

double phaseDelay (const std::vector<double>& h, double f)
{
    const auto r = response (h, f);
    return -std::atan2 (r.im, r.re) / (2 * pi * f);
}

// Solves the symmetric system in place by Gaussian elimination with partial pivoting.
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

struct Design
{
    std::vector<double> h;
    double stopDb = 0;       // worst stop-band level, dB
    double passDevDb = 0;    // worst |20 log |H|| over the tight pass band
    double passDevWideDb = 0;
    double delayAtProbe = 0; // phase delay at 1 kHz, stage samples
    double peakDb = 0;       // largest gain anywhere, dB
};

struct Point
{
    double f;
    double weight;
    bool pass;
    double targetPhase; // desired phase in the pass band, radians
    bool fixedWeight = false;
    double targetMagnitude = 1.0;
};

// The pass-band target is exp(-j w delay) times an optional equaliser (stage 2
// flattens what stage 1 leaves in the pass band, so stage 1 may trade pass-band
// accuracy for stop-band depth).
using Equaliser = std::function<Complex (double)>;

Design design (const Stage& s, double delay, int lawsonIterations, double lockEdge, double passWeight = 1.0, const Equaliser& eq = {})
{
    const Band band = bandFor (s);
    const int n = s.taps;
    constexpr int passPoints = 600;
    constexpr int stopPoints = 900;
    const double tightWeight = passWeight;
    const double wideWeight = 0.3 * passWeight;
    constexpr double stopWeight = 30.0;
    constexpr double transitionWeight = 0.05;

    std::vector<Point> grid;
    for (int i = 0; i <= passPoints; ++i)
    {
        const double f = band.passEdgeWide * i / passPoints;
        const Complex e = eq ? eq (f) : Complex { 1.0, 0.0 };
        grid.push_back ({ f, f <= band.passEdge ? tightWeight : wideWeight, true, -2 * pi * f * delay + std::atan2 (e.im, e.re), false, std::hypot (e.re, e.im) });
    }
    for (int i = 0; i <= stopPoints; ++i)
        grid.push_back ({ band.stopEdge + (0.5 - band.stopEdge) * i / stopPoints, stopWeight, false, 0.0 });
    // A light pull towards a raised-cosine roll-off between the bands keeps the
    // gain there below unity, so the other stages' residual images are never lifted.
    constexpr int transitionPoints = 300;
    for (int i = 1; i < transitionPoints; ++i)
    {
        const double x = (double) i / transitionPoints;
        const double f = band.passEdgeWide + (band.stopEdge - band.passEdgeWide) * x;
        grid.push_back ({ f, transitionWeight, true, -2 * pi * f * delay, true, 0.5 * (1 + std::cos (pi * x)) });
    }

    std::vector<double> h;
    for (int it = 0; it <= lawsonIterations; ++it)
    {
        const int m = n + 2;
        std::vector<long double> a ((size_t) (m * m), 0.0L), b ((size_t) m, 0.0L);
        std::vector<double> c ((size_t) n), sn ((size_t) n);
        for (const auto& p : grid)
        {
            for (int k = 0; k < n; ++k)
            {
                c[(size_t) k] = std::cos (2 * pi * p.f * k);
                sn[(size_t) k] = std::sin (2 * pi * p.f * k);
            }
            for (int r = 0; r < n; ++r)
            {
                const double wr = p.weight * c[(size_t) r];
                const double ws = p.weight * sn[(size_t) r];
                for (int k = r; k < n; ++k)
                    a[(size_t) (r * m + k)] += wr * c[(size_t) k] + ws * sn[(size_t) k];
                if (p.pass)
                    b[(size_t) r] += p.targetMagnitude * (wr * std::cos (p.targetPhase) - ws * std::sin (p.targetPhase));
            }
        }
        for (int r = 0; r < n; ++r)
            for (int k = 0; k < r; ++k)
                a[(size_t) (r * m + k)] = a[(size_t) (k * m + r)];
        // Constraints: sum h = 1 and alternating sum = 0.
        for (int k = 0; k < n; ++k)
        {
            a[(size_t) (n * m + k)] = a[(size_t) (k * m + n)] = 1.0L;
            const long double alt = (k % 2 == 0) ? 1.0L : -1.0L;
            a[(size_t) ((n + 1) * m + k)] = a[(size_t) (k * m + n + 1)] = alt;
        }
        b[(size_t) n] = 1.0L;
        b[(size_t) (n + 1)] = 0.0L;

        const auto x = solve (a, b, m);
        h.assign (x.begin(), x.begin() + n);

        if (it == lawsonIterations)
            break;

        // Lawson: weight grows where the error is large (stop band only, and the
        // tight pass band, so both approach equiripple).
        double sumStop = 0, sumPass = 0;
        std::vector<double> err (grid.size());
        for (size_t i = 0; i < grid.size(); ++i)
        {
            const auto r = response (h, grid[i].f);
            if (grid[i].pass)
                err[i] = std::hypot (r.re - grid[i].targetMagnitude * std::cos (grid[i].targetPhase), r.im - grid[i].targetMagnitude * std::sin (grid[i].targetPhase));
            else
                err[i] = std::hypot (r.re, r.im);
        }
        // Above the locked band only the magnitude matters: follow the phase the
        // filter itself settles on.
        for (auto& p : grid)
            if (p.pass && p.f > lockEdge)
            {
                const auto r = response (h, p.f);
                p.targetPhase = std::atan2 (r.im, r.re);
            }
        for (size_t i = 0; i < grid.size(); ++i)
        {
            if (grid[i].fixedWeight)
                continue;
            grid[i].weight *= err[i];
            (grid[i].pass ? sumPass : sumStop) += grid[i].weight;
        }
        // Keep the pass/stop balance fixed.
        for (auto& p : grid)
            if (! p.fixedWeight)
                p.weight = p.pass ? p.weight / sumPass * (passPoints * tightWeight)
                                  : p.weight / sumStop * (stopPoints * stopWeight);
    }

    Design d;
    d.h = h;
    double worstStop = 0;
    for (int i = 0; i <= 4000; ++i)
        worstStop = std::max (worstStop, magnitude (h, band.stopEdge + (0.5 - band.stopEdge) * i / 4000.0));
    d.stopDb = 20 * std::log10 (worstStop);
    for (int i = 0; i <= 2000; ++i)
    {
        const double f = band.passEdgeWide * i / 2000.0;
        const double dev = std::fabs (20 * std::log10 (magnitude (h, f)));
        if (f <= band.passEdge)
            d.passDevDb = std::max (d.passDevDb, dev);
        d.passDevWideDb = std::max (d.passDevWideDb, dev);
    }
    d.delayAtProbe = phaseDelay (h, probeFrequency / (baseRate * s.factor));
    double peak = 0;
    for (int i = 0; i <= 4000; ++i)
        peak = std::max (peak, magnitude (h, 0.5 * i / 4000.0));
    d.peakDb = 20 * std::log10 (peak);
    return d;
}

// Round-trip delay in base samples: each stage filters twice at its own rate, and
// the decimator's output m reads the filtered sample 2m + 1 (one stage sample early).
double roundTrip (const double stageDelay[3])
{
    const int factors[3] = { 2, 4, 8 };
    double total = 0;
    for (int i = 0; i < 3; ++i)
        total += (2 * stageDelay[i] - 1) / factors[i];
    return total;
}

void writeTableImpl (const char* path, const Design* d, const Stage* stages, double rejection, double ripple, double ripple441, double trip)
{
    FILE* f = std::fopen (path, "w");
    if (! f)
    {
        std::perror (path);
        return;
    }
    std::fprintf (f, "// Generated by tools/design/HalfBandDesign.cpp: do not edit by hand.\n");
    std::fprintf (f, "#include \"dsp/OversamplerCoefficients.h\"\n\nnamespace oversamplercoefficients\n{\n");
    std::fprintf (f, "// Stage figures at a 48 kHz base rate (stop band = what folds into 0..20 kHz):\n");
    for (int i = 0; i < 3; ++i)
        std::fprintf (f, "//   %d taps: stop band %.1f dB, pass band +-%.4f dB (+-%.4f dB to 20 kHz at 44.1 kHz), 1 kHz delay %.4f\n",
                      stages[i].taps, d[i].stopDb, d[i].passDevDb, d[i].passDevWideDb, d[i].delayAtProbe);
    std::fprintf (f, "// Cascade: images and aliases %.1f dB, round trip +-%.4f dB (+-%.4f dB at 44.1 kHz), 1 kHz delay %.6f\n",
                  rejection, ripple, ripple441, trip);
    std::fprintf (f, "const std::array<double, totalTaps> table {\n");
    for (int i = 0; i < 3; ++i)
    {
        std::fprintf (f, "    // stage %d, %d taps\n", i + 1, stages[i].taps);
        for (double v : d[i].h)
            std::fprintf (f, "    %.17g,\n", v);
    }
    std::fprintf (f, "};\n\n} // namespace oversamplercoefficients\n");
    std::fclose (f);
}
} // namespace

struct Cascade
{
    double rejectionDb;    // worst image (up) or alias (down) level over 0..20 kHz content, dB
    double rippleDb;       // worst |round trip gain| over 20 Hz..20 kHz at 48 kHz, dB
    double ripple441Db;    // the same at 44.1 kHz
    double roundTripDelay; // 1 kHz phase delay of the round trip, base samples
};

// Gain of the three stages in cascade at F Hz (the 8x stream, base rate fs).
double cascadeGain (const Design* d, double fs, double hz)
{
    return magnitude (d[0].h, hz / (2 * fs)) * magnitude (d[1].h, hz / (4 * fs)) * magnitude (d[2].h, hz / (8 * fs));
}

Cascade evaluate (const Design* d)
{
    Cascade c {};
    // Images of a tone f (up) and what folds onto it (down) sit at k * fs +- f.
    double worst = 0;
    for (int k = 1; k <= 7; ++k)
        for (int i = 0; i <= 800; ++i)
        {
            const double f = audioTop * i / 800.0;
            worst = std::max (worst, cascadeGain (d, baseRate, k * baseRate + f));
            worst = std::max (worst, cascadeGain (d, baseRate, k * baseRate - f));
        }
    worst = std::max (worst, cascadeGain (d, baseRate, 4 * baseRate));
    c.rejectionDb = 20 * std::log10 (worst);
    for (int i = 0; i <= 2000; ++i)
    {
        const double f = 20.0 + (audioTop - 20.0) * i / 2000.0;
        c.rippleDb = std::max (c.rippleDb, std::fabs (40 * std::log10 (cascadeGain (d, baseRate, f))));
        c.ripple441Db = std::max (c.ripple441Db, std::fabs (40 * std::log10 (cascadeGain (d, 44100.0, f))));
    }
    const double measured[3] = { d[0].delayAtProbe, d[1].delayAtProbe, d[2].delayAtProbe };
    c.roundTripDelay = roundTrip (measured);
    return c;
}

void writeTable (const char* path, const Design* d, const Stage* stages, const Cascade& c)
{
    writeTableImpl (path, d, stages, c.rejectionDb, c.rippleDb, c.ripple441Db, c.roundTripDelay);
}

int main (int argc, char** argv)
{
    const Stage stages[3] = { { 65, 2 }, { 49, 4 }, { 33, 8 } };
    constexpr int iterations = 60;
    const bool sweep = argc > 1 && std::strcmp (argv[1], "--sweep") == 0;

    if (sweep)
    {
        const double lockHz = argc > 2 ? std::atof (argv[2]) : defaultLockHz;
        const int first = argc > 3 ? std::atoi (argv[3]) : 0;
        for (int s = first; s < 3; ++s)
            for (double D = std::getenv ("D0") ? std::atof (std::getenv ("D0")) : 0.0; D <= (std::getenv ("D1") ? std::atof (std::getenv ("D1")) : 6.0); D += 0.25)
            {
                const auto d = design (stages[s], D, iterations, lockHz / (baseRate * stages[s].factor));
                std::printf ("stage %d D %.2f stop %.1f pass %.4f wide %.4f delay %.4f peak %.3f\n", s + 1, D, d.stopDb, d.passDevDb, d.passDevWideDb, d.delayAtProbe, d.peakDb);
            }
        return 0;
    }

    // Stage 1 has the narrowest transition and gets a loose pass band; stage 2
    // runs at twice its rate and equalises it (magnitude and phase) besides its
    // own job. Stage 2's delay is then trimmed by secant steps on the round trip's
    // 1 kHz delay. Stage 3 has a wide transition band and takes little delay.
    const double lockHz = argc > 2 ? std::atof (argv[2]) : defaultLockHz;
    auto lockFor = [lockHz] (const Stage& s) { return lockHz / (baseRate * s.factor); };
    const double delay1 = argc > 3 ? std::atof (argv[3]) : defaultDelay1;
    const double passWeight1 = argc > 4 ? std::atof (argv[4]) : defaultPassWeight1;
    const double delay3 = argc > 5 ? std::atof (argv[5]) : defaultDelay3;
    const double passWeight2 = argc > 6 ? std::atof (argv[6]) : defaultPassWeight2;
    const bool equalise = std::getenv ("HB_EQUALISE") != nullptr; // experimental: stage 2 flattens stage 1

    Design d[3];
    d[0] = design (stages[0], delay1, iterations, lockFor (stages[0]), passWeight1);
    d[2] = design (stages[2], delay3, iterations, lockFor (stages[2]));
    const auto stage1 = d[0].h;
    const Equaliser flattenStage1 = [&stage1] (double f)
    {
        const auto r = response (stage1, 2 * f);
        const double m = r.re * r.re + r.im * r.im;
        return Complex { r.re / m, -r.im / m };
    };

    auto miss = [&] (double nominal2)
    {
        d[1] = design (stages[1], nominal2, iterations, lockFor (stages[1]), passWeight2, equalise ? flattenStage1 : Equaliser {});
        return evaluate (d).roundTripDelay - targetRoundTrip;
    };
    // Stages 1 and 2 together delay 1 kHz by about nominal2 stage-2 samples.
    double x0 = 2 * (targetRoundTrip + 0.875 - d[2].delayAtProbe / 4);
    double y0 = miss (x0);
    double x1 = x0 - 2 * y0;
    double y1 = miss (x1);
    for (int i = 0; i < 10 && std::fabs (y1) > 1e-7 && y1 != y0; ++i)
    {
        const double x2 = x1 - y1 * (x1 - x0) / (y1 - y0);
        x0 = x1;
        y0 = y1;
        x1 = x2;
        y1 = miss (x1);
    }

    const auto c = evaluate (d);
    for (int i = 0; i < 3; ++i)
        std::printf ("stage %d: %d taps, 1 kHz delay %.5f, stop %.2f dB, pass +-%.5f dB, wide +-%.5f dB, peak %.4f dB\n",
                     i + 1, stages[i].taps, d[i].delayAtProbe, d[i].stopDb, d[i].passDevDb, d[i].passDevWideDb, d[i].peakDb);
    std::printf ("cascade: rejection %.2f dB, round trip ripple +-%.4f dB (44.1 kHz +-%.4f dB), 1 kHz delay %.6f base samples\n",
                 c.rejectionDb, c.rippleDb, c.ripple441Db, c.roundTripDelay);

    if (argc > 1 && std::strcmp (argv[1], "--report") != 0)
        writeTable (argv[1], d, stages, c);
    return 0;
}

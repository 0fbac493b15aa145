#pragma once

#include "dsp/clipper/Clipper.h"
#include "dsp/util/LevelMath.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <emmintrin.h>
#include <numbers>

namespace k4748dsp
{

// The clipper's block-wise stages: drive, transients and the spring of one channel, and the
// measuring and shaping of a pass. Only the clipper's own files include this.
namespace clipperstages
{
constexpr double engageLevel = 0.70795;    // -3 dB
constexpr double disengageLevel = 0.66834; // -3.5 dB: hysteresis keeps a hovering level engaged
constexpr double riseFloor = 0.353975;     // -9 dB: quieter samples add no rise and no transient
constexpr double maxRiseDb = 6.0;
constexpr double maxTransientDb = 3.0;
constexpr double transientPerDb = 1000.0; // the dB rise of one sample, scaled
constexpr double transientScale = 0.05;
constexpr double minMagnitude = 1.0e-9;
constexpr double minEnvelope = 1.0e-12;
constexpr double quietEnvelopeDb = -40.0;                // below this the spring stands still
constexpr double dbPerNeper = 20.0 / std::numbers::ln10; // 20 log10 (x) is log (x) times this: log is the cheaper call
// Samples per pass: the reductions and gains of one pass live on the stack.
constexpr int passLength = 64;
// Inputs beyond this are taken as this; NaN becomes silence.
constexpr double inputLimit = 1.0e6;
constexpr double lowestKnee = 0.8414; // VINTAGE's negative knee, the lowest of all

// One channel's dynamic stage, held in locals for a block: stores to the audio could
// otherwise alias the state, which would then go through memory on every sample.
struct Dynamics
{
    double position, velocity, transientReduction, envelope, engageAmount, previousMagnitude, lastRise;
    std::int64_t riseFill, sampleCounter;
    int riseIndex, updatePhase;
    bool engaged;

    static Dynamics from (const Clipper::ChannelState& s) noexcept
    {
        return {s.position,
                s.velocity,
                s.transientReduction,
                s.envelope,
                s.engageAmount,
                s.previousMagnitude,
                s.lastRise,
                s.riseFill,
                s.sampleCounter,
                s.riseIndex,
                s.updatePhase,
                s.engaged};
    }

    void storeInto (Clipper::ChannelState& s) const noexcept
    {
        s.position = position;
        s.velocity = velocity;
        s.transientReduction = transientReduction;
        s.envelope = envelope;
        s.engageAmount = engageAmount;
        s.previousMagnitude = previousMagnitude;
        s.lastRise = lastRise;
        s.riseFill = riseFill;
        s.sampleCounter = sampleCounter;
        s.riseIndex = riseIndex;
        s.updatePhase = updatePhase;
        s.engaged = engaged;
    }
};

struct DynamicCoefficients
{
    double envelopeAttack, envelopeRelease, transientRelease, transientOnsetRatio, transientCapRatio, transientWeight;
    double levelWeight, spring, damper, updateStep, engageStep;
    int riseLength, updateInterval;
};

// Where each sample's drive comes from: per-sample gains, a ramp towards the target or the target.
struct DriveSource
{
    const double* gains;
    bool ramping;
    double start, target, step;
};

struct ShapeConstants
{
    double ceiling;
    double ceilingInput; // from here on the clamp alone decides
};

// The slow spring, once per update interval: the envelope level and the rise over the window push it.
inline void updateSpring (Dynamics& d, const DynamicCoefficients& k, double w, double t, const double* window) noexcept
{
    const double envelopeDb = std::log (std::max (minEnvelope, d.envelope)) * dbPerNeper;

    if (! (envelopeDb > quietEnvelopeDb))
        return;

    const double old = window[d.riseIndex];
    d.lastRise = 0.0;

    if (d.riseFill >= k.riseLength && w > riseFloor && w > old)
        d.lastRise = std::min (maxRiseDb, std::log (std::max (minMagnitude, w) / std::max (minMagnitude, old)) * dbPerNeper);

    const double acceleration = k.levelWeight * (std::max (envelopeDb, 0.0) + d.lastRise - d.position) +
                                k.spring * (t - d.position) - k.damper * d.velocity;
    d.velocity += acceleration * k.updateStep;
    d.position += d.velocity * k.updateStep;

    if (d.position < 0.0)
    {
        d.position = 0.0;
        d.velocity = std::max (d.velocity, 0.0);
    }
}

// The drive ramp's steps over n samples from drive, into out; drive is left at the last.
inline void driveRamp (const DriveSource& source, double& drive, double* out, int n) noexcept
{
    for (int j = 0; j < n; ++j)
    {
        drive =
            drive < source.target ? std::min (drive + source.step, source.target) : std::max (drive - source.step, source.target);
        out[j] = drive;
    }
}

// The drive of one pass into x, sanitised: one gain per sample, or drive where gains is null.
[[gnu::always_inline]] inline void driveSamples (const double* gains, double drive, double* x, int n) noexcept
{
    if (gains != nullptr)
        for (int j = 0; j < n; ++j)
            x[j] = levelmath::sanitise (gains[j] * x[j], inputLimit);
    else
        for (int j = 0; j < n; ++j)
            x[j] = levelmath::sanitise (drive * x[j], inputLimit);
}

// The rise window's writes of a stretch of samples, done late: w and dynamic hold a sample's
// magnitude and whether its stage ran, stride apart; a spring update reads the window only after them.
inline void fillWindow (Dynamics& d,
                        double* window,
                        int riseLength,
                        const double* w,
                        const std::int64_t* dynamic,
                        int stride,
                        int from,
                        int to) noexcept
{
    // In locals: the stores to the window could otherwise alias the index.
    int index = d.riseIndex;
    std::int64_t fill = d.riseFill;

    for (int j = from; j < to; ++j)
        if (dynamic[j * stride] != 0)
        {
            window[index] = w[j * stride];

            if (++index >= riseLength)
                index = 0;

            ++fill;
        }

    d.riseIndex = index;
    d.riseFill = fill;
}

inline double runFilter (const Clipper::Biquad& f, double x, double& x1, double& x2, double& y1, double& y2) noexcept
{
    const double y = f.b0 * x + f.b1 * x1 + f.b2 * x2 - f.a1 * y1 - f.a2 * y2;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return y;
}

inline __m128d abs2 (__m128d v) noexcept
{
    return _mm_and_pd (v, _mm_castsi128_pd (_mm_set1_epi64x (0x7fffffffffffffffll)));
}

// The peak before the curve and the count of samples above the ceiling, four at a time: a
// maximum (a NaN never enters it) and a count come out the same in any order.
inline void measurePass (const double* x, int n, double ceiling, double& peak, std::int64_t& clipped) noexcept
{
    // Two maxima side by side, so that each waits on every other pair only.
    __m128d p = _mm_set1_pd (peak), q = p;
    __m128i count = _mm_setzero_si128();
    const __m128d c = _mm_set1_pd (ceiling);
    int j = 0;

    for (; j + 4 <= n; j += 4)
    {
        const __m128d a = abs2 (_mm_loadu_pd (x + j));
        const __m128d b = abs2 (_mm_loadu_pd (x + j + 2));
        p = _mm_max_pd (a, p); // a > p ? a : p
        q = _mm_max_pd (b, q);
        count = _mm_sub_epi64 (count, _mm_castpd_si128 (_mm_cmpgt_pd (a, c)));
        count = _mm_sub_epi64 (count, _mm_castpd_si128 (_mm_cmpgt_pd (b, c)));
    }

    p = _mm_max_pd (q, p);

    for (; j + 2 <= n; j += 2)
    {
        const __m128d a = abs2 (_mm_loadu_pd (x + j));
        p = _mm_max_pd (a, p);
        count = _mm_sub_epi64 (count, _mm_castpd_si128 (_mm_cmpgt_pd (a, c)));
    }

    double lanes[2];
    std::int64_t counts[2];
    _mm_storeu_pd (lanes, p);
    _mm_storeu_si128 (reinterpret_cast<__m128i*> (counts), count);
    double best = lanes[0] > lanes[1] ? lanes[0] : lanes[1];
    std::int64_t total = counts[0] + counts[1];

    for (; j < n; ++j)
    {
        const double a = std::abs (x[j]);
        best = a > best ? a : best;
        total += a > ceiling ? 1 : 0;
    }

    peak = best;
    clipped += total;
}

// The samples of a pass whose magnitude lies above the lowest knee (and below high), listed
// without a branch on the data: noise crosses the knee at random.
template <bool bounded> inline int samplesBetween (const double* x, int n, double high, int* list) noexcept
{
    // Most passes of a quiet or a hard-clipped programme have none: a quick look first.
    const __m128d knee = _mm_set1_pd (lowestKnee), above = _mm_set1_pd (bounded ? high : 0.0);
    __m128d any = _mm_setzero_pd();
    int j = 0;

    for (; j + 2 <= n; j += 2)
    {
        const __m128d a = abs2 (_mm_loadu_pd (x + j));
        any = _mm_or_pd (any, bounded ? _mm_and_pd (_mm_cmpgt_pd (a, knee), _mm_cmplt_pd (a, above)) : _mm_cmpgt_pd (a, knee));
    }

    bool found = _mm_movemask_pd (any) != 0;

    for (; j < n; ++j)
        found = found || (std::abs (x[j]) > lowestKnee && (! bounded || std::abs (x[j]) < high));

    if (! found)
        return 0;

    int count = 0;

    for (j = 0; j < n; ++j)
    {
        const double a = std::abs (x[j]);
        list[count] = j;
        count += bounded ? static_cast<int> (a > lowestKnee) & static_cast<int> (a < high) : static_cast<int> (a > lowestKnee);
    }

    return count;
}

// MODERN and SHARP after the gains: measured, then the curve only where the magnitude lies
// between the lowest knee and the input from which the clamp alone decides, then the clamp.
template <bool sharpCurve>
inline void shapePass (double* x, int n, const ShapeConstants& c, double& peak, std::int64_t& clipped) noexcept
{
    measurePass (x, n, c.ceiling, peak, clipped);

    int list[passLength];
    const int count = samplesBetween<true> (x, n, c.ceilingInput, list);

    for (int i = 0; i < count; ++i)
        x[list[i]] = sharpCurve ? Clipper::curveSharp (x[list[i]]) : Clipper::curveModern (x[list[i]]);

    // From ceilingInput on the curve would give the ceiling with the sample's sign, which is
    // what the clamp gives, as ceilingInput lies above the ceiling.
    const __m128d low = _mm_set1_pd (-c.ceiling), high = _mm_set1_pd (c.ceiling);

    int j = 0;

    for (; j + 2 <= n; j += 2)
        _mm_storeu_pd (x + j, _mm_max_pd (low, _mm_min_pd (high, _mm_loadu_pd (x + j)))); // std::clamp

    for (; j < n; ++j)
        x[j] = std::clamp (x[j], -c.ceiling, c.ceiling);
}
} // namespace clipperstages

} // namespace k4748dsp

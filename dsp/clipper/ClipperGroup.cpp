// Four-lane values live only in functions built for AVX2, into which everything that takes
// them is inlined: the note that such a value passes differently without AVX concerns no call.
#pragma GCC diagnostic ignored "-Wpsabi"

#include "dsp/clipper/ClipperGroup.h"

#include "dsp/util/FastMath.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace k4748dsp
{

namespace clipperstages
{
namespace
{
using fastmath::Double2;
using fastmath::Double4;

template <typename D> constexpr int lanesOf = static_cast<int> (sizeof (D) / sizeof (double));

template <typename D> using MaskOf = decltype (D{} < D{});

template <typename D> [[gnu::always_inline]] inline D splat (double v) noexcept
{
    if constexpr (lanesOf<D> == 4)
        return D{v, v, v, v};
    else
        return D{v, v};
}

template <typename D> [[gnu::always_inline]] inline D load (const double* p) noexcept
{
    D v;
    std::memcpy (&v, p, sizeof (v));
    return v;
}

template <typename V> [[gnu::always_inline]] inline void store (void* p, V v) noexcept
{
    std::memcpy (p, &v, sizeof (v));
}

// The dynamic stage's values that change on every sample, one channel per lane.
template <typename D> struct LaneState
{
    D amount, position, velocity, transient, envelope;
    MaskOf<D> engaged;
};

// What each lane keeps outside the vectors: the rest of its state and where its window and
// its spring stand within the pass.
struct Lane
{
    Dynamics d;
    double* window;
    int filled;     // the window holds the writes of the pass's samples before this one
    int nextSpring; // the pass's next sample at which the spring updates
};

// One pass's samples, lane after lane: sample j of lane l at j x lanes + l.
template <typename D> struct Pass
{
    static constexpr int lanes = lanesOf<D>;
    alignas (32) double w[passLength * lanes];
    alignas (32) double t[passLength * lanes];
    alignas (32) double reduction[passLength * lanes];
    alignas (32) double engage[passLength * lanes];
    alignas (32) double gain[passLength * lanes];
    alignas (32) std::int64_t dynamic[passLength * lanes];
};

// The lanes of each 4-bit mask, packed low, and how many there are.
alignas (16) constexpr std::int32_t packedLanes[16][4] = {{0, 0, 0, 0},
                                                          {0, 0, 0, 0},
                                                          {1, 0, 0, 0},
                                                          {0, 1, 0, 0},
                                                          {2, 0, 0, 0},
                                                          {0, 2, 0, 0},
                                                          {1, 2, 0, 0},
                                                          {0, 1, 2, 0},
                                                          {3, 0, 0, 0},
                                                          {0, 3, 0, 0},
                                                          {1, 3, 0, 0},
                                                          {0, 1, 3, 0},
                                                          {2, 3, 0, 0},
                                                          {0, 2, 3, 0},
                                                          {1, 2, 3, 0},
                                                          {0, 1, 2, 3}};
constexpr int lanesSet[16] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};

template <typename D> [[gnu::always_inline]] inline int maskBits (MaskOf<D> m) noexcept
{
    __m128d halves[lanesOf<D> / 2];
    std::memcpy (halves, &m, sizeof (m));

    if constexpr (lanesOf<D> == 4)
        return _mm_movemask_pd (halves[0]) | (_mm_movemask_pd (halves[1]) << 2);
    else
        return _mm_movemask_pd (halves[0]);
}

template <typename D> [[gnu::always_inline]] inline D magnitudeOf (D v) noexcept
{
    using U = MaskOf<D>;
    return std::bit_cast<D> (std::bit_cast<U> (v) & 0x7fffffffffffffffll);
}

// The magnitudes of the lanes' samples, sample after sample: out[j x lanes + l] = |x[l][j]|.
template <typename D>
[[gnu::always_inline]] inline void interleaveMagnitudes (const double* const* x, double* out, int n) noexcept
{
    constexpr int L = lanesOf<D>;
    int j = 0;

    for (; j + L <= n; j += L)
    {
        if constexpr (L == 4)
        {
            const D a = load<D> (x[0] + j), b = load<D> (x[1] + j), c = load<D> (x[2] + j), d = load<D> (x[3] + j);
            const D ab0 = __builtin_shufflevector (a, b, 0, 4, 2, 6), ab1 = __builtin_shufflevector (a, b, 1, 5, 3, 7);
            const D cd0 = __builtin_shufflevector (c, d, 0, 4, 2, 6), cd1 = __builtin_shufflevector (c, d, 1, 5, 3, 7);
            store (out + j * L, magnitudeOf (__builtin_shufflevector (ab0, cd0, 0, 1, 4, 5)));
            store (out + j * L + 4, magnitudeOf (__builtin_shufflevector (ab1, cd1, 0, 1, 4, 5)));
            store (out + j * L + 8, magnitudeOf (__builtin_shufflevector (ab0, cd0, 2, 3, 6, 7)));
            store (out + j * L + 12, magnitudeOf (__builtin_shufflevector (ab1, cd1, 2, 3, 6, 7)));
        }
        else
        {
            const D a = load<D> (x[0] + j), b = load<D> (x[1] + j);
            store (out + j * L, magnitudeOf (__builtin_shufflevector (a, b, 0, 2)));
            store (out + j * L + 2, magnitudeOf (__builtin_shufflevector (a, b, 1, 3)));
        }
    }

    for (; j < n; ++j)
        for (int l = 0; l < L; ++l)
            out[j * L + l] = std::abs (x[l][j]);
}

// The transient term of every lane and sample of a pass, as transientsOf gives it for one
// channel: the cases told apart without branches, the logarithms only where the term lies
// between onset and cap, gathered into one list.
template <typename D>
[[gnu::always_inline]] inline void transientLanes (Pass<D>& p, D previous, int n, const DynamicCoefficients& k) noexcept
{
    constexpr int L = lanesOf<D>;
    alignas (16) std::int32_t pending[passLength * L + 4];
    int count = 0;
    const D floor = splat<D> (riseFloor), smallest = splat<D> (minMagnitude), zero = splat<D> (0.0);
    const D cap = splat<D> (k.transientCapRatio), onset = splat<D> (k.transientOnsetRatio);
    const D capValue = splat<D> (maxTransientDb);
    D before = previous;

    for (int j = 0; j < n; ++j)
    {
        const D x = load<D> (p.w + j * L);
        const D pe = before > smallest ? before : smallest; // std::max (minMagnitude, before)
        const auto rising = (x > floor) & (x > before);
        const auto capped = rising & (x >= pe * cap);
        const auto between = ~capped & rising & (x > pe * onset);
        store (p.t + j * L, capped ? capValue : zero);
        const int bits = maskBits<D> (between);
        const __m128i at =
            _mm_add_epi32 (_mm_set1_epi32 (j * L), _mm_load_si128 (reinterpret_cast<const __m128i*> (packedLanes[bits])));
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (pending + count), at);
        count += lanesSet[bits];
        before = x;
    }

    for (int i = 0; i < count; ++i)
    {
        const int m = pending[i];
        const double pe = std::max (minMagnitude, m >= L ? p.w[m - L] : previous[m % L]);
        p.t[m] = std::min (maxTransientDb,
                           (std::log (p.w[m] / pe) * dbPerNeper * transientPerDb - 1.0) * k.transientWeight * transientScale);
    }
}

// The spring of each lane whose update falls on sample j and whose stage ran there.
template <typename D>
[[gnu::always_inline]] inline void
updateSprings (LaneState<D>& s, Lane* lanes, int count, const DynamicCoefficients& k, const Pass<D>& p, int j, D t) noexcept
{
    constexpr int L = lanesOf<D>;

    for (int l = 0; l < count; ++l)
    {
        Lane& a = lanes[l];

        if (a.nextSpring != j)
            continue;

        a.nextSpring += k.updateInterval;

        if (p.dynamic[j * L + l] == 0)
            continue;

        fillWindow (a.d, a.window, k.riseLength, p.w + l, p.dynamic + l, L, a.filled, j + 1);
        a.filled = j + 1;
        a.d.envelope = s.envelope[l];
        a.d.position = s.position[l];
        a.d.velocity = s.velocity[l];
        updateSpring (a.d, k, p.w[j * L + l], t[l], a.window);
        s.position[l] = a.d.position;
        s.velocity[l] = a.d.velocity;
    }
}

// The engage hysteresis, its ramp, the envelope and the transient release of every lane over a
// pass, without a branch on the data; each sample's reduction (negated dB) and engage amount
// go out. The lanes where any reduction was not zero come back set.
template <typename D>
[[gnu::always_inline]] inline MaskOf<D>
runLanes (LaneState<D>& s, Lane* lanes, int count, const DynamicCoefficients& k, Pass<D>& p, int n) noexcept
{
    constexpr int L = lanesOf<D>;
    using M = MaskOf<D>;
    const D engageAt = splat<D> (engageLevel), disengageAt = splat<D> (disengageLevel);
    const D zero = splat<D> (0.0), one = splat<D> (1.0), step = splat<D> (k.engageStep);
    const D attack = splat<D> (k.envelopeAttack), release = splat<D> (k.envelopeRelease);
    const D transientRelease = splat<D> (k.transientRelease);
    M nonZero = s.engaged & 0;
    int nextSpring = n;

    for (int l = 0; l < count; ++l)
        nextSpring = std::min (nextSpring, lanes[l].nextSpring);

    for (int j = 0; j < n; ++j)
    {
        const D w = load<D> (p.w + j * L);
        const D t0 = load<D> (p.t + j * L);
        s.engaged = (s.engaged & ~(w < disengageAt)) | (~s.engaged & (w >= engageAt));

        // Engaged: the amount rises to 1. Released: it falls, and on reaching 0 the stage
        // rests and starts again from nothing.
        const D raised = s.amount + step;
        const D lowered = s.amount - step;
        const M falling = ~s.engaged & (s.amount > zero);
        const M ended = falling & (lowered <= zero);
        const M dynamic = s.engaged | (falling & ~ended);
        s.amount = s.engaged ? (raised < one ? raised : one) : (falling ? (ended ? zero : lowered) : s.amount);
        s.position = ended ? zero : s.position;
        s.velocity = ended ? zero : s.velocity;
        s.transient = ended ? zero : s.transient;
        s.envelope = ended ? zero : s.envelope;

        const D rise = s.envelope + (w - s.envelope) * attack;
        const D fall = s.envelope * release;
        s.envelope = dynamic ? (w > s.envelope ? rise : fall) : s.envelope;
        const D t = t0 <= s.transient ? t0 + (s.transient - t0) * transientRelease : t0;
        s.transient = dynamic ? t : s.transient;
        store (p.dynamic + j * L, dynamic);

        if (j == nextSpring)
        {
            updateSprings (s, lanes, count, k, p, j, t);
            nextSpring = n;

            for (int l = 0; l < count; ++l)
                nextSpring = std::min (nextSpring, lanes[l].nextSpring);
        }

        const D reductionDb = dynamic ? t + s.position : zero;
        store (p.reduction + j * L, -reductionDb);
        store (p.engage + j * L, s.amount);
        nonZero |= reductionDb != zero;
    }

    return nonZero;
}

// One channel's pass after its dynamic stage: the gains, SHARP's filter, the measuring, the
// curve with VINTAGE's filter, the clamp. Its reductions, engage amounts and gains are L apart.
template <int flavourIndex, int L>
[[gnu::always_inline]] inline void finishPass (const GroupSettings& g,
                                               double* x,
                                               int n,
                                               const double* reduction,
                                               const double* engage,
                                               const double* gain,
                                               bool anyReduction,
                                               double* sharpState,
                                               double* vintageState,
                                               double& peak,
                                               std::int64_t& clipped) noexcept
{
    if (anyReduction)
        for (int j = 0; j < n; ++j)
            x[j] = reduction[j * L] != 0.0 ? ((gain[j * L] - 1.0) * engage[j * L] + 1.0) * x[j] : x[j];

    if constexpr (flavourIndex == Clipper::sharp)
    {
        double x1 = sharpState[0], x2 = sharpState[1], y1 = sharpState[2], y2 = sharpState[3];

        for (int j = 0; j < n; ++j)
            x[j] = runFilter (g.sharpFilter, x[j], x1, x2, y1, y2);

        sharpState[0] = x1;
        sharpState[1] = x2;
        sharpState[2] = y1;
        sharpState[3] = y2;
    }

    if constexpr (flavourIndex == Clipper::vintage)
    {
        measurePass (x, n, g.shape.ceiling, peak, clipped);
        double x1 = vintageState[0], x2 = vintageState[1], y1 = vintageState[2], y2 = vintageState[3];

        for (int j = 0; j < n; ++j)
        {
            const double y = std::abs (x[j]) > lowestKnee ? Clipper::curveVintage (x[j]) : x[j];
            x[j] = std::clamp (runFilter (g.vintageFilter, y, x1, x2, y1, y2), -g.shape.ceiling, g.shape.ceiling);
        }

        vintageState[0] = x1;
        vintageState[1] = x2;
        vintageState[2] = y1;
        vintageState[3] = y2;
    }
    else
    {
        shapePass<flavourIndex == Clipper::sharp> (x, n, g.shape, peak, clipped);
    }
}

template <typename D> [[gnu::always_inline]] inline LaneState<D> loadLanes (const Lane* lanes, int count) noexcept
{
    const D zero = splat<D> (0.0);
    LaneState<D> s{zero, zero, zero, zero, zero, zero < zero};

    for (int l = 0; l < count; ++l)
    {
        const Dynamics& d = lanes[l].d;
        s.amount[l] = d.engageAmount;
        s.position[l] = d.position;
        s.velocity[l] = d.velocity;
        s.transient[l] = d.transientReduction;
        s.envelope[l] = d.envelope;
        s.engaged[l] = d.engaged ? -1 : 0;
    }

    return s;
}

template <int flavourIndex, typename D>
[[gnu::always_inline]] inline void
runGroup (const GroupSettings& g, const GroupChannel* channels, int count, int numSamples, double& peak) noexcept
{
    constexpr int L = lanesOf<D>;
    const DynamicCoefficients& k = g.dynamics;
    Lane lanes[L];
    double sharpState[L][4], vintageState[L][4];
    std::int64_t clipped[L] = {};
    double drive = g.drive.start;
    Pass<D> p;

    // Lanes without a channel see silence, which never engages.
    alignas (32) const double silence[passLength] = {};

    for (int l = 0; l < count; ++l)
    {
        const Clipper::ChannelState& c = *channels[l].state;
        lanes[l].d = Dynamics::from (c);
        lanes[l].window = channels[l].state->riseWindow.data();
        const double sharp[4] = {c.sharpX1, c.sharpX2, c.sharpY1, c.sharpY2};
        const double vintage[4] = {c.vintageX1, c.vintageX2, c.vintageY1, c.vintageY2};
        std::copy (sharp, sharp + 4, sharpState[l]);
        std::copy (vintage, vintage + 4, vintageState[l]);
    }

    LaneState<D> s = loadLanes<D> (lanes, count);

    for (int start = 0; start < numSamples; start += passLength)
    {
        const int n = std::min (passLength, numSamples - start);
        double passDrive = drive;
        double loudest = 0.0;
        bool resting = true;

        for (int l = 0; l < count; ++l)
            resting = resting && s.engaged[l] == 0 && ! (s.amount[l] > 0.0);

        const double* x[L];
        D previous = splat<D> (0.0);

        for (int l = 0; l < L; ++l)
        {
            x[l] = silence;

            if (l < count)
            {
                // Each channel steps the same ramp from the same value.
                double* data = channels[l].data + start;
                passDrive = drive;
                driveInput (g.drive, passDrive, start, data, n);
                x[l] = data;
                previous[l] = lanes[l].d.previousMagnitude;
                lanes[l].filled = 0;
                lanes[l].nextSpring = lanes[l].d.updatePhase == 0 ? 0 : k.updateInterval - lanes[l].d.updatePhase;
            }
        }

        interleaveMagnitudes<D> (x, p.w, n);
        transientLanes<D> (p, previous, n, k);

        for (int l = 0; l < count; ++l)
            lanes[l].d.previousMagnitude = p.w[(n - 1) * L + l];

        if (resting)
        {
            D m = splat<D> (0.0);

            for (int j = 0; j < n; ++j)
            {
                const D w = load<D> (p.w + j * L);
                m = w > m ? w : m;
            }

            for (int l = 0; l < L; ++l)
                loudest = m[l] > loudest ? m[l] : loudest;
        }

        drive = passDrive;

        // Disengaged lanes that stay below the engage level change nothing but their phase.
        const bool still = resting && loudest < engageLevel;
        const MaskOf<D> nonZero = still ? s.engaged & 0 : runLanes (s, lanes, count, k, p, n);
        bool anyReduction = false;

        for (int l = 0; l < count; ++l)
            anyReduction = anyReduction || nonZero[l] != 0;

        // Both powers of every lane in one call.
        if (anyReduction)
            fastmath::dbToGainArray (p.reduction, p.gain, n * L);

        for (int l = 0; l < count; ++l)
        {
            Dynamics& d = lanes[l].d;
            if (! still)
                fillWindow (d, lanes[l].window, k.riseLength, p.w + l, p.dynamic + l, L, lanes[l].filled, n);

            d.sampleCounter += n;
            d.updatePhase = static_cast<int> ((d.updatePhase + static_cast<std::int64_t> (n)) % k.updateInterval);
            finishPass<flavourIndex, L> (g,
                                         channels[l].data + start,
                                         n,
                                         p.reduction + l,
                                         p.engage + l,
                                         p.gain + l,
                                         nonZero[l] != 0,
                                         sharpState[l],
                                         vintageState[l],
                                         peak,
                                         clipped[l]);
        }
    }

    for (int l = 0; l < count; ++l)
    {
        Dynamics& d = lanes[l].d;
        d.engageAmount = s.amount[l];
        d.position = s.position[l];
        d.velocity = s.velocity[l];
        d.transientReduction = s.transient[l];
        d.envelope = s.envelope[l];
        d.engaged = s.engaged[l] != 0;

        Clipper::ChannelState& c = *channels[l].state;
        d.storeInto (c);
        c.sharpX1 = sharpState[l][0];
        c.sharpX2 = sharpState[l][1];
        c.sharpY1 = sharpState[l][2];
        c.sharpY2 = sharpState[l][3];
        c.vintageX1 = vintageState[l][0];
        c.vintageX2 = vintageState[l][1];
        c.vintageY1 = vintageState[l][2];
        c.vintageY2 = vintageState[l][3];
        *channels[l].clipped += clipped[l];
    }
}

template <typename D>
[[gnu::always_inline]] inline void
runFlavour (int flavour, const GroupSettings& g, const GroupChannel* channels, int count, int numSamples, double& peak) noexcept
{
    switch (flavour)
    {
        case Clipper::vintage:
            runGroup<Clipper::vintage, D> (g, channels, count, numSamples, peak);
            break;
        case Clipper::sharp:
            runGroup<Clipper::sharp, D> (g, channels, count, numSamples, peak);
            break;
        default:
            runGroup<Clipper::modern, D> (g, channels, count, numSamples, peak);
            break;
    }
}

void processGroupSse2 (
    int flavour, const GroupSettings& g, const GroupChannel* channels, int count, int numSamples, double& peak) noexcept
{
    runFlavour<Double2> (flavour, g, channels, count, numSamples, peak);
}

// AVX2 without FMA: every value takes the same operations as with SSE2; two channels take
// the same two lanes, which gain the one-instruction selects.
__attribute__ ((target ("avx2"))) void processGroupAvx2 (
    int flavour, const GroupSettings& g, const GroupChannel* channels, int count, int numSamples, double& peak) noexcept
{
    if (count > 2)
        runFlavour<Double4> (flavour, g, channels, count, numSamples, peak);
    else
        runFlavour<Double2> (flavour, g, channels, count, numSamples, peak);
}

// The plug-in must run on any x86-64: AVX2 is taken only where the processor has it.
Level detectLevel() noexcept
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") != 0 ? Level::avx2 : Level::sse2;
}

const Level processorLevel = detectLevel();
} // namespace

Level fastestLevel() noexcept
{
    return processorLevel;
}

int groupSize (Level level) noexcept
{
    return level == Level::avx2 ? 4 : 2;
}

void processGroup (Level level,
                   int flavour,
                   const GroupSettings& settings,
                   const GroupChannel* channels,
                   int count,
                   int numSamples,
                   double& peak) noexcept
{
    if (level == Level::avx2)
        processGroupAvx2 (flavour, settings, channels, count, numSamples, peak);
    else
        processGroupSse2 (flavour, settings, channels, count, numSamples, peak);
}
} // namespace clipperstages

} // namespace k4748dsp

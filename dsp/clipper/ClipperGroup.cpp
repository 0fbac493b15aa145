// Four-lane values live only in functions built for AVX2, into which everything that takes
// them is inlined: the note that such a value passes differently without AVX concerns no call.
#pragma GCC diagnostic ignored "-Wpsabi"

#include "dsp/clipper/ClipperGroup.h"
#include "dsp/clipper/ClipperLanes.h"

#include "dsp/util/FastMath.h"
#include "dsp/util/SimdLevel.h"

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

using namespace clipperlanes;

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
    alignas (32) double x[passLength * lanes]; // the audio, for the filters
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

// The transient term of every lane and sample of a pass, as the one-channel engine gave it:
// the cases told apart without branches, the logarithms only where the term lies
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

    // In locals, whose addresses never leave: they stay in registers.
    M engaged = s.engaged;
    D amount = s.amount, position = s.position, velocity = s.velocity, transient = s.transient, envelope = s.envelope;

    for (int j = 0; j < n; ++j)
    {
        const D w = load<D> (p.w + j * L);
        const D t0 = load<D> (p.t + j * L);
        engaged = (engaged & ~(w < disengageAt)) | (~engaged & (w >= engageAt));

        // Engaged: the amount rises to 1. Released: it falls, and on reaching 0 the stage
        // rests and starts again from nothing.
        const D raised = amount + step;
        const D lowered = amount - step;
        const M falling = ~engaged & (amount > zero);
        const M ended = falling & (lowered <= zero);
        const M dynamic = engaged | (falling & ~ended);
        amount = engaged ? (raised < one ? raised : one) : (falling ? (ended ? zero : lowered) : amount);
        position = ended ? zero : position;
        velocity = ended ? zero : velocity;

        // A lane whose stage runs has not ended: the values it starts from are not reset.
        const D rise = envelope + (w - envelope) * attack;
        const D fall = envelope * release;
        envelope = dynamic ? (w > envelope ? rise : fall) : (ended ? zero : envelope);
        const D t = t0 <= transient ? t0 + (transient - t0) * transientRelease : t0;
        transient = dynamic ? t : (ended ? zero : transient);
        store (p.dynamic + j * L, dynamic);

        if (j == nextSpring)
        {
            LaneState<D> now{amount, position, velocity, transient, envelope, engaged};
            updateSprings (now, lanes, count, k, p, j, t);
            position = now.position;
            velocity = now.velocity;
            nextSpring = n;

            for (int l = 0; l < count; ++l)
                nextSpring = std::min (nextSpring, lanes[l].nextSpring);
        }

        const D reductionDb = dynamic ? t + position : zero;
        store (p.reduction + j * L, -reductionDb);
        store (p.engage + j * L, amount);
        nonZero |= reductionDb != zero;
    }

    s = {amount, position, velocity, transient, envelope, engaged};
    return nonZero;
}

// One channel's gains, where its stage reduced: reductions, engage amounts and gains are L apart.
template <int L>
[[gnu::always_inline]] inline void
applyGains (double* x, int n, const double* reduction, const double* engage, const double* gain) noexcept
{
    for (int j = 0; j < n; ++j)
        x[j] = reduction[j * L] != 0.0 ? ((gain[j * L] - 1.0) * engage[j * L] + 1.0) * x[j] : x[j];
}

// Everything of a group that lives across its passes.
template <typename D> struct Group
{
    static constexpr int lanes = lanesOf<D>;
    Lane lane[lanes];
    D sharp[4], vintage[4]; // the filters' x1, x2, y1, y2
    std::int64_t clipped[lanes] = {};
    double* audio[lanes];                       // this pass's samples of each lane
    alignas (32) double spare[passLength] = {}; // the audio of lanes without a channel: silence
    Pass<D> p;
};

// A pass's drive, magnitudes and transient terms; true where no lane can change but its phase:
// all rest disengaged and stay below the engage level.
template <typename D>
[[gnu::always_inline]] inline bool
readPass (Group<D>& g, const LaneState<D>& s, const GroupSettings& settings, int count, int start, int n, double& drive) noexcept
{
    constexpr int L = lanesOf<D>;
    const DynamicCoefficients& k = settings.dynamics;
    bool resting = true;
    D previous = splat<D> (0.0);

    // Each channel stepped the same ramp from the same value: its steps are taken once.
    double ramp[passLength];
    const double* gains = nullptr;

    if (settings.drive.gains != nullptr)
    {
        gains = settings.drive.gains + start;
        drive = gains[n - 1];
    }
    else if (settings.drive.ramping)
    {
        driveRamp (settings.drive, drive, ramp, n);
        gains = ramp;
    }

    for (int l = 0; l < count; ++l)
    {
        Dynamics& d = g.lane[l].d;
        driveSamples (gains, drive, g.audio[l], n);
        previous[l] = d.previousMagnitude;
        g.lane[l].filled = 0;
        g.lane[l].nextSpring = d.updatePhase == 0 ? 0 : k.updateInterval - d.updatePhase;
        resting = resting && s.engaged[l] == 0 && ! (s.amount[l] > 0.0);
    }

    interleave<D, true> (g.audio, g.p.w, n);
    transientLanes<D> (g.p, previous, n, k);

    for (int l = 0; l < count; ++l)
        g.lane[l].d.previousMagnitude = g.p.w[(n - 1) * L + l];

    if (! resting)
        return false;

    D loudest = splat<D> (0.0);

    for (int j = 0; j < n; ++j)
    {
        const D w = load<D> (g.p.w + j * L);
        loudest = w > loudest ? w : loudest;
    }

    return maskBits<D> (loudest < splat<D> (engageLevel)) == (1 << L) - 1;
}

// A pass after the dynamic stage: the gains, SHARP's filter, the measuring, the curve with
// VINTAGE's filter, the clamp.
template <int flavourIndex, typename D>
[[gnu::always_inline]] inline void
finishPass (Group<D>& g, const GroupSettings& settings, int count, int n, MaskOf<D> reduced, double& peak) noexcept
{
    constexpr int L = lanesOf<D>;
    Pass<D>& p = g.p;

    // Both powers of every lane in one call.
    if (maskBits<D> (reduced) != 0)
        fastmath::dbToGainArray (p.reduction, p.gain, n * L);

    for (int l = 0; l < count; ++l)
        if (reduced[l] != 0)
            applyGains<L> (g.audio[l], n, p.reduction + l, p.engage + l, p.gain + l);

    if constexpr (flavourIndex == Clipper::sharp)
    {
        interleave<D, false> (g.audio, p.x, n);
        filterLanes<D, false> (settings.sharpFilter, g.sharp, p.x, n, 0.0);
        deinterleave<D> (p.x, g.audio, n);
    }

    if constexpr (flavourIndex == Clipper::vintage)
    {
        for (int l = 0; l < count; ++l)
        {
            double* x = g.audio[l];
            measurePass (x, n, settings.shape.ceiling, peak, g.clipped[l]);

            int list[passLength];
            const int listed = samplesBetween<false> (x, n, 0.0, list);

            for (int i = 0; i < listed; ++i)
                x[list[i]] = Clipper::curveVintage (x[list[i]]);
        }

        interleave<D, false> (g.audio, p.x, n);
        filterLanes<D, true> (settings.vintageFilter, g.vintage, p.x, n, settings.shape.ceiling);
        deinterleave<D> (p.x, g.audio, n);
    }
    else
    {
        for (int l = 0; l < count; ++l)
            shapePass<flavourIndex == Clipper::sharp> (g.audio[l], n, settings.shape, peak, g.clipped[l]);
    }
}

template <typename D>
[[gnu::always_inline]] inline void loadGroup (Group<D>& g, LaneState<D>& s, const GroupChannel* channels, int count) noexcept
{
    const D zero = splat<D> (0.0);
    s = {zero, zero, zero, zero, zero, zero < zero};

    for (int i = 0; i < 4; ++i)
        g.sharp[i] = g.vintage[i] = zero;

    for (int l = 0; l < count; ++l)
    {
        const Clipper::ChannelState& c = *channels[l].state;
        const Dynamics d = Dynamics::from (c);
        g.lane[l].d = d;
        g.lane[l].window = channels[l].state->riseWindow.data();
        s.amount[l] = d.engageAmount;
        s.position[l] = d.position;
        s.velocity[l] = d.velocity;
        s.transient[l] = d.transientReduction;
        s.envelope[l] = d.envelope;
        s.engaged[l] = d.engaged ? -1 : 0;
        const double sharp[4] = {c.sharpX1, c.sharpX2, c.sharpY1, c.sharpY2};
        const double vintage[4] = {c.vintageX1, c.vintageX2, c.vintageY1, c.vintageY2};

        for (int i = 0; i < 4; ++i)
        {
            g.sharp[i][l] = sharp[i];
            g.vintage[i][l] = vintage[i];
        }
    }
}

template <typename D>
[[gnu::always_inline]] inline void
storeGroup (const Group<D>& g, const LaneState<D>& s, const GroupChannel* channels, int count) noexcept
{
    for (int l = 0; l < count; ++l)
    {
        Dynamics d = g.lane[l].d;
        d.engageAmount = s.amount[l];
        d.position = s.position[l];
        d.velocity = s.velocity[l];
        d.transientReduction = s.transient[l];
        d.envelope = s.envelope[l];
        d.engaged = s.engaged[l] != 0;

        Clipper::ChannelState& c = *channels[l].state;
        d.storeInto (c);
        c.sharpX1 = g.sharp[0][l];
        c.sharpX2 = g.sharp[1][l];
        c.sharpY1 = g.sharp[2][l];
        c.sharpY2 = g.sharp[3][l];
        c.vintageX1 = g.vintage[0][l];
        c.vintageX2 = g.vintage[1][l];
        c.vintageY1 = g.vintage[2][l];
        c.vintageY2 = g.vintage[3][l];
        *channels[l].clipped += g.clipped[l];
    }
}

template <int flavourIndex, typename D>
[[gnu::always_inline]] inline void
runGroup (const GroupSettings& settings, const GroupChannel* channels, int count, int numSamples, double& peak) noexcept
{
    constexpr int L = lanesOf<D>;
    const DynamicCoefficients& k = settings.dynamics;
    Group<D> g;
    LaneState<D> s; // apart from the group, whose parts go out to calls: these stay in registers
    loadGroup (g, s, channels, count);
    double drive = settings.drive.start;

    for (int start = 0; start < numSamples; start += passLength)
    {
        const int n = std::min (passLength, numSamples - start);

        for (int l = 0; l < L; ++l)
            g.audio[l] = l < count ? channels[l].data + start : g.spare;

        const bool still = readPass (g, s, settings, count, start, n, drive);
        const MaskOf<D> reduced = still ? s.engaged & 0 : runLanes (s, g.lane, count, k, g.p, n);

        for (int l = 0; l < count; ++l)
        {
            Dynamics& d = g.lane[l].d;

            if (! still)
                fillWindow (d, g.lane[l].window, k.riseLength, g.p.w + l, g.p.dynamic + l, L, g.lane[l].filled, n);

            d.sampleCounter += n;
            d.updatePhase = static_cast<int> ((d.updatePhase + static_cast<std::int64_t> (n)) % k.updateInterval);
        }

        finishPass<flavourIndex> (g, settings, count, n, reduced, peak);
    }

    storeGroup (g, s, channels, count);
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

} // namespace

Level fastestLevel() noexcept
{
    // The processor's widest set, or the narrower one a benchmark limits every loop to.
    return std::min (simd::level(), Level::avx2);
}

int groupSize (Level level) noexcept
{
    return level >= Level::avx2 ? 4 : 2;
}

void processGroup (Level level,
                   int flavour,
                   const GroupSettings& settings,
                   const GroupChannel* channels,
                   int count,
                   int numSamples,
                   double& peak) noexcept
{
    if (level >= Level::avx2)
        processGroupAvx2 (flavour, settings, channels, count, numSamples, peak);
    else
        processGroupSse2 (flavour, settings, channels, count, numSamples, peak);
}
} // namespace clipperstages

} // namespace k4748dsp

// The AVX2 loops below are the only users of four-lane values, always inlined into a function
// built for AVX2: the note that such a value passes differently without AVX concerns no call.
#pragma GCC diagnostic ignored "-Wpsabi"

#include "dsp/stabiliser/PeakDetector.h"

#include "dsp/util/FastMath.h"
#include "dsp/util/LaneLoop.h"
#include "dsp/util/LevelMath.h"
#include "dsp/util/SimdLevel.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace k4748dsp
{

namespace
{
constexpr double attackSeconds = 10.0e-6;
constexpr double releaseMsAtGripZero = 50.0;
constexpr double releaseMsGripRange = 45.0; // 50 ms at grip 0 down to 5 ms at grip 1
constexpr double thresholdGripRangeDb = 6.0;
constexpr double kneeFactorAtGripZero = 0.8;
constexpr double kneeFactorGripRange = 0.6;
constexpr double silentPeak = 1.0e-20;
constexpr double minActiveGrDb = 0.001;                             // below this no gain is applied
constexpr double mutedDb = static_cast<double> (levelmath::muteDb); // at this gain reduction or more the gain is 0

// A level above this is taken as this, so that an infinite sample cannot make the state NaN.
constexpr double maxLevelDb = 400.0;

// Samples per pass: peaks and gains of one pass live on the stack.
constexpr int passLength = 64;
} // namespace

void PeakDetector::prepare (double newSampleRate, int newRoleChannelCount, const std::vector<int>& detectorChannels)
{
    sampleRate = newSampleRate;
    roleChannelCount = newRoleChannelCount;
    channels = detectorChannels;
    state = 0.0;
    attackCoeff = std::exp (-1.0 / (sampleRate * attackSeconds));
    peakGr = 0.0f;
    updateRelease();
    updateKneeEdges();
}

void PeakDetector::updateRelease() noexcept
{
    releaseCoeff = std::exp (-1.0 / ((releaseMsAtGripZero - releaseMsGripRange * grip) * sampleRate * 0.001));
}

void PeakDetector::setParameters (float newGrip, float ceiling) noexcept
{
    grip = std::isnan (newGrip) ? 0.0f : std::clamp (newGrip, 0.0f, 1.0f);
    const double g = grip;
    threshold = static_cast<double> (ceiling) - thresholdGripRangeDb * g;
    kneeFactor = kneeFactorAtGripZero - kneeFactorGripRange * g;
    updateRelease();
    updateKneeEdges();
}

void PeakDetector::updateKneeEdges() noexcept
{
    const double width = kneeWidthFactor * kneeFactor;
    lowerEdgeDb = threshold - width * 0.5;
    upperEdgeDb = threshold + width * 0.5;
    lowerEdgeLinear = std::pow (10.0, lowerEdgeDb / 20.0);
    kneeHalfInverse = width > 0.0 ? 1.0 / (2.0 * width) : 0.0;
}

double PeakDetector::overshootDb (double level) const noexcept
{
    const double width = kneeWidthFactor * kneeFactor;

    if (level <= threshold - width * 0.5)
        return 0.0;

    if (level >= threshold + width * 0.5)
        return level - threshold;

    const double d = level - (threshold - width * 0.5);
    return d * d / (2.0 * width);
}

namespace
{
// Largest magnitude over the channels; a NaN sample never wins std::max against 0.
void channelPeaks (double* const* pointers, int numPointers, int start, int n, double* peak) noexcept
{
    for (int i = 0; i < n; ++i)
        peak[i] = 0.0;

    for (int p = 0; p < numPointers; ++p)
    {
        const double* x = pointers[p] + start;

        for (int i = 0; i < n; ++i)
            peak[i] = std::max (peak[i], std::abs (x[i]));
    }
}

// The knee of one pass, for the kernels below.
struct Curve
{
    double threshold, lowerEdgeDb, upperEdgeDb, lowerEdgeLinear, kneeHalfInverse;
};

// The overshoot of one peak on the curve, lane by lane: the same operations whatever the width.
template <typename D> [[gnu::always_inline]] inline D overshootOf (D p, const Curve& c) noexcept
{
    using fastmath::detail::splat;
    const D zero = splat<D> (0.0);
    const D db = fastmath::gainToDb (p > silentPeak ? p : splat<D> (silentPeak));
    const D level = db < levelmath::floorDb ? splat<D> (levelmath::floorDb) : (db > maxLevelDb ? splat<D> (maxLevelDb) : db);
    const D d = level - c.lowerEdgeDb;
    const D o = level >= c.upperEdgeDb ? level - c.threshold : (level > c.lowerEdgeDb ? d * d * c.kneeHalfInverse : zero);
    return (p > c.lowerEdgeLinear && p > silentPeak) ? o : zero;
}

// The gain for one reduction: 1 below minActiveGrDb, 0 from the mute on.
template <typename D> [[gnu::always_inline]] inline D gainOf (D gr) noexcept
{
    using fastmath::detail::splat;
    const D muted = splat<D> (-mutedDb);
    const D g = fastmath::dbToGain (-(muted < gr ? muted : gr)); // -std::min (gr, -mutedDb)
    return gr > minActiveGrDb ? (gr < -mutedDb ? g : splat<D> (0.0)) : splat<D> (1.0);
}

// One loop per kernel and lane count (TIDEWELL_LANE_LOOP): the math inlines and takes its instruction set.
__attribute__ ((target ("avx2"))) void overshootsAvx2 (const double* in, double* out, int n, const Curve& c) noexcept
{
    TIDEWELL_LANE_LOOP (fastmath::Double4, overshootOf (v, c))
}

void overshootsSse2 (const double* in, double* out, int n, const Curve& c) noexcept
{
    TIDEWELL_LANE_LOOP (fastmath::Double2, overshootOf (v, c))
}

__attribute__ ((target ("avx2"))) void gainsAvx2 (const double* in, double* out, int n) noexcept
{
    TIDEWELL_LANE_LOOP (fastmath::Double4, gainOf (v))
}

void gainsSse2 (const double* in, double* out, int n) noexcept
{
    TIDEWELL_LANE_LOOP (fastmath::Double2, gainOf (v))
}

// AVX2 where the processor has it (and no benchmark limits the loops), else SSE2, which every x86-64 has.
bool hasAvx2() noexcept
{
    return simd::level() >= simd::Level::avx2;
}

// The largest reduction above minActiveGrDb, else 0: a maximum of non-NaN values, in any order.
double largestActive (const double* smoothed, int n) noexcept
{
    using fastmath::Double2;
    const Double2 zero{};
    Double2 m{};
    int i = 0;

    for (; i + 2 <= n; i += 2)
    {
        const Double2 v = fastmath::load2 (smoothed + i);
        const Double2 active = v > minActiveGrDb ? v : zero;
        m = active > m ? active : m;
    }

    double result = m[0] > m[1] ? m[0] : m[1];

    for (; i < n; ++i)
        result = smoothed[i] > minActiveGrDb && smoothed[i] > result ? smoothed[i] : result;

    return result;
}

// The gains of one pass from its reductions, applied to every detector channel.
void applyGains (double* const* pointers, int numPointers, int start, int n, const double* smoothed, bool avx2) noexcept
{
    double gain[passLength];

    if (avx2)
        gainsAvx2 (smoothed, gain, n);
    else
        gainsSse2 (smoothed, gain, n);

    for (int p = 0; p < numPointers; ++p)
    {
        double* x = pointers[p] + start;

        for (int i = 0; i < n; ++i)
            x[i] *= gain[i];
    }
}
} // namespace

void PeakDetector::overshoots (const double* peak, double* overshoot, int n) const noexcept
{
    // Most passes of quiet material have no sample above the knee: their overshoot is 0 and
    // needs no logarithm.
    // The pass's largest peak decides: a NaN peak never wins, and would not count either.
    using fastmath::Double2;
    Double2 m{};
    int i = 0;

    for (; i + 2 <= n; i += 2)
    {
        const Double2 p = fastmath::load2 (peak + i);
        m = p > m ? p : m;
    }

    double largest = m[0] > m[1] ? m[0] : m[1];

    for (; i < n; ++i)
        largest = peak[i] > largest ? peak[i] : largest;

    const bool anyAbove = largest > lowerEdgeLinear && largest > silentPeak;

    if (! anyAbove)
    {
        std::fill (overshoot, overshoot + n, 0.0);
        return;
    }

    const Curve c{threshold, lowerEdgeDb, upperEdgeDb, lowerEdgeLinear, kneeHalfInverse};

    if (hasAvx2() && ! sse2Only)
        overshootsAvx2 (peak, overshoot, n, c);
    else
        overshootsSse2 (peak, overshoot, n, c);
}

void PeakDetector::smoothPass (
    const double* overshoot, const double* peak, double* smoothed, int start, int n, const Companion* companion) noexcept
{
    // The serial attack or release. On programme at 8x its decisions follow the waveform and
    // predict well: as branches they keep the choice off the chain, which masks would lengthen.
    double s = state;

    if (companion != nullptr)
    {
        // Two independent serial chains in one loop: each waits out the other's latency.
        LevelFollower f = *companion->follower;
        double* const levelOut = companion->levelOut + start;
        double* const audibleOut = companion->audibleOut + start;

        for (int i = 0; i < n; ++i)
        {
            const double o = overshoot[i];
            s = o + (s - o) * (o > s ? attackCoeff : releaseCoeff);
            s = s > 0.0 ? s : 0.0;
            smoothed[i] = s;
            f.step (peak[i], levelOut[i], audibleOut[i]);
        }

        *companion->follower = f;
    }
    else
    {
        for (int i = 0; i < n; ++i)
        {
            const double o = overshoot[i];
            s = o + (s - o) * (o > s ? attackCoeff : releaseCoeff);
            s = s > 0.0 ? s : 0.0;
            smoothed[i] = s;
        }
    }

    state = s;
}

void PeakDetector::process (
    juce::AudioBuffer<double>& buffer, int numSamples, float* grOut, const double* peaks, const Companion* companion) noexcept
{
    const int available = std::min (numSamples, buffer.getNumSamples());

    double* pointers[maxDetectorChannels];
    int numPointers = 0;

    for (const int c : channels)
    {
        if (numPointers == maxDetectorChannels)
            break;

        if (c >= 0 && c < buffer.getNumChannels())
            pointers[numPointers++] = buffer.getWritePointer (c);
    }

    if (peaks == nullptr)
        companion = nullptr;

    // The companion follows whatever the detector does not reach.
    const auto followRest = [&] (int from) noexcept
    {
        if (companion == nullptr)
            return;
        LevelFollower f = *companion->follower;
        for (int i = from; i < numSamples; ++i)
            f.step (peaks[i], companion->levelOut[i], companion->audibleOut[i]);
        *companion->follower = f;
    };

    if (numPointers == 0 || available <= 0)
    {
        if (grOut != nullptr && numSamples > 0)
            std::fill (grOut, grOut + numSamples, 0.0f);

        followRest (0);
        return;
    }

    double runningMax = 0.0;

    for (int start = 0; start < available; start += passLength)
    {
        const int n = std::min (passLength, available - start);
        double peakScratch[passLength];
        const double* peak = peaks != nullptr ? peaks + start : peakScratch;

        if (peaks == nullptr)
            channelPeaks (pointers, numPointers, start, n, peakScratch);

        double overshoot[passLength];
        overshoots (peak, overshoot, n);

        double smoothed[passLength];
        smoothPass (overshoot, peak, smoothed, start, n, companion);

        if (grOut != nullptr)
            for (int i = 0; i < n; ++i)
                grOut[start + i] = static_cast<float> (smoothed[i]);

        const double passMax = largestActive (smoothed, n);
        runningMax = std::max (runningMax, passMax);

        if (passMax > 0.0)
            applyGains (pointers, numPointers, start, n, smoothed, hasAvx2() && ! sse2Only);
    }

    if (grOut != nullptr && numSamples > available)
        std::fill (grOut + available, grOut + numSamples, static_cast<float> (state));

    followRest (available);

    peakGr = std::max (peakGr, static_cast<float> (runningMax));
}

void PeakDetector::reset() noexcept
{
    state = 0.0;
    peakGr = 0.0f;
}

} // namespace k4748dsp

#include "dsp/clipper/Clipper.h"

#include "dsp/util/FastMath.h"
#include "dsp/util/LevelMath.h"

#include <algorithm>
#include <array>
#include <emmintrin.h>
#include <cmath>
#include <limits>
#include <numbers>

namespace k4748dsp
{

namespace
{
struct FlavourConstants
{
    double periodMs; // release and spring period
    double levelWeight;
    double transientWeight;
    double riseWindowMs;
    double ceiling; // linear
};

constexpr FlavourConstants flavourTable[Clipper::numFlavours] = {
    {160.0, 40.0, 0.3, 40.0, 0.96605},  // VINTAGE, -0.3 dB
    {65.0, 60.0, 0.75, 15.0, 0.97724},  // MODERN, -0.2 dB
    {100.0, 50.0, 0.55, 25.0, 0.97724}, // SHARP, -0.2 dB
};

constexpr double engageLevel = 0.70795;    // -3 dB
constexpr double disengageLevel = 0.66834; // -3.5 dB: hysteresis keeps a hovering level engaged
constexpr double riseFloor = 0.353975;     // -9 dB: quieter samples add no rise and no transient
constexpr double maxRiseDb = 6.0;
constexpr double maxTransientDb = 3.0;
constexpr double transientPerDb = 1000.0; // the dB rise of one sample, scaled
constexpr double transientScale = 0.05;
constexpr double minMagnitude = 1.0e-9;
constexpr double minEnvelope = 1.0e-12;
constexpr double quietEnvelopeDb = -40.0; // below this the spring stands still
constexpr double dampingFactor = 1.8;     // damping ratio 0.9
constexpr double minPeriodSeconds = 1.0e-4;
constexpr double lnTenOverTwenty = std::numbers::ln10 / 20.0;
constexpr double dbPerNeper = 20.0 / std::numbers::ln10; // 20 log10 (x) is log (x) times this: log is the cheaper call

constexpr double vintageKneePositive = 0.89125; // -1 dB
constexpr double vintageKneeNegative = 0.8414;  // -1.5 dB
constexpr double modernKnee = 0.95499;          // -0.4 dB
constexpr double sharpKnee = 0.94406;           // -0.5 dB
constexpr double lowestKnee = vintageKneeNegative;

constexpr double vintageFilterOmegaTimesRate = 113097.33552923256; // 2 pi 18000 Hz
constexpr double vintageFilterGainDb = 0.5;
constexpr double vintageFilterTwoQ = 1.4;
constexpr double sharpFilterOmegaTimesRate = 29395.882459639695; // 2 pi 4678.5 Hz
constexpr double sharpFilterGainDb = 1.0;
constexpr double sharpFilterTwoQ = 2.4;

constexpr double ceilingSearchLimit = 4.0; // every curve is above its ceiling here
constexpr int ceilingSearchSteps = 60;
constexpr double ceilingSearchMargin = 1.0e-9;

// Samples per pass: the reductions and gains of one pass live on the stack.
constexpr int passLength = 64;

// Inputs beyond this are taken as this; NaN becomes silence.
constexpr double inputLimit = 1.0e6;

int windowLength (double windowMs, double fs) noexcept
{
    return std::max (1, static_cast<int> (windowMs * 0.001 * fs));
}

Clipper::Biquad designPeaking (double w0, double gainDb, double twoQ) noexcept
{
    const double a = std::pow (10.0, gainDb / 40.0);
    const double alpha = std::sin (w0) / twoQ;
    const double a0 = 1.0 + alpha / a;
    Clipper::Biquad f;
    f.b0 = (1.0 + alpha * a) / a0;
    f.b1 = -2.0 * std::cos (w0) / a0;
    f.b2 = (1.0 - alpha * a) / a0;
    f.a1 = f.b1;
    f.a2 = (1.0 - alpha / a) / a0;
    return f;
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

// tanh of a non-negative argument from one exponential, which costs half of std::tanh; it
// differs from it by an ulp of 1, below the rounding of the knee it is added to.
inline double tanhPositive (double x) noexcept
{
    const double u = std::exp (-2.0 * x);
    return (1.0 - u) / (1.0 + u);
}

inline double saturate (double a, double knee) noexcept
{
    const double width = 1.0 - knee;
    return knee + width * tanhPositive ((a - knee) / width);
}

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

// The transient term of every sample of a pass: its rise over the previous magnitude in dB,
// scaled and capped. The cases are told apart without branches and only the samples whose
// term lies between onset and cap take a logarithm, gathered into one list, so that noise,
// which rises on every other sample, costs no mispredicted branch.
inline void transientsOf (const double* w, double previous, int n, const DynamicCoefficients& k, double* t) noexcept
{
    int pending[passLength];
    int count = 0;
    int j = 0;

    const __m128d floor = _mm_set1_pd (riseFloor), smallest = _mm_set1_pd (minMagnitude);
    const __m128d cap = _mm_set1_pd (k.transientCapRatio), onset = _mm_set1_pd (k.transientOnsetRatio);
    const __m128d capValue = _mm_set1_pd (maxTransientDb);

    for (; j + 2 <= n; j += 2)
    {
        const __m128d x = _mm_loadu_pd (w + j);
        const __m128d p = j > 0 ? _mm_loadu_pd (w + j - 1) : _mm_set_pd (w[0], previous);
        const __m128d pe = _mm_max_pd (p, smallest); // std::max (minMagnitude, p)
        const __m128d rising = _mm_and_pd (_mm_cmpgt_pd (x, floor), _mm_cmpgt_pd (x, p));
        const __m128d capped = _mm_and_pd (rising, _mm_cmpge_pd (x, _mm_mul_pd (pe, cap)));
        const __m128d between = _mm_andnot_pd (capped, _mm_and_pd (rising, _mm_cmpgt_pd (x, _mm_mul_pd (pe, onset))));
        _mm_storeu_pd (t + j, _mm_and_pd (capped, capValue));
        const int lanes = _mm_movemask_pd (between);
        pending[count] = j;
        count += lanes & 1;
        pending[count] = j + 1;
        count += lanes >> 1;
    }

    for (; j < n; ++j)
    {
        const double p = j > 0 ? w[j - 1] : previous;
        const double pe = std::max (minMagnitude, p);
        const bool rising = w[j] > riseFloor && w[j] > p;
        const bool capped = rising && w[j] >= pe * k.transientCapRatio;
        t[j] = capped ? maxTransientDb : 0.0;
        pending[count] = j;
        count += rising && ! capped && w[j] > pe * k.transientOnsetRatio ? 1 : 0;
    }

    for (int i = 0; i < count; ++i)
    {
        const int m = pending[i];
        const double pe = std::max (minMagnitude, m > 0 ? w[m - 1] : previous);
        t[m] = std::min (maxTransientDb, (std::log (w[m] / pe) * dbPerNeper * transientPerDb - 1.0) * k.transientWeight * transientScale);
    }
}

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

// Drive, the engage hysteresis and the dynamic stage over one pass: the driven input goes back
// into x, each sample's reduction (negated dB) and engage amount out; true when any reduction.
[[gnu::always_inline]] inline bool runDynamics (Dynamics& d,
                                                const DynamicCoefficients& k,
                                                const DriveSource& source,
                                                double& drive,
                                                int offset,
                                                double* x,
                                                int n,
                                                double* window,
                                                double* reduction,
                                                double* engage) noexcept
{
    double magnitude[passLength];
    double transient[passLength];

    if (source.gains != nullptr)
    {
        for (int j = 0; j < n; ++j)
            x[j] = levelmath::sanitise (source.gains[offset + j] * x[j], inputLimit);
        drive = source.gains[offset + n - 1];
    }
    else if (source.ramping)
    {
        for (int j = 0; j < n; ++j)
        {
            drive = drive < source.target ? std::min (drive + source.step, source.target)
                                          : std::max (drive - source.step, source.target);
            x[j] = levelmath::sanitise (drive * x[j], inputLimit);
        }
    }
    else
    {
        for (int j = 0; j < n; ++j)
            x[j] = levelmath::sanitise (drive * x[j], inputLimit);
    }

    for (int j = 0; j < n; ++j)
        magnitude[j] = std::abs (x[j]);

    transientsOf (magnitude, d.previousMagnitude, n, k, transient);

    bool anyReduction = false;

    for (int j = 0; j < n; ++j)
    {
        const double w = magnitude[j];
        d.engaged = d.engaged ? ! (w < disengageLevel) : w >= engageLevel;
        bool dynamic = true;

        if (d.engaged)
        {
            d.engageAmount = std::min (1.0, d.engageAmount + k.engageStep);
        }
        else if (d.engageAmount > 0.0)
        {
            d.engageAmount -= k.engageStep;

            if (d.engageAmount <= 0.0)
            {
                d.engageAmount = 0.0;
                d.position = d.velocity = d.transientReduction = d.envelope = 0.0;
                dynamic = false;
            }
        }
        else
        {
            dynamic = false;
        }

        double reductionDb = 0.0;

        if (dynamic)
        {
            const double rise = d.envelope + (w - d.envelope) * k.envelopeAttack;
            const double fall = d.envelope * k.envelopeRelease;
            d.envelope = w > d.envelope ? rise : fall;
            window[d.riseIndex] = w;

            if (++d.riseIndex >= k.riseLength)
                d.riseIndex = 0;

            ++d.riseFill;

            const double t0 = transient[j];
            const double t = t0 <= d.transientReduction ? t0 + (d.transientReduction - t0) * k.transientRelease : t0;
            d.transientReduction = t;

            // The envelope level and the rise are only used here.
            if (d.updatePhase == 0)
                updateSpring (d, k, w, t, window);

            reductionDb = t + d.position;
        }

        reduction[j] = -reductionDb;
        engage[j] = d.engageAmount;
        anyReduction = anyReduction || reductionDb != 0.0;

        if (++d.updatePhase >= k.updateInterval)
            d.updatePhase = 0;
    }

    d.sampleCounter += n;
    d.previousMagnitude = magnitude[n - 1];
    return anyReduction;
}

inline __m128d abs2 (__m128d v) noexcept
{
    return _mm_and_pd (v, _mm_castsi128_pd (_mm_set1_epi64x (0x7fffffffffffffffll)));
}

// The peak before the curve and the count of samples above the ceiling, two at a time: a
// maximum and a count come out the same in any order.
inline void measurePass (const double* x, int n, double ceiling, double& peak, std::int64_t& clipped) noexcept
{
    __m128d p = _mm_set1_pd (peak);
    __m128i count = _mm_setzero_si128();
    const __m128d c = _mm_set1_pd (ceiling);
    int j = 0;

    for (; j + 2 <= n; j += 2)
    {
        const __m128d a = abs2 (_mm_loadu_pd (x + j));
        p = _mm_max_pd (a, p); // a > p ? a : p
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

// MODERN and SHARP after the gains: measured, then the curve only where the magnitude lies
// between the lowest knee and the input from which the clamp alone decides, then the clamp.
template <bool sharpCurve>
inline void shapePass (double* x, int n, const ShapeConstants& c, double& peak, std::int64_t& clipped) noexcept
{
    measurePass (x, n, c.ceiling, peak, clipped);

    const __m128d knee = _mm_set1_pd (lowestKnee), decided = _mm_set1_pd (c.ceilingInput);
    __m128d curve = _mm_setzero_pd();
    int j = 0;

    for (; j + 2 <= n; j += 2)
    {
        const __m128d a = abs2 (_mm_loadu_pd (x + j));
        curve = _mm_or_pd (curve, _mm_and_pd (_mm_cmpgt_pd (a, knee), _mm_cmplt_pd (a, decided)));
    }

    bool anyCurve = _mm_movemask_pd (curve) != 0;

    for (; j < n; ++j)
        anyCurve = anyCurve || (std::abs (x[j]) > lowestKnee && std::abs (x[j]) < c.ceilingInput);

    if (anyCurve)
        for (j = 0; j < n; ++j)
        {
            const double a = std::abs (x[j]);

            if (a > lowestKnee && a < c.ceilingInput)
                x[j] = sharpCurve ? Clipper::curveSharp (x[j]) : Clipper::curveModern (x[j]);
        }

    // From ceilingInput on the curve would give the ceiling with the sample's sign, which is
    // what the clamp gives, as ceilingInput lies above the ceiling.
    const __m128d low = _mm_set1_pd (-c.ceiling), high = _mm_set1_pd (c.ceiling);

    for (j = 0; j + 2 <= n; j += 2)
        _mm_storeu_pd (x + j, _mm_max_pd (low, _mm_min_pd (high, _mm_loadu_pd (x + j)))); // std::clamp

    for (; j < n; ++j)
        x[j] = std::clamp (x[j], -c.ceiling, c.ceiling);
}
} // namespace

//==============================================================================
void Clipper::prepare (double newSampleRate, const std::vector<int>& channels)
{
    sampleRate = newSampleRate;
    clippedChannels = channels;
    states.assign (clippedChannels.size(), ChannelState{});
    statistics.clippedPerChannel.assign (states.size(), 0);

    int longest = 1;

    for (const auto& row : flavourTable)
        longest = std::max (longest, windowLength (row.riseWindowMs, sampleRate));

    for (auto& s : states)
        s.riseWindow.reserve (static_cast<size_t> (longest));

    updateCoefficients();
    reset();

    driveRampRate = 1.0 / (sampleRate * 0.02);
    driveCurrent = driveTarget;
    lastDriveTarget = driveTarget;
    driveStep = 0.0;
}

void Clipper::updateCoefficients() noexcept
{
    const auto& row = flavourTable[currentFlavour];
    const double fs = sampleRate;
    const double period = row.periodMs * 0.001;
    const double omega = 2.0 * std::numbers::pi / std::max (minPeriodSeconds, period);
    spring = omega * omega;
    damper = dampingFactor * omega;

    levelWeight = row.levelWeight;
    envelopeAttack = 1.0 - std::exp (-1.0 / (fs * 0.001));
    envelopeRelease = std::exp (-1.0 / (period * fs));

    riseLength = windowLength (row.riseWindowMs, fs);
    transientWeight = row.transientWeight;
    transientRelease = std::exp (-1.0 / (((1.0 - transientWeight) * 8.0 + 2.0) * 0.001 * fs));

    updateInterval = std::max (1, static_cast<int> (fs / 1000.0));
    updateStep = updateInterval / fs;
    engageStep = 1.0 / std::max (1, static_cast<int> (fs * 0.002));

    // t = (20 log10 (ratio) x 1000 - 1) x f x 0.05 is above 0 beyond the onset and reaches 3 at the cap.
    transientOnsetRatio = std::pow (10.0, 1.0 / (20.0 * transientPerDb));
    transientCapRatio = std::pow (10.0, (maxTransientDb / (transientWeight * transientScale) + 1.0) / (20.0 * transientPerDb));

    ceilingInput = std::numeric_limits<double>::infinity();

    if (currentFlavour != vintage)
    {
        // The curves rise monotonically: halve the interval onto the crossing, then step a little
        // past it so that rounding at the crossing cannot matter.
        const double c = row.ceiling;
        double lo = lowestKnee;
        double hi = ceilingSearchLimit;

        if (shape (hi) >= c)
        {
            for (int i = 0; i < ceilingSearchSteps; ++i)
            {
                const double mid = 0.5 * (lo + hi);
                (shape (mid) >= c ? hi : lo) = mid;
            }

            ceilingInput = hi * (1.0 + ceilingSearchMargin);
        }
    }

    vintageFilter = designPeaking (vintageFilterOmegaTimesRate / fs, vintageFilterGainDb, vintageFilterTwoQ);
    sharpFilter = designPeaking (sharpFilterOmegaTimesRate / fs, sharpFilterGainDb, sharpFilterTwoQ);
}

void Clipper::setDriveAndFlavor (float driveDb, int flavour) noexcept
{
    flavour = std::clamp (flavour, 0, numFlavours - 1);

    if (flavour != currentFlavour)
    {
        currentFlavour = flavour;
        updateCoefficients();
        reset();
    }

    driveTarget = driveGain (driveDb);

    if (driveTarget != lastDriveTarget)
    {
        lastDriveTarget = driveTarget;
        driveStep = std::abs (driveTarget - driveCurrent) * driveRampRate;
    }
}

double Clipper::driveGain (float driveDb) noexcept
{
    const double db = std::isnan (driveDb) ? 0.0 : std::clamp (static_cast<double> (driveDb), 0.0, maxDriveDb);
    return std::pow (10.0, db / 20.0);
}

void Clipper::snapDrive() noexcept
{
    driveCurrent = driveTarget;
    lastDriveTarget = driveTarget;
    driveStep = 0.0;
}

void Clipper::resetStats (int numSamples) noexcept
{
    statistics.peakBeforeCurve = 0.0;
    statistics.ceiling = ceilingOf (currentFlavour);
    statistics.clippedSamples = 0;
    statistics.processedSamples = 0;
    statistics.samplesPerChannel = numSamples;
    std::fill (statistics.clippedPerChannel.begin(), statistics.clippedPerChannel.end(), 0);
}

void Clipper::reset() noexcept
{
    for (auto& s : states)
    {
        auto window = std::move (s.riseWindow);
        s = ChannelState{};
        window.assign (static_cast<size_t> (riseLength), 0.0); // within the capacity reserved in prepare
        s.riseWindow = std::move (window);
    }
}

//==============================================================================
double Clipper::ceilingOf (int flavour) noexcept
{
    return flavourTable[std::clamp (flavour, 0, numFlavours - 1)].ceiling;
}

double Clipper::curveVintage (double x) noexcept
{
    if (x >= 0.0)
        return x > vintageKneePositive ? std::min (1.0, saturate (x, vintageKneePositive)) : std::min (x, 1.0);

    return -x > vintageKneeNegative ? -std::min (1.0, saturate (-x, vintageKneeNegative)) : std::max (x, -1.0);
}

double Clipper::curveModern (double x) noexcept
{
    const double a = std::abs (x);

    if (! (a > modernKnee))
        return x;

    return std::copysign (std::min (1.0, saturate (a, modernKnee)), x >= 0.0 ? 1.0 : -1.0);
}

double Clipper::curveSharp (double x) noexcept
{
    const double a = std::abs (x);

    if (! (a > sharpKnee))
        return x;

    constexpr double width = 1.0 - sharpKnee;
    const double d = (a - sharpKnee) / width;
    const double y = sharpKnee + width * (tanhPositive (d) - std::exp (-d * d) * 0.5 * d * d * d);
    return std::clamp (x >= 0.0 ? y : -y, -1.0, 1.0);
}

double Clipper::shape (double x) const noexcept
{
    switch (currentFlavour)
    {
        case vintage:
            return curveVintage (x);
        case sharp:
            return curveSharp (x);
        default:
            return curveModern (x);
    }
}

//==============================================================================
void Clipper::process (juce::AudioBuffer<double>& buffer, int numSamples, const double* driveGains) noexcept
{
    if (numSamples < 0 || numSamples > buffer.getNumSamples())
        numSamples = buffer.getNumSamples();

    resetStats (numSamples);

    if (numSamples == 0)
        return;

    const bool ramping = driveGains == nullptr && driveCurrent != driveTarget;
    double peak = 0.0;

    for (size_t k = 0; k < states.size(); ++k)
    {
        const int channel = clippedChannels[k];

        if (channel < 0 || channel >= buffer.getNumChannels())
            continue;

        double* data = buffer.getWritePointer (channel);
        auto& clipped = statistics.clippedPerChannel[k];

        switch (currentFlavour)
        {
            case vintage:
                processChannel<vintage> (states[k], data, numSamples, driveGains, ramping, clipped, peak);
                break;
            case sharp:
                processChannel<sharp> (states[k], data, numSamples, driveGains, ramping, clipped, peak);
                break;
            default:
                processChannel<modern> (states[k], data, numSamples, driveGains, ramping, clipped, peak);
                break;
        }

        statistics.clippedSamples += clipped;
        statistics.processedSamples += numSamples;
    }

    statistics.peakBeforeCurve = peak;

    // A drive at its target stays there: the steps change nothing.
    for (int i = 0; i < numSamples && driveCurrent != driveTarget; ++i)
        driveCurrent = driveCurrent < driveTarget ? std::min (driveCurrent + driveStep, driveTarget)
                                                  : std::max (driveCurrent - driveStep, driveTarget);
}

template <int flavourIndex>
void Clipper::processChannel (ChannelState& s,
                              double* data,
                              int numSamples,
                              const double* driveGains,
                              bool ramping,
                              std::int64_t& clippedCount,
                              double& peak) noexcept
{
    const DynamicCoefficients k{envelopeAttack,
                                envelopeRelease,
                                transientRelease,
                                transientOnsetRatio,
                                transientCapRatio,
                                transientWeight,
                                levelWeight,
                                spring,
                                damper,
                                updateStep,
                                engageStep,
                                riseLength,
                                updateInterval};
    const DriveSource drive{driveGains, ramping, ramping ? driveCurrent : driveTarget, driveTarget, driveStep};
    const ShapeConstants shapeConstants{flavourTable[flavourIndex].ceiling, ceilingInput};
    Dynamics d = Dynamics::from (s);
    std::array<double, 4> sharpState{s.sharpX1, s.sharpX2, s.sharpY1, s.sharpY2};
    std::array<double, 4> vintageState{s.vintageX1, s.vintageX2, s.vintageY1, s.vintageY2};
    const Biquad sharpCoefficients = sharpFilter, vintageCoefficients = vintageFilter;
    double* window = s.riseWindow.data();
    double currentDrive = drive.start;
    std::int64_t clipped = 0;
    double channelPeak = peak;

    // The dynamic stage leaves its reduction per sample; the gains of a whole pass then come from
    // one call that takes four exponentials at a time, and the rest of the chain follows.
    double reduction[passLength];
    double engage[passLength];
    double gain[passLength];

    for (int start = 0; start < numSamples; start += passLength)
    {
        const int n = std::min (passLength, numSamples - start);
        double* x = data + start;
        const bool anyReduction = runDynamics (d, k, drive, currentDrive, start, x, n, window, reduction, engage);

        // Both powers in one exponential.
        if (anyReduction)
        {
            fastmath::dbToGainArray (reduction, gain, n);

            for (int j = 0; j < n; ++j)
                x[j] = reduction[j] != 0.0 ? ((gain[j] - 1.0) * engage[j] + 1.0) * x[j] : x[j];
        }

        if constexpr (flavourIndex == sharp)
            for (int j = 0; j < n; ++j)
                x[j] = runFilter (sharpCoefficients, x[j], sharpState[0], sharpState[1], sharpState[2], sharpState[3]);

        if constexpr (flavourIndex == vintage)
        {
            measurePass (x, n, shapeConstants.ceiling, channelPeak, clipped);

            for (int j = 0; j < n; ++j)
            {
                const double y = std::abs (x[j]) > lowestKnee ? curveVintage (x[j]) : x[j];
                x[j] = std::clamp (runFilter (vintageCoefficients, y, vintageState[0], vintageState[1], vintageState[2], vintageState[3]),
                                   -shapeConstants.ceiling,
                                   shapeConstants.ceiling);
            }
        }
        else
        {
            shapePass<flavourIndex == sharp> (x, n, shapeConstants, channelPeak, clipped);
        }
    }

    d.storeInto (s);
    s.sharpX1 = sharpState[0];
    s.sharpX2 = sharpState[1];
    s.sharpY1 = sharpState[2];
    s.sharpY2 = sharpState[3];
    s.vintageX1 = vintageState[0];
    s.vintageX2 = vintageState[1];
    s.vintageY1 = vintageState[2];
    s.vintageY2 = vintageState[3];
    clippedCount += clipped;
    peak = channelPeak;
}

} // namespace k4748dsp

/*
 * Derives the clipper's coefficients from rate, flavour and drive, and runs blocks of audio
 * through the dynamic stage and saturation curve in small groups of channels. prepare creates one
 * state per listed channel and must come before process; a flavour change recomputes the
 * coefficients and then clears the states. Each block takes one snapshot of the settings for all
 * its groups, and only after the last group does the drive ramp move on, so that every channel
 * hears the same ramp.
 */
#include "dsp/clipper/Clipper.h"
#include "dsp/clipper/ClipperGroup.h"
#include "dsp/clipper/ClipperStages.h"

#include "dsp/util/LevelMath.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace k4748dsp
{

using namespace clipperstages;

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

constexpr double dampingFactor = 1.8; // damping ratio 0.9
constexpr double minPeriodSeconds = 1.0e-4;
constexpr double lnTenOverTwenty = std::numbers::ln10 / 20.0;

constexpr double vintageKneePositive = 0.89125; // -1 dB
constexpr double vintageKneeNegative = 0.8414;  // -1.5 dB
constexpr double modernKnee = 0.95499;          // -0.4 dB
constexpr double sharpKnee = 0.94406;           // -0.5 dB

static_assert (lowestKnee == vintageKneeNegative, "the stages take the lowest knee as VINTAGE's negative one");

// Divided by the sample rate, this gives the centre in radians per sample, 0.2945 at 384 kHz.
constexpr double vintageFilterOmegaTimesRate = 113097.33552923256; // 2 pi 18000 Hz
constexpr double vintageFilterGainDb = 0.5;
constexpr double vintageFilterTwoQ = 1.4;
constexpr double sharpFilterOmegaTimesRate = 29395.882459639695; // 2 pi 4678.5 Hz
constexpr double sharpFilterGainDb = 1.0;
constexpr double sharpFilterTwoQ = 2.4;

constexpr double ceilingSearchLimit = 4.0; // every curve is above its ceiling here
constexpr int ceilingSearchSteps = 60;
constexpr double ceilingSearchMargin = 1.0e-9;

int windowLength (double windowMs, double fs) noexcept
{
    return std::max (1, static_cast<int> (windowMs * 0.001 * fs));
}

// Peaking filter scaled so that its leading denominator coefficient is 1. The gain at w0 is a
// squared, hence the division by 40: 1 dB gives a = 1.059 and a peak of 1.122. a1 and a2 keep the
// denominator's sign, so a filter loop has to subtract them.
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

// tanh of a non-negative argument from one exponential, which costs half of std::tanh; it
// differs from it by an ulp of 1, below the rounding of the knee it is added to.
inline double tanhPositive (double x) noexcept
{
    const double u = std::exp (-2.0 * x);
    return (1.0 - u) / (1.0 + u);
}

// Needs a >= knee. The excess is squeezed into the room between knee and 1 with slope 1 at the
// knee, so the curve joins the straight part smoothly: with knee 0.95499 an input of 1 gives
// 0.9893.
inline double saturate (double a, double knee) noexcept
{
    const double width = 1.0 - knee;
    return knee + width * tanhPositive ((a - knee) / width);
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

    // Room is reserved for the longest window of any flavour, VINTAGE's 40 ms or 15360 samples at
    // 384 kHz, so that a later flavour change can resize the windows without allocating.
    for (const auto& row : flavourTable)
        longest = std::max (longest, windowLength (row.riseWindowMs, sampleRate));

    for (auto& s : states)
        s.riseWindow.reserve (static_cast<size_t> (longest));

    updateCoefficients();
    reset();

    // The share of a drive change made per sample: a ramp of any size takes 20 ms, 7680 samples at
    // 384 kHz.
    driveRampRate = 1.0 / (sampleRate * 0.02);
    driveCurrent = driveTarget;
    lastDriveTarget = driveTarget;
    driveStep = 0.0;
}

// Leaves the channel states alone, but may change riseLength, to which their windows must match;
// both callers therefore call reset afterwards.
void Clipper::updateCoefficients() noexcept
{
    const auto& row = flavourTable[currentFlavour];
    const double fs = sampleRate;
    const double period = row.periodMs * 0.001;
    // Natural frequency of a damped spring: MODERN's 65 ms gives omega 96.7, spring about 9344 and
    // damper about 174. The lower limit on the period keeps the division finite.
    const double omega = 2.0 * std::numbers::pi / std::max (minPeriodSeconds, period);
    spring = omega * omega;
    damper = dampingFactor * omega;

    levelWeight = row.levelWeight;
    // The two envelope factors are used differently: attack is the part of the distance covered
    // per sample, with a 1 ms time constant, and release is the part of the level kept.
    envelopeAttack = 1.0 - std::exp (-1.0 / (fs * 0.001));
    envelopeRelease = std::exp (-1.0 / (period * fs));

    riseLength = windowLength (row.riseWindowMs, fs);
    transientWeight = row.transientWeight;
    // The time constant runs from 10 ms at weight 0 down to 2 ms at weight 1; MODERN's 0.75 gives
    // 4 ms.
    transientRelease = std::exp (-1.0 / (((1.0 - transientWeight) * 8.0 + 2.0) * 0.001 * fs));

    updateInterval = std::max (1, static_cast<int> (fs / 1000.0));
    // Taken from the truncated interval, so the spring's time step matches the samples that really
    // pass: 352 samples at 352.8 kHz, slightly under 1 ms.
    updateStep = updateInterval / fs;
    engageStep = 1.0 / std::max (1, static_cast<int> (fs * 0.002));

    // t = (20 log10 (ratio) x 1000 - 1) x f x 0.05 is above 0 beyond the onset and reaches 3 at the cap.
    transientOnsetRatio = std::pow (10.0, 1.0 / (20.0 * transientPerDb));
    // Comparing magnitudes with these two ratios spares the logarithm outside the range between
    // them. For MODERN the cap lies at 3 / (0.75 x 0.05) + 1 = 81 thousandths of a dB between two
    // samples.
    transientCapRatio = std::pow (10.0, (maxTransientDb / (transientWeight * transientScale) + 1.0) / (20.0 * transientPerDb));

    // No finite magnitude reaches infinity, so the curve is then always evaluated. VINTAGE keeps
    // this value because its filter runs between the curve and the clamp.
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
                // hi stays on the side where the curve has reached the ceiling, and 60 halvings of
                // an interval about 3.2 wide go below the spacing of doubles near 1.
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
    // Clamped before the comparison, as otherwise an out-of-range flavour would differ from the
    // stored one and reset the states on every call.
    flavour = std::clamp (flavour, 0, numFlavours - 1);

    if (flavour != currentFlavour)
    {
        currentFlavour = flavour;
        updateCoefficients();
        reset();
    }

    driveTarget = driveGain (driveDb);

    // The step is fixed once per new target. Recomputing it on each call from the shrinking
    // distance would slow the ramp down as it nears its end.
    if (driveTarget != lastDriveTarget)
    {
        lastDriveTarget = driveTarget;
        driveStep = std::abs (driveTarget - driveCurrent) * driveRampRate;
    }
}

double Clipper::driveGain (float driveDb) noexcept
{
    // NaN would slip through clamp's comparisons, so it is turned into 0 dB, a gain of 1.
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
        // The window is moved out first, because overwriting the state would give up its reserved
        // buffer and the refill would have to allocate.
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

// The two knees make the curve asymmetric: an input of 1 gives 0.9741, but -1 gives -0.9622.
double Clipper::curveVintage (double x) noexcept
{
    if (x >= 0.0)
        return x > vintageKneePositive ? std::min (1.0, saturate (x, vintageKneePositive)) : std::min (x, 1.0);

    return -x > vintageKneeNegative ? -std::min (1.0, saturate (-x, vintageKneeNegative)) : std::max (x, -1.0);
}

double Clipper::curveModern (double x) noexcept
{
    const double a = std::abs (x);

    // Written as a negation so that NaN, which fails the comparison, is returned unchanged.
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
    // The subtracted term is 0 at the knee and fades far above it, so it only lowers the bend in
    // between: an input of 1 (d = 1) gives 0.9764 instead of 0.9867.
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

    // Exact equality works as the test because the stepping at the end of this method stops on the
    // target itself. Gains supplied by the caller take the ramp's place in the audio, yet the ramp
    // still advances.
    const bool ramping = driveGains == nullptr && driveCurrent != driveTarget;
    const GroupSettings settings{{envelopeAttack,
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
                                  updateInterval},
                                 {driveGains, ramping, ramping ? driveCurrent : driveTarget, driveTarget, driveStep},
                                 {flavourTable[currentFlavour].ceiling, ceilingInput},
                                 sharpFilter,
                                 vintageFilter};

    // The channels' dynamic stages are independent: they run side by side, a group at a time.
    const Level level = fastestLevel();
    const int width = groupSize (level);
    GroupChannel group[maxGroupSize];
    int count = 0;
    double peak = 0.0;

    for (size_t k = 0; k < states.size(); ++k)
    {
        const int channel = clippedChannels[k];

        // A listed channel the buffer lacks keeps its state untouched and stays out of the sample
        // totals below.
        if (channel < 0 || channel >= buffer.getNumChannels())
            continue;

        // Taking the state and the counter by k, not by count, keeps them paired with their
        // channel when others are skipped.
        group[count++] = {&states[k], buffer.getWritePointer (channel), &statistics.clippedPerChannel[k]};

        if (count == width)
        {
            processGroup (level, currentFlavour, settings, group, count, numSamples, peak);
            count = 0;
        }
    }

    // The last group may be partly filled: five channels at width 4 run as four and then one.
    if (count > 0)
        processGroup (level, currentFlavour, settings, group, count, numSamples, peak);

    for (size_t k = 0; k < states.size(); ++k)
        if (clippedChannels[k] >= 0 && clippedChannels[k] < buffer.getNumChannels())
        {
            statistics.clippedSamples += statistics.clippedPerChannel[k];
            statistics.processedSamples += numSamples;
        }

    statistics.peakBeforeCurve = peak;

    // A drive at its target stays there: the steps change nothing.
    for (int i = 0; i < numSamples && driveCurrent != driveTarget; ++i)
        driveCurrent = driveCurrent < driveTarget ? std::min (driveCurrent + driveStep, driveTarget)
                                                  : std::max (driveCurrent - driveStep, driveTarget);
}

} // namespace k4748dsp

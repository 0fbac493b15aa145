/*
 * Feeds the same input to k4748dsp::Clipper and to a plain clipper that takes one channel after
 * another, and demands the same bits from both. The reference reads its tuning from a table here
 * but copies its fixed filters from a Clipper, which must therefore be prepared first. Its process
 * calls processChannel, where a pass of up to 64 samples goes through drive, transient detection,
 * engage and spring reduction, gain, then filter, curve and clamp. Channel state carries over from
 * block to block, so state fields are compared after a block as well as samples. The last test
 * skips the class and calls processGroup directly with the same coefficients.
 */
#include "dsp/clipper/Clipper.h"
#include "dsp/clipper/ClipperGroup.h"

#include "dsp/util/FastMath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

// The clipper with its channels side by side against the one-channel-at-a-time engine it
// replaced, kept here as it was: pass by pass, one sample after another, every branch written
// out. The curves, the fixed filters and the dB-to-gain conversion are the class's and
// fastmath's, which have their own tests.
namespace
{
namespace perchannel
{
// The tuning of one flavour. periodMs sets both the spring's frequency and the envelope's release.
// transientWeight scales the transient reduction and also shortens its release: 0.3 gives (1 -
// 0.3) * 8 + 2 = 7.6 ms, 0.75 gives 4 ms.
struct Row
{
    double periodMs, levelWeight, transientWeight, riseMs, ceiling;
};

// Indexed by flavour number, so the order must follow the class's numbering. These are copies: a
// change of tuning in the class has to be repeated here or the comparison fails.
constexpr Row rows[3] = {
    {160.0, 40.0, 0.3, 40.0, 0.96605}, {65.0, 60.0, 0.75, 15.0, 0.97724}, {100.0, 50.0, 0.55, 25.0, 0.97724}};

// The stage engages at 0.70795 or more and lets go below 0.66834; a magnitude in between keeps the
// state it finds. riseFloor is half the engage level, and at or below it neither the transient
// detector nor the rise term of the spring reacts.
constexpr double engageLevel = 0.70795, disengageLevel = 0.66834, riseFloor = 0.353975;
constexpr double dbPerNeper = 20.0 / std::numbers::ln10;
// Up to this magnitude processChannel skips the curve, which holds because the curves are the
// identity there. It is also the lower end of the search for ceilingInput.
constexpr double lowestKnee = 0.8414;
constexpr int passLength = 64;

// Derived once from a Row and the sample rate, then only read. attack, release and
// transientRelease are per-sample factors, onset and cap are ratios between neighbouring
// magnitudes, and step is the spring's time step in seconds.
struct Coefficients
{
    double attack, release, transientRelease, onset, cap, transientWeight, levelWeight, spring, damper, step, engageStep, ceiling;
    double ceilingInput; // from here on the clamp alone decides
    int riseLength, interval;
    k4748dsp::Clipper::Biquad sharp, vintage;
};

Coefficients coefficientsFor (int flavour, double fs, const k4748dsp::Clipper& twin)
{
    const Row& row = rows[flavour];
    const double period = row.periodMs * 0.001;
    const double omega = 2.0 * std::numbers::pi / std::max (1.0e-4, period);
    Coefficients k;
    k.spring = omega * omega;
    // For the spring term alone, critical damping would be 2 * omega, so 1.8 leaves it slightly
    // underdamped, with a ratio of 0.9.
    k.damper = 1.8 * omega;
    k.levelWeight = row.levelWeight;
    k.attack = 1.0 - std::exp (-1.0 / (fs * 0.001));
    k.release = std::exp (-1.0 / (period * fs));
    k.riseLength = std::max (1, (int) (row.riseMs * 0.001 * fs));
    k.transientWeight = row.transientWeight;
    k.transientRelease = std::exp (-1.0 / (((1.0 - row.transientWeight) * 8.0 + 2.0) * 0.001 * fs));
    // The spring moves about once per millisecond: 384 samples at 384000, 44 at 44100, and never
    // less than 1. step is taken from the rounded interval, so spring time stays true to the
    // sample count.
    k.interval = std::max (1, (int) (fs / 1000.0));
    k.step = k.interval / fs;
    k.engageStep = 1.0 / std::max (1, (int) (fs * 0.002));
    k.onset = std::pow (10.0, 1.0 / (20.0 * 1000.0));
    // The ratio at which the transient formula in processChannel reaches its limit of 3 dB. With a
    // weight of 0.3 it is 3 / 0.015 + 1 = 201 thousandths of a dB, a ratio of about 1.0234. onset
    // is the ratio where the same formula gives zero, a thousandth of a dB.
    k.cap = std::pow (10.0, (3.0 / (row.transientWeight * 0.05) + 1.0) / (20.0 * 1000.0));
    k.ceiling = row.ceiling;
    k.ceilingInput = std::numeric_limits<double>::infinity();
    // VINTAGE keeps infinity: a filter follows its curve, so the curve's value is needed even
    // where the clamp will act.
    if (flavour != k4748dsp::Clipper::vintage)
    {
        const auto curve = flavour == k4748dsp::Clipper::sharp ? k4748dsp::Clipper::curveSharp : k4748dsp::Clipper::curveModern;
        double lo = lowestKnee, hi = 4.0;
        // If the curve has not reached the ceiling at 4.0 there is no crossing to search for, and
        // the curve is evaluated at any level above the knee.
        if (curve (hi) >= row.ceiling)
        {
            // Bisection that keeps curve (hi) at or above the ceiling, so hi is the side to use at
            // the end.
            for (int i = 0; i < 60; ++i)
            {
                const double mid = 0.5 * (lo + hi);
                (curve (mid) >= row.ceiling ? hi : lo) = mid;
            }
            // The small margin keeps rounding near the crossing from skipping a curve value that
            // would still be just under the ceiling.
            k.ceilingInput = hi * (1.0 + 1.0e-9);
        }
    }
    k.sharp = twin.sharpPreFilter();
    k.vintage = twin.vintagePostFilter();
    return k;
}

// What one channel remembers between passes and blocks. riseIndex is the next slot of the window
// to write; riseFill counts the samples written since the last reset, without wrapping. sharp and
// vintage hold two past inputs, then two past outputs.
struct Channel
{
    double position = 0.0, velocity = 0.0, transientReduction = 0.0, envelope = 0.0, engageAmount = 0.0;
    double previousMagnitude = 0.0, lastRise = 0.0;
    std::int64_t riseFill = 0, sampleCounter = 0;
    int riseIndex = 0, updatePhase = 0;
    bool engaged = false;
    std::vector<double> window;
    double sharp[4] = {}, vintage[4] = {};
};

// Direct form I. The order of the terms matters, since floating-point sums change with it and the
// results are compared bit for bit. The older values are moved before the newer ones overwrite
// them.
double runFilter (const k4748dsp::Clipper::Biquad& f, double x, double* s)
{
    const double y = f.b0 * x + f.b1 * s[0] + f.b2 * s[1] - f.a1 * s[2] - f.a2 * s[3];
    s[1] = s[0];
    s[0] = x;
    s[3] = s[2];
    s[2] = y;
    return y;
}

// NaN becomes 0 and infinities become plus or minus 1e6, so one bad sample cannot leave the
// envelope or previousMagnitude non-finite.
double sanitise (double x)
{
    return std::isnan (x) ? 0.0 : (x > 1.0e6 ? 1.0e6 : (x < -1.0e6 ? -1.0e6 : x));
}

void updateSpring (Channel& d, const Coefficients& k, double w, double t)
{
    const double envelopeDb = std::log (std::max (1.0e-12, d.envelope)) * dbPerNeper;

    // At -40 dB or less the spring holds still: position, velocity and lastRise keep their values.
    // Written with a negation, the test also returns for a NaN.
    if (! (envelopeDb > -40.0))
        return;

    // The caller has stored w and moved riseIndex on, so in a full window this slot holds the
    // oldest sample, not w.
    const double old = d.window[(size_t) d.riseIndex];
    d.lastRise = 0.0;

    // Until the window has filled, the slot may still hold the zero from the reset, and comparing
    // against that would report a false rise of the full 6 dB.
    if (d.riseFill >= k.riseLength && w > riseFloor && w > old)
        d.lastRise = std::min (6.0, std::log (std::max (1.0e-9, w) / std::max (1.0e-9, old)) * dbPerNeper);

    // position is a reduction in dB. It is drawn to the level over 0 dB plus the rise, and by the
    // spring to the transient reduction t, while the damper slows it.
    const double acceleration = k.levelWeight * (std::max (envelopeDb, 0.0) + d.lastRise - d.position) +
                                k.spring * (t - d.position) - k.damper * d.velocity;
    // Velocity first, then position from the new velocity; the other order would give different
    // bits and a less stable step.
    d.velocity += acceleration * k.step;
    d.position += d.velocity * k.step;

    // A negative reduction would be a boost, so position stops at 0 and loses its downward speed.
    // Without that it would stay pinned there until the speed had worn off.
    if (d.position < 0.0)
    {
        d.position = 0.0;
        d.velocity = std::max (d.velocity, 0.0);
    }
}

// One channel's block: drive is this channel's copy of the ramp, as each channel stepped it.
void processChannel (int flavour,
                     const Coefficients& k,
                     Channel& d,
                     double* data,
                     int numSamples,
                     const double* gains,
                     bool ramping,
                     double drive,
                     double target,
                     double driveStep,
                     std::int64_t& clipped,
                     double& peak)
{
    // Pass borders must not be heard: whatever a sample needs from the one before comes from
    // Channel when that sample lies in an earlier pass.
    for (int start = 0; start < numSamples; start += passLength)
    {
        const int n = std::min (passLength, numSamples - start);
        double* x = data + start;
        double magnitude[passLength], transient[passLength], reduction[passLength], engage[passLength], gain[passLength];

        for (int j = 0; j < n; ++j)
        {
            // Per-sample gains win over the ramp. The ramp steps before it is applied, so the
            // first sample of a block already has one step, and min or max lands it exactly on
            // target.
            if (gains != nullptr)
                drive = gains[start + j];
            else if (ramping)
                drive = drive < target ? std::min (drive + driveStep, target) : std::max (drive - driveStep, target);
            x[j] = sanitise (drive * x[j]);
            magnitude[j] = std::abs (x[j]);
        }

        for (int j = 0; j < n; ++j)
        {
            const double w = magnitude[j];
            // The first sample of a pass is compared with the last one of the pass before,
            // otherwise a rise across the border would be missed.
            const double p = j > 0 ? magnitude[j - 1] : d.previousMagnitude;
            const double pe = std::max (1.0e-9, p);
            transient[j] = 0.0;
            if (w > riseFloor && w > p)
            {
                // From the cap on, the formula would be limited to 3 anyway, so the logarithm is
                // skipped. Below it, with weight 0.3, a step from 0.5 to 0.505 is 0.0864 dB and
                // gives (86.4 - 1) * 0.015 = 1.28 dB.
                if (w >= pe * k.cap)
                    transient[j] = 3.0;
                else if (w > pe * k.onset)
                    transient[j] = std::min (3.0, (std::log (w / pe) * dbPerNeper * 1000.0 - 1.0) * k.transientWeight * 0.05);
            }
        }

        bool anyReduction = false;

        for (int j = 0; j < n; ++j)
        {
            const double w = magnitude[j];
            // Decided from the single sample, so it can change within a waveform's cycle.
            // engageAmount smooths that out over 2 ms, 768 steps at 384000.
            d.engaged = d.engaged ? ! (w < disengageLevel) : w >= engageLevel;
            bool dynamic = true;

            if (d.engaged)
            {
                d.engageAmount = std::min (1.0, d.engageAmount + k.engageStep);
            }
            else if (d.engageAmount > 0.0)
            {
                // While the amount fades out the dynamics keep running, so the reduction is
                // blended away and not cut off.
                d.engageAmount -= k.engageStep;

                if (d.engageAmount <= 0.0)
                {
                    d.engageAmount = 0.0;
                    // Once faded out, the next engagement starts from no reduction. The window,
                    // riseIndex and riseFill are left alone, so the rise term can still look back
                    // to samples from before the pause.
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
                const double rise = d.envelope + (w - d.envelope) * k.attack;
                const double fall = d.envelope * k.release;
                d.envelope = w > d.envelope ? rise : fall;
                d.window[(size_t) d.riseIndex] = w;

                if (++d.riseIndex >= k.riseLength)
                    d.riseIndex = 0;

                ++d.riseFill;

                const double t0 = transient[j];
                // A larger transient takes over at once; a smaller or equal one is approached by
                // decay from the last value.
                const double t = t0 <= d.transientReduction ? t0 + (d.transientReduction - t0) * k.transientRelease : t0;
                d.transientReduction = t;

                // Must come after the window write and the new envelope and t, all of which the
                // update reads.
                if (d.updatePhase == 0)
                    updateSpring (d, k, w, t);

                reductionDb = t + d.position;
            }

            // Stored negative because dbToGainArray takes a gain in dB. With no reduction this is
            // -0.0, which still compares equal to 0.0 below.
            reduction[j] = -reductionDb;
            engage[j] = d.engageAmount;
            anyReduction = anyReduction || reductionDb != 0.0;

            // The phase advances on idle samples too, so spring updates stay on a fixed grid of
            // processed samples whenever the stage engages.
            if (++d.updatePhase >= k.interval)
                d.updatePhase = 0;
        }

        d.sampleCounter += n;
        d.previousMagnitude = magnitude[n - 1];

        if (anyReduction)
        {
            k4748dsp::fastmath::dbToGainArray (reduction, gain, n);

            // engage blends between no change and the full gain: a gain of 0.5 at half engagement
            // gives (0.5 - 1) * 0.5 + 1 = 0.75.
            for (int j = 0; j < n; ++j)
                x[j] = reduction[j] != 0.0 ? ((gain[j] - 1.0) * engage[j] + 1.0) * x[j] : x[j];
        }

        for (int j = 0; j < n; ++j)
        {
            double y = x[j];
            if (flavour == k4748dsp::Clipper::sharp)
                y = runFilter (k.sharp, y, d.sharp);

            const double a = std::abs (y);
            // Taken after SHARP's filter and before the curve. Both comparisons are false for a
            // NaN, so it neither replaces the peak nor counts as clipped.
            peak = a > peak ? a : peak;
            clipped += a > k.ceiling ? 1 : 0;

            // VINTAGE's filter runs on samples below the knee too, since its memory needs an
            // unbroken signal. For the others, an input from ceilingInput up stays as it is and
            // the clamp brings it to the ceiling.
            if (flavour == k4748dsp::Clipper::vintage)
                y = runFilter (k.vintage, a > lowestKnee ? k4748dsp::Clipper::curveVintage (y) : y, d.vintage);
            else if (a > lowestKnee && a < k.ceilingInput)
                y = flavour == k4748dsp::Clipper::sharp ? k4748dsp::Clipper::curveSharp (y) : k4748dsp::Clipper::curveModern (y);

            x[j] = std::clamp (y, -k.ceiling, k.ceiling);
        }
    }
}

// The clipper as it was: the channels one after another, each from the same drive.
struct Clipper
{
    // The coefficients must exist before reset, which sizes the windows from riseLength. rampRate
    // makes a change of drive last 20 ms, which is 7680 samples at 384000.
    Clipper (int flavourIndex, double rate, const std::vector<int>& channelList, const k4748dsp::Clipper& twin)
        : flavour (flavourIndex), k (coefficientsFor (flavourIndex, rate, twin)), channels (channelList),
          rampRate (1.0 / (rate * 0.02))
    {
        reset();
    }

    // Clears the channels only; drive, target and a ramp under way are kept.
    void reset()
    {
        states.assign (channels.size(), Channel{});
        for (auto& s : states)
            s.window.assign ((size_t) k.riseLength, 0.0);
    }

    void setDrive (float db)
    {
        const double t = k4748dsp::Clipper::driveGain (db);
        // The step is worked out only when the target changes. Recomputing it on a repeated call
        // in mid-ramp would use the shorter distance left and stretch the ramp.
        if (t != lastTarget)
        {
            lastTarget = t;
            step = std::abs (t - drive) * rampRate;
        }
        target = t;
    }

    // Jumps to the target set last, so setDrive has to come first.
    void snap()
    {
        drive = lastTarget = target;
        step = 0.0;
    }

    void process (juce::AudioBuffer<double>& buffer, int numSamples, const double* gains)
    {
        // Fixed for the whole block before any channel runs, and drive itself is not touched until
        // they are done, so the channels share the same ramp.
        const bool ramping = gains == nullptr && drive != target;
        peak = 0.0;
        clipped.assign (channels.size(), 0);

        // A listed channel that the buffer lacks keeps its state unchanged and reports a count of
        // 0. peak is shared, so it ends as the largest over the channels.
        for (size_t c = 0; c < channels.size(); ++c)
            if (channels[c] >= 0 && channels[c] < buffer.getNumChannels())
                processChannel (flavour,
                                k,
                                states[c],
                                buffer.getWritePointer (channels[c]),
                                numSamples,
                                gains,
                                ramping,
                                ramping ? drive : target,
                                target,
                                step,
                                clipped[c],
                                peak);

        // Repeats the channels' own steps once, so the next block starts from the very value they
        // reached. It also runs when per-sample gains were used.
        for (int i = 0; i < numSamples && drive != target; ++i)
            drive = drive < target ? std::min (drive + step, target) : std::max (drive - step, target);
    }

    int flavour;
    Coefficients k;
    std::vector<int> channels;
    std::vector<Channel> states;
    std::vector<std::int64_t> clipped;
    double peak = 0.0;
    double rampRate, drive = 1.0, target = 1.0, lastTarget = 1.0, step = 0.0;
};
} // namespace perchannel

// Bit for bit, so that a NaN (SHARP's filter is unstable at rates far below any 8x rate) compares too.
std::uint64_t bitsOf (double x)
{
    // The bits also tell -0.0 from 0.0, which == treats as equal.
    return std::bit_cast<std::uint64_t> (x);
}

// c is a position in the channel list, not a buffer channel. An ASSERT here leaves only this
// function, so callers must check for a fatal failure themselves.
void expectSameState (const k4748dsp::Clipper& clipper, const perchannel::Clipper& reference, int at)
{
    for (int c = 0; c < clipper.numChannelStates(); ++c)
    {
        const auto& s = clipper.channelState (c);
        const auto& r = reference.states[(size_t) c];
        SCOPED_TRACE (testing::Message() << "channel state " << c << " after sample " << at);
        ASSERT_EQ (s.engaged, r.engaged);
        ASSERT_EQ (s.engageAmount, r.engageAmount);
        ASSERT_EQ (s.position, r.position);
        ASSERT_EQ (s.velocity, r.velocity);
        ASSERT_EQ (s.transientReduction, r.transientReduction);
        ASSERT_EQ (s.envelope, r.envelope);
        ASSERT_EQ (s.previousMagnitude, r.previousMagnitude);
        ASSERT_EQ (s.lastRise, r.lastRise);
        ASSERT_EQ (s.riseFill, r.riseFill);
        ASSERT_EQ (s.riseIndex, r.riseIndex);
        ASSERT_EQ (s.updatePhase, r.updatePhase);
        ASSERT_EQ (s.sampleCounter, r.sampleCounter);
        ASSERT_EQ (s.riseWindow, r.window);
        ASSERT_EQ (clipper.stats().clippedPerChannel[(size_t) c], reference.clipped[(size_t) c]);
    }
    ASSERT_EQ (bitsOf (clipper.stats().peakBeforeCurve), bitsOf (reference.peak));
}

// Each channel its own programme: tilted noise at a level of its own that wanders across the
// engage and disengage levels, held steps just either side of them, silence, and in places
// NaN, infinities and huge values.
std::vector<std::vector<double>> programmes (int channels, int n, unsigned seed, bool nonFinite)
{
    // One generator serves the channels in turn and is drawn from even in silent sections, so a
    // channel's noise depends only on the seed, n and its index.
    std::mt19937 rng (seed);
    std::uniform_real_distribution<double> unit (-1.0, 1.0);
    const double steps[] = {0.70795, 0.70794, 0.66834, 0.66833, 0.7, 0.0, 1.3, 0.5};
    std::vector<std::vector<double>> x ((size_t) channels, std::vector<double> ((size_t) n));

    for (int c = 0; c < channels; ++c)
    {
        double state = 0.0;
        const double loud = 0.9 + 0.15 * c;
        const int sectionLength = 4000 + 700 * c;
        for (int i = 0; i < n; ++i)
        {
            state = 0.995 * state + 0.1 * unit (rng);
            // The offset c starts the channels in different sections, and their section lengths
            // differ too, so loud, quiet and silent channels meet side by side. Channel 3, for
            // example, begins in silence.
            const int section = (i / sectionLength + c) % 6;
            double v = state * loud;
            if (section == 1)
                v = state * 0.25;
            else if (section == 3)
                v = 0.0;
            else if (section == 4)
                v = steps[(i / 500 + c) % 8] * (((i / 250) % 2) == 0 ? 1.0 : -1.0) / loud;
            // The shift of 97 per channel keeps neighbours from getting their odd value on the
            // same sample: channel 0 has one at 1777, channel 1 at 1680.
            if (nonFinite && (i + 97 * c) % 1777 == 0)
            {
                const double odd[] = {std::numeric_limits<double>::quiet_NaN(),
                                      std::numeric_limits<double>::infinity(),
                                      -std::numeric_limits<double>::infinity(),
                                      1.0e300,
                                      -3.0e7};
                v = odd[(i / 1777) % 5];
            }
            x[(size_t) c][(size_t) i] = v;
        }
    }
    return x;
}

enum class Drive
{
    fixed,
    ramp,
    perSample
};

// The tests fill this by position, so the order of the fields is part of its use.
struct Run
{
    int flavour;
    int channels;
    Drive drive;
    double rate;
    bool nonFinite;
};

// Blocks of changing size (splitting the passes anywhere), a drive change part-way, a reset
// two thirds in; every output sample, count, peak and state field is compared after each block.
void runAgainstReference (const Run& run, int total)
{
    SCOPED_TRACE (testing::Message() << "flavour " << run.flavour << ", " << run.channels << " channels, drive mode "
                                     << (int) run.drive << ", rate " << run.rate);
    std::vector<int> list;
    for (int c = 0; c < run.channels; ++c)
        list.push_back (c);

    k4748dsp::Clipper clipper;
    clipper.prepare (run.rate, list);
    clipper.setDriveAndFlavor (12.0f, run.flavour);
    clipper.snapDrive();
    // Built after prepare, because the constructor copies the filters from clipper.
    perchannel::Clipper reference (run.flavour, run.rate, list, clipper);
    reference.setDrive (12.0f);
    reference.snap();

    const auto input = programmes (run.channels, total, 11u + (unsigned) run.channels, run.nonFinite);
    const int blockSizes[] = {512, 1, 63, 64, 65, 300, 4096, 130};
    std::int64_t clippedTotal = 0;

    for (int at = 0, b = 0; at < total; ++b)
    {
        const int n = std::min (blockSizes[b % 8], total - at);
        // The change arrives at sample 576, before a block of 64. In ramp mode at 384000 it then
        // spans several blocks.
        if (b == 3)
        {
            clipper.setDriveAndFlavor (18.0f, run.flavour);
            reference.setDrive (18.0f);
        }
        if (at >= 2 * total / 3 && at - n < 2 * total / 3)
        {
            clipper.reset();
            reference.reset();
        }

        // Both engines work in place, so each needs its own copy of the input.
        juce::AudioBuffer<double> mine (run.channels, n), theirs (run.channels, n);
        for (int c = 0; c < run.channels; ++c)
            for (int i = 0; i < n; ++i)
            {
                mine.setSample (c, i, input[(size_t) c][(size_t) (at + i)]);
                theirs.setSample (c, i, input[(size_t) c][(size_t) (at + i)]);
            }

        std::vector<double> gains ((size_t) n);
        // Gains between 1 and 8, computed from the absolute position so that they run on smoothly
        // over block borders.
        for (int i = 0; i < n; ++i)
            gains[(size_t) i] = 1.0 + 7.0 * std::abs (std::sin ((at + i) * 1.0e-4));
        const double* g = run.drive == Drive::perSample ? gains.data() : nullptr;

        clipper.process (mine, n, g);
        reference.process (theirs, n, g);
        // Snapping comes after the block, so even in fixed mode the block with the drive change
        // ramps before the value jumps to its target.
        if (run.drive == Drive::fixed)
        {
            clipper.snapDrive();
            reference.snap();
        }

        for (int c = 0; c < run.channels; ++c)
            for (int i = 0; i < n; ++i)
                ASSERT_EQ (bitsOf (mine.getSample (c, i)), bitsOf (theirs.getSample (c, i)))
                    << "channel " << c << " sample " << at + i;
        expectSameState (clipper, reference, at + n);
        // Stops here because the next block would only repeat the mismatch from a state that
        // already differs.
        if (testing::Test::HasFatalFailure())
            return;

        for (auto count : reference.clipped)
            clippedTotal += count;
        at += n;
    }
    // More than one sample in twenty must pass the ceiling, over 6000 for two channels of 60000;
    // with less, agreement would say little about the curves.
    EXPECT_GT (clippedTotal, (std::int64_t) total * run.channels / 20); // the programme really clips
}
} // namespace

TEST (ClipperChannels, SideBySideMatchesTheOneChannelEngineExactly)
{
    for (int flavour = 0; flavour < 3; ++flavour)
        for (const int channels : {1, 2, 3, 5, 16})
            for (const Drive drive : {Drive::fixed, Drive::ramp, Drive::perSample})
            {
                // Sixteen channels get shorter input: 16 * 24000 = 384000 samples, close to the
                // 300000 of five channels at full length.
                runAgainstReference ({flavour, channels, drive, 384000.0, false}, channels > 5 ? 24000 : 60000);
                if (HasFatalFailure())
                    return;
            }
}

TEST (ClipperChannels, NonFiniteAndHugeInputsGiveTheSameBitsAsTheOneChannelEngine)
{
    for (int flavour = 0; flavour < 3; ++flavour)
        for (const int channels : {1, 3, 5})
        {
            // In 40000 samples a channel gets 22 or 23 odd values, so each of the five kinds comes
            // at least four times. The blocks after them show whether they left the same state
            // behind.
            runAgainstReference ({flavour, channels, Drive::ramp, 384000.0, true}, 40000);
            if (HasFatalFailure())
                return;
        }
}

// At low rates the spring moves every few samples and the rise window is shorter than a pass.
TEST (ClipperChannels, ShortWindowsAndFrequentSpringUpdatesMatchAtLowRates)
{
    for (const double rate : {1000.0, 2000.0, 3000.0, 44100.0})
        for (int flavour = 0; flavour < 3; ++flavour)
            for (const int channels : {2, 5})
            {
                // At 1000 the interval is 1, so the spring can move on each sample, and the engage
                // fade takes two samples. At 44100 the interval is 44, which does not divide the
                // pass length.
                runAgainstReference ({flavour, channels, Drive::perSample, rate, false}, 20000);
                if (HasFatalFailure())
                    return;
            }
}

// Channels missing from a buffer skip their blocks, so their states fall out of step with
// the others (the spring's update phase differs from channel to channel).
TEST (ClipperChannels, ChannelsOutOfStepAfterMissingBlocksMatch)
{
    for (int flavour = 0; flavour < 3; ++flavour)
    {
        SCOPED_TRACE (flavour);
        // The gap makes state index and channel number differ: states 4 and 5 belong to channels 6
        // and 7.
        const std::vector<int> list = {0, 1, 2, 3, 6, 7};
        k4748dsp::Clipper clipper;
        clipper.prepare (384000.0, list);
        clipper.setDriveAndFlavor (15.0f, flavour);
        clipper.snapDrive();
        perchannel::Clipper reference (flavour, 384000.0, list, clipper);
        reference.setDrive (15.0f);
        reference.snap();
        const auto input = programmes (8, 30000, 3u, false);
        // State 0 runs in each block and ends at phase 30000 % 384 = 48. State 5 runs only in the
        // blocks eight wide, 15 * 333 = 4995 samples, and ends at phase 3.
        const int widths[] = {8, 2, 7, 4, 8, 3};

        for (int at = 0, b = 0; at < 30000; ++b)
        {
            const int n = std::min (b % 2 == 0 ? 333 : 1000, 30000 - at);
            const int width = widths[b % 6];
            juce::AudioBuffer<double> mine (width, n), theirs (width, n);
            for (int c = 0; c < width; ++c)
                for (int i = 0; i < n; ++i)
                {
                    mine.setSample (c, i, input[(size_t) c][(size_t) (at + i)]);
                    theirs.setSample (c, i, input[(size_t) c][(size_t) (at + i)]);
                }
            clipper.process (mine, n, nullptr);
            reference.process (theirs, n, nullptr);
            // Goes over the buffer's channels and not the list, so it also checks that 4 and 5,
            // which are not listed, come out the same.
            for (int c = 0; c < width; ++c)
                for (int i = 0; i < n; ++i)
                    ASSERT_EQ (bitsOf (mine.getSample (c, i)), bitsOf (theirs.getSample (c, i)))
                        << "channel " << c << " sample " << at + i;
            expectSameState (clipper, reference, at + n);
            if (HasFatalFailure())
                return;
            at += n;
        }

        // The phases really differ between the channels by now.
        EXPECT_NE (clipper.channelState (0).updatePhase, clipper.channelState (5).updatePhase);
    }
}

// Each instruction level the processor has, with every group size it takes, against the
// one-channel engine: the level this processor would not pick is checked as well.
TEST (ClipperChannels, EveryInstructionLevelGivesTheSameBits)
{
    using namespace k4748dsp::clipperstages;
    // AVX2 code would be an illegal instruction on a processor without it, so that level is added
    // only when it is reported.
    std::vector<Level> levels = {Level::sse2};
    if (fastestLevel() == Level::avx2)
        levels.push_back (Level::avx2);

    const double rate = 384000.0;
    const int total = 20000, block = 700;
    const auto input = programmes (maxGroupSize, total, 29u, true);

    for (const Level level : levels)
        for (int flavour = 0; flavour < 3; ++flavour)
            for (int count = 1; count <= groupSize (level); ++count)
            {
                SCOPED_TRACE (testing::Message() << "level " << (int) level << " flavour " << flavour << " count " << count);
                // Needed only as the source of the fixed filters; the flavour goes to
                // coefficientsFor separately.
                k4748dsp::Clipper twin;
                twin.prepare (rate, {0});
                const auto k = perchannel::coefficientsFor (flavour, rate, twin);
                // Filled by position, and most values are doubles, so two swapped entries would
                // compile and show up only as a mismatch. The group with nullptr, false, 4.0, 4.0,
                // 0.0 repeats the drive arguments given to processChannel below: no gains, no
                // ramp, a constant 4.
                const GroupSettings settings{{k.attack,
                                              k.release,
                                              k.transientRelease,
                                              k.onset,
                                              k.cap,
                                              k.transientWeight,
                                              k.levelWeight,
                                              k.spring,
                                              k.damper,
                                              k.step,
                                              k.engageStep,
                                              k.riseLength,
                                              k.interval},
                                             {nullptr, false, 4.0, 4.0, 0.0},
                                             {k.ceiling, k.ceilingInput},
                                             k.sharp,
                                             k.vintage};

                // Nothing calls prepare for these states, so their windows are sized by hand
                // before the first block. They live outside the block loop because state must
                // carry over.
                std::vector<k4748dsp::Clipper::ChannelState> states ((size_t) count);
                std::vector<perchannel::Channel> reference ((size_t) count);
                for (int c = 0; c < count; ++c)
                {
                    states[(size_t) c].riseWindow.assign ((size_t) k.riseLength, 0.0);
                    reference[(size_t) c].window.assign ((size_t) k.riseLength, 0.0);
                }

                std::int64_t clippedTotal = 0;
                for (int at = 0; at < total; at += block)
                {
                    std::vector<std::vector<double>> mine ((size_t) count), theirs ((size_t) count);
                    std::vector<std::int64_t> clipped ((size_t) count, 0), referenceClipped ((size_t) count, 0);
                    GroupChannel group[maxGroupSize];
                    double peak = 0.0, referencePeak = 0.0;
                    for (int c = 0; c < count; ++c)
                    {
                        mine[(size_t) c].assign (input[(size_t) c].begin() + at, input[(size_t) c].begin() + at + block);
                        theirs[(size_t) c] = mine[(size_t) c];
                        group[c] = {&states[(size_t) c], mine[(size_t) c].data(), &clipped[(size_t) c]};
                        // referencePeak is passed to each call in turn and grows to the maximum
                        // over the channels, to match the single peak that processGroup gives for
                        // the group.
                        perchannel::processChannel (flavour,
                                                    k,
                                                    reference[(size_t) c],
                                                    theirs[(size_t) c].data(),
                                                    block,
                                                    nullptr,
                                                    false,
                                                    4.0,
                                                    4.0,
                                                    0.0,
                                                    referenceClipped[(size_t) c],
                                                    referencePeak);
                    }
                    processGroup (level, flavour, settings, group, count, block, peak);

                    // These asserts sit in the test body itself, so a failure ends the test
                    // without a further check.
                    ASSERT_EQ (bitsOf (peak), bitsOf (referencePeak)) << "block at " << at;
                    for (int c = 0; c < count; ++c)
                    {
                        for (int i = 0; i < block; ++i)
                            ASSERT_EQ (bitsOf (mine[(size_t) c][(size_t) i]), bitsOf (theirs[(size_t) c][(size_t) i]))
                                << "channel " << c << " sample " << at + i;
                        const auto& s = states[(size_t) c];
                        const auto& r = reference[(size_t) c];
                        ASSERT_EQ (clipped[(size_t) c], referenceClipped[(size_t) c]);
                        clippedTotal += clipped[(size_t) c];
                        ASSERT_EQ (s.position, r.position);
                        ASSERT_EQ (s.velocity, r.velocity);
                        ASSERT_EQ (s.envelope, r.envelope);
                        ASSERT_EQ (s.transientReduction, r.transientReduction);
                        ASSERT_EQ (s.engageAmount, r.engageAmount);
                        ASSERT_EQ (s.riseWindow, r.window);
                    }
                }
                EXPECT_GT (clippedTotal, (std::int64_t) total * count / 20);
            }
}

/*
 * Compares the block-wise clipper with a class that handles a single sample per call, on one
 * channel at 384000. The test steps the drive itself and passes it to ReferenceClipper::process
 * with each sample, while k4748dsp::Clipper ramps on its own or reads the same gains from an
 * array. The reference keeps its envelope, spring and filter memory from call to call, so samples
 * must go in once each and in order. Output, clip count and peak must be exactly equal block by
 * block, which makes the order of arithmetic in the reference part of the test.
 */
#include "dsp/clipper/Clipper.h"

#include "dsp/util/FastMath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

// The clipper, written out one sample at a time with every branch in the open, against the
// block-wise engine. The curves and the fixed filters are taken from the class (they have their
// own tests); the dB-to-gain conversion is fastmath's, which FastMathTest checks against pow.
namespace
{
constexpr double rate8x = 384000.0;

struct Row
{
    double periodMs, levelWeight, transientWeight, riseMs, ceiling;
};

// Indexed by flavour number. The values are written out here, so new tuning in the class must be
// entered here too.
constexpr Row rows[3] = {
    {160.0, 40.0, 0.3, 40.0, 0.96605}, {65.0, 60.0, 0.75, 15.0, 0.97724}, {100.0, 50.0, 0.55, 25.0, 0.97724}};

// Coefficients together with their own memory, so the two filters of ReferenceClipper cannot
// disturb each other.
struct Biquad
{
    k4748dsp::Clipper::Biquad f;
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;

    double run (double x)
    {
        const double y = f.b0 * x + f.b1 * x1 + f.b2 * x2 - f.a1 * y1 - f.a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};

class ReferenceClipper
{
public:
    // twin must be prepared already, since its filters are copied here. At this rate the spring
    // interval is 384 samples, step is 1 ms and the engage fade takes 768 samples.
    ReferenceClipper (int flavourIndex, const k4748dsp::Clipper& twin) : flavour (flavourIndex), row (rows[flavourIndex])
    {
        const double fs = rate8x;
        const double period = row.periodMs * 0.001;
        const double omega = 2.0 * std::numbers::pi / std::max (1.0e-4, period);
        spring = omega * omega;
        damper = 1.8 * omega;
        attack = 1.0 - std::exp (-1.0 / (fs * 0.001));
        release = std::exp (-1.0 / (period * fs));
        riseLength = std::max (1, (int) (row.riseMs * 0.001 * fs));
        transientRelease = std::exp (-1.0 / (((1.0 - row.transientWeight) * 8.0 + 2.0) * 0.001 * fs));
        interval = std::max (1, (int) (fs / 1000.0));
        step = interval / fs;
        engageStep = 1.0 / std::max (1, (int) (fs * 0.002));
        onset = std::pow (10.0, 1.0 / (20.0 * 1000.0));
        // The rise at which the transient formula in process reaches 3 dB: a weight of 0.75 gives
        // 3 / 0.0375 + 1 = 81 thousandths of a dB.
        cap = std::pow (10.0, (3.0 / (row.transientWeight * 0.05) + 1.0) / (20.0 * 1000.0));
        window.assign ((size_t) riseLength, 0.0);
        sharp.f = twin.sharpPreFilter();
        vintage.f = twin.vintagePostFilter();
    }

    double process (double x, double drive)
    {
        // The product is tested, not x alone, so a NaN from either factor becomes 0; clamp then
        // limits infinities to 1e6.
        const double xi = std::isnan (drive * x) ? 0.0 : std::clamp (drive * x, -1.0e6, 1.0e6);
        const double w = std::abs (xi);

        // Between the two levels neither branch applies and the state stays, which keeps a
        // magnitude hovering near one level from switching back and forth.
        if (! engaged && w >= 0.70795)
            engaged = true;
        else if (engaged && w < 0.66834)
            engaged = false;

        bool dynamic = true;
        if (engaged)
            amount = std::min (1.0, amount + engageStep);
        else if (amount > 0.0)
        {
            amount -= engageStep;
            if (amount <= 0.0)
            {
                amount = 0.0;
                // Cleared only when the fade has ended, so the next engagement starts without old
                // reduction. The window and fill are kept.
                position = velocity = transient = envelope = 0.0;
                dynamic = false;
            }
        }
        else
            dynamic = false;

        double reductionDb = 0.0;
        if (dynamic)
        {
            if (w > envelope)
                envelope = envelope + (w - envelope) * attack;
            else
                envelope = envelope * release;
            // Stored and index moved on before updateSpring, which expects the oldest sample at
            // index.
            window[(size_t) index] = w;
            index = (index + 1) % riseLength;
            ++fill;

            double t = 0.0;
            if (w > 0.353975 && w > previous)
            {
                const double pe = std::max (1.0e-9, previous);
                if (w >= pe * cap)
                    t = 3.0;
                else if (w > pe * onset)
                    t = std::min (3.0,
                                  (std::log (w / pe) * (20.0 / std::numbers::ln10) * 1000.0 - 1.0) * row.transientWeight * 0.05);
            }
            // A new transient below the last one decays from it; a larger one is taken as it is.
            if (t <= transient)
                t += (transient - t) * transientRelease;
            transient = t;

            if (phase == 0)
                updateSpring (w, t);
            reductionDb = t + position;
        }
        // Counts idle samples as well, so the spring's updates stay on a fixed grid of 384
        // samples.
        phase = (phase + 1) % interval;
        previous = w;

        double y = xi;
        // amount scales the distance from unity gain, so half engagement applies half of the
        // change in gain.
        if (reductionDb != 0.0)
            y = ((k4748dsp::fastmath::dbToGain (-reductionDb) - 1.0) * amount + 1.0) * y;
        if (flavour == k4748dsp::Clipper::sharp)
            y = sharp.run (y);

        peak = std::max (peak, std::abs (y));
        clipped += std::abs (y) > row.ceiling ? 1 : 0;

        // Every curve is the identity below its knee; above the crossing the clamp gives the ceiling.
        y = flavour == k4748dsp::Clipper::vintage ? k4748dsp::Clipper::curveVintage (y)
            : flavour == k4748dsp::Clipper::sharp ? k4748dsp::Clipper::curveSharp (y)
                                                  : k4748dsp::Clipper::curveModern (y);
        // Filtered after the curve and before the final clamp, because a filter can overshoot the
        // ceiling that the curve respected.
        if (flavour == k4748dsp::Clipper::vintage)
            y = vintage.run (y);
        return std::clamp (y, -row.ceiling, row.ceiling);
    }

    // Both are cleared by the test before each block, as the class's figures are compared per
    // block.
    double peak = 0.0;
    long clipped = 0;

private:
    void updateSpring (double w, double t)
    {
        const double envelopeDb = 20.0 / std::numbers::ln10 * std::log (std::max (1.0e-12, envelope));
        if (! (envelopeDb > -40.0))
            return;
        const double old = window[(size_t) index];
        double rise = 0.0;
        // fill guards the start: before the window is full, old could be a zero from the
        // constructor and the rise would look like 6 dB.
        if (fill >= riseLength && w > 0.353975 && w > old)
            rise = std::min (6.0, std::log (std::max (1.0e-9, w) / std::max (1.0e-9, old)) * (20.0 / std::numbers::ln10));
        const double a =
            row.levelWeight * (std::max (envelopeDb, 0.0) + rise - position) + spring * (t - position) - damper * velocity;
        // Velocity is updated before position uses it; swapping the two lines would break the
        // exact match.
        velocity += a * step;
        position += velocity * step;
        if (position < 0.0)
        {
            position = 0.0;
            velocity = std::max (velocity, 0.0);
        }
    }

    int flavour;
    Row row;
    double spring, damper, attack, release, transientRelease, step, engageStep, onset, cap;
    int riseLength, interval;
    std::vector<double> window;
    int index = 0, phase = 0;
    long fill = 0;
    bool engaged = false;
    double amount = 0.0, position = 0.0, velocity = 0.0, transient = 0.0, envelope = 0.0, previous = 0.0;
    Biquad sharp, vintage;
};

// Loud tilted noise with quiet passages (the stage disengages and resets) and silence.
std::vector<double> programme (int n, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<double> unit (-1.0, 1.0);
    std::vector<double> x ((size_t) n);
    double state = 0.0;
    for (int i = 0; i < n; ++i)
    {
        // The noise state runs on through silence, so sections differ only in gain. They last 9000
        // samples: two loud, one quiet, one silent, so 60000 samples hold one whole cycle of 36000
        // and part of a second.
        state = 0.995 * state + 0.1 * unit (rng);
        const int section = (i / 9000) % 4;
        x[(size_t) i] = section == 3 ? 0.0 : state * (section == 2 ? 0.2 : 1.6);
    }
    return x;
}
} // namespace

// Static drive, a drive ramp after a change of Drive, and per-sample gains, in blocks that
// split the passes anywhere: the same bits, the same counts and peaks as the plain form.
TEST (ClipperReference, BlockWiseEngineMatchesThePlainPerSampleFormExactly)
{
    const int total = 60000;
    const auto input = programme (total, 5);
    const int blockSizes[] = {1, 63, 64, 65, 500, 4096};
    enum Drive
    {
        fixed,
        ramp,
        perSample
    };

    for (int flavour = 0; flavour < 3; ++flavour)
        for (const Drive mode : {fixed, ramp, perSample})
        {
            SCOPED_TRACE (testing::Message() << "flavour " << flavour << " drive mode " << (int) mode);
            k4748dsp::Clipper clipper;
            clipper.prepare (rate8x, {0});
            clipper.setDriveAndFlavor (12.0f, flavour);
            clipper.snapDrive();
            ReferenceClipper reference (flavour, clipper);

            double drive = k4748dsp::Clipper::driveGain (12.0f);
            const double target = k4748dsp::Clipper::driveGain (18.0f);
            // Repeats the class's ramp of 20 ms, which is 7680 equal steps, so the change runs
            // over many of the small blocks and is finished well before the end.
            const double step = std::abs (target - drive) * (1.0 / (rate8x * 0.02));
            if (mode == ramp)
                clipper.setDriveAndFlavor (18.0f, flavour);

            long referenceClipped = 0;
            for (int at = 0, b = 0; at < total; ++b)
            {
                const int n = std::min (blockSizes[b % 6], total - at);
                juce::AudioBuffer<double> buffer (1, n);
                std::vector<double> gains ((size_t) n), expected ((size_t) n);
                reference.peak = 0.0;
                reference.clipped = 0;
                for (int i = 0; i < n; ++i)
                {
                    buffer.setSample (0, i, input[(size_t) (at + i)]);
                    // The step comes before the sample is processed, as in the engine; stepping
                    // afterwards would put the drive one sample late.
                    if (mode == ramp)
                        drive = drive < target ? std::min (drive + step, target) : std::max (drive - step, target);
                    else if (mode == perSample)
                        drive = 1.0 + 7.0 * std::abs (std::sin ((at + i) * 1.0e-4));
                    gains[(size_t) i] = drive;
                    expected[(size_t) i] = reference.process (input[(size_t) (at + i)], drive);
                }

                // gains is filled in each mode but handed over only for perSample; in the other
                // two the class has to arrive at the same drive by itself.
                clipper.process (buffer, n, mode == perSample ? gains.data() : nullptr);
                for (int i = 0; i < n; ++i)
                    ASSERT_EQ (buffer.getSample (0, i), expected[(size_t) i]) << "sample " << at + i;
                ASSERT_EQ (clipper.stats().clippedPerChannel[0], reference.clipped) << "block at " << at;
                ASSERT_EQ (clipper.stats().peakBeforeCurve, reference.peak) << "block at " << at;
                referenceClipped += reference.clipped;
                at += n;
            }
            // More than 6000 of the 60000 samples must exceed the ceiling, so the match covers the
            // curves and the clamp as well as the untouched range.
            EXPECT_GT (referenceClipped, total / 10); // the programme really clips
        }
}

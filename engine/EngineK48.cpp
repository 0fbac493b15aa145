/*
 * Takes engine K47's result in the oversampler's 8x buffer, meters it, gives it trim and match,
 * clips it and brings it down into the base-rate chunk. The meters read meterView, a base-rate
 * side copy, so gains applied to it leave the audio alone. ChunkContext carries the state between
 * steps: meterEngineOutput sets trim, K48 positions and flags, meterLevelIntoK48 adds the match,
 * and the two 8x methods then use them, so this order must be kept. The pairs m0/m1 and p0/p1 say
 * how far K47 and K48 are in at the chunk's start and end.
 */
#include "engine/Engine.h"

#include "dsp/util/LevelMath.h"

#include <cmath>

namespace
{
constexpr double unityTolerance = 1.0e-6;

// Expands a base-rate per-sample gain to 8x by linear steps from the previous sample's gain.
void expandTo8x (const std::array<double, k4748dsp::ParamSmootherBank::maxPiece>& values,
                 double previous,
                 int n,
                 double* out) noexcept
{
    // The last of the 8 outputs lands on the sample's own gain, so the next group starts there
    // without a jump: going from 1.0 to 0.5, out[0] is 0.9375 and out[7] is 0.5. The caller's
    // buffer needs room for 8 times n values.
    for (int j = 0; j < n; ++j)
    {
        const double v = values[(size_t) j];
        for (int k = 1; k <= k4748dsp::Oversampler::factor; ++k)
            out[j * k4748dsp::Oversampler::factor + k - 1] = previous + (v - previous) * k / k4748dsp::Oversampler::factor;
        previous = v;
    }
}
} // namespace

// J. K48 In, K47 output metering and the metering stream.
void Engine::meterEngineOutput (ChunkContext& cx, juce::AudioBuffer<double>& meterView) noexcept
{
    auto& up = oversampler.getOversampledBuffer();
    const int n = cx.n;
    const int N = k4748dsp::Oversampler::factor * n;
    // The slot arrays hold maxPiece values, so a longer chunk must use the plain ramps or it would
    // read past their end.
    cx.smoothing = smootherBank.isPrepared() && n <= k4748dsp::ParamSmootherBank::maxPiece;

    const int flavour = juce::jlimit (0, 2, (int) std::lround (cx.params.flavor));
    // A flavour change waits until K48 is fully out. Until then k48Target below is false, which
    // fades K48 out; a later chunk takes the new flavour here and can fade back in.
    if (k48Switch.getValue() <= 0.0f)
        currentFlavor = flavour;
    const bool k48Target = cx.params.isK48On() && currentFlavor == flavour;
    cx.p0 = k48Switch.getValue();
    cx.p1 = k48Switch.advance (k48Target, n, [this] { engageK48(); });

    // Also true with K48 fully out (0 and 0), so the dry copy and the crossfade still run then.
    cx.k48Ramping = cx.p0 < 1.0f || cx.p1 < 1.0f;
    cx.k47Engaged = cx.m0 > 0.0f || cx.m1 > 0.0f;
    cx.k48Engaged = cx.p0 > 0.0f || cx.p1 > 0.0f;
    cx.k47Meter = cx.k47Engaged && cx.hold == 0;
    cx.k48Meter = cx.k48Engaged && cx.hold == 0;

    if (cx.k47Meter)
        meterBank.measureTrimmedOversampledPeak (up, N);

    const float trimDb = slotValue (k4748dsp::ParamSmootherBank::k47Trim, cx.params);
    cx.trim = k4748dsp::levelmath::dbToGain (trimDb);
    meterBank.setTrim (trimDb);

    if (cx.k47Engaged || cx.k48Engaged)
    {
        meteringStream.processDownFrom (up, meterView, n);

        if (cx.k47Meter)
            meterBank.measureOutputPeak (meterView, n);

        // The full trim goes on here even while K47 is fading; meterLevelIntoK48 divides it out
        // again for partial positions.
        if (cx.k47Engaged && std::abs (cx.trim - 1.0) > unityTolerance)
            for (int c = 0; c < meterView.getNumChannels(); ++c)
                if (c != lfeChannel)
                    juce::FloatVectorOperations::multiply (meterView.getWritePointer (c), cx.trim, n);
    }

    if (! cx.k47Meter)
        return;

    meterBank.measurePeakAfterTrim (meterView, n);
    // The output stands for the timeline position less the link delay.
    const juce::int64 position = timelineValid ? timelinePosition - link.getAppliedDelay() : -1;
    if (meterBank.getActiveChannelMode() == 1)
    {
        juce::AudioBuffer<double> fold (meterFoldOut.getArrayOfWritePointers(), meterFoldOut.getNumChannels(), 0, n);
        k4748dsp::foldToMeterChannels (meterView, fold, speakerRoles, n);
        meterBank.measureOutput (fold, n, position);
        meterBank.measureTruePeak (fold, n);
    }
    else
    {
        meterBank.measureOutput (meterView, n, position);
    }
    meterBank.measureCorrelation (meterView, n);
}

// J. The metering stream at the level that enters engine K48.
void Engine::meterLevelIntoK48 (ChunkContext& cx, juce::AudioBuffer<double>& meterView) noexcept
{
    const int n = cx.n;
    // Match can turn down but not up: +3 dB gives gain 1, -6 dB gives about 0.5.
    cx.match = cx.matchOn ? k4748dsp::levelmath::dbToGain (juce::jmin (0.0f, meterBank.getMatchGainDb())) : 1.0;
    const double e = cx.trim * cx.match - 1.0;

    if (cx.k48Engaged && cx.k47Engaged)
    {
        if (cx.m0 >= 1.0f && cx.m1 >= 1.0f)
        {
            if (std::abs (cx.match - 1.0) > unityTolerance)
                for (int c = 0; c < meterView.getNumChannels(); ++c)
                    if (c != lfeChannel)
                        juce::FloatVectorOperations::multiply (meterView.getWritePointer (c), cx.match, n);
        }
        else
        {
            // The view holds the full trim, so the wanted gain is divided by it. With trim 0.5,
            // match 1 and a fade from 0 to 1, the factor runs from 2 to 1, which takes the view
            // from the untrimmed level to half of it.
            const double start = (e * cx.m0 + 1.0) / cx.trim;
            const double end = (e * cx.m1 + 1.0) / cx.trim;
            for (int c = 0; c < meterView.getNumChannels(); ++c)
            {
                if (c == lfeChannel)
                    continue;
                double* x = meterView.getWritePointer (c);
                for (int i = 0; i < n; ++i)
                    x[i] *= start + (end - start) * (double) i / (double) n;
            }
        }
    }

    if (cx.k48Meter)
        readoutMeter.measureInput (meterView, n);
}

// K. K47 Trim and match at 8x.
void Engine::applyTrimAndMatch8x (ChunkContext& cx) noexcept
{
    auto& up = oversampler.getOversampledBuffer();
    const int N = k4748dsp::Oversampler::factor * cx.n;
    const int upChannels = up.getNumChannels();
    const double e = cx.trim * cx.match - 1.0;

    const double* trimGains = nullptr;
    if (cx.smoothing && smootherBank.getSlot (k4748dsp::ParamSmootherBank::k47Trim).moving)
    {
        const auto& slot = smootherBank.getSlot (k4748dsp::ParamSmootherBank::k47Trim);
        expandTo8x (slot.values, slot.previousOutput, cx.n, trimScratch8x.data());
        trimGains = trimScratch8x.data();
        // Parks the ramp on the smoother's value, so it carries on from there once the slot stops
        // moving.
        k47TrimRamp8x.setCurrentAndTarget (
            k4748dsp::levelmath::dbToGain (smootherBank.currentValue (k4748dsp::ParamSmootherBank::k47Trim)));
    }
    else
    {
        k47TrimRamp8x.setTarget (cx.trim);
    }
    k47MatchRamp8x.setTarget (cx.match);

    if (trimGains != nullptr || k47TrimRamp8x.isRamping() || k47MatchRamp8x.isRamping())
    {
        double m = cx.m0;
        const double dm = (double) (cx.m1 - cx.m0) / N;
        for (int i = 0; i < N; ++i, m += dm)
        {
            const double t = trimGains != nullptr ? trimGains[i] : k47TrimRamp8x.next();
            const double u = k47MatchRamp8x.next();
            // Partial positions scale the gain's distance from 1: trim 0.5, match 1 and m 0.5 give
            // 0.75.
            const double g = (t * u - 1.0) * m + 1.0;
            for (int c = 0; c < upChannels; ++c)
                up.getWritePointer (c)[i] *= g;
        }
    }
    else if (std::abs (e) > unityTolerance)
    {
        // With both ramps at rest, just the K47 position can still move, so a straight line
        // between two end gains is enough.
        const double g0 = e * cx.m0 + 1.0;
        const double g1 = e * cx.m1 + 1.0;
        for (int c = 0; c < upChannels; ++c)
        {
            double* y = up.getWritePointer (c);
            for (int i = 0; i < N; ++i)
                y[i] *= g0 + (g1 - g0) * (double) i / (double) N;
        }
    }
}

// L. Engine K48 at 8x, and back to the base rate.
void Engine::runClipper (ChunkContext& cx) noexcept
{
    auto& up = oversampler.getOversampledBuffer();
    const int N = k4748dsp::Oversampler::factor * cx.n;
    const int upChannels = up.getNumChannels();

    // The clipper works in place, so the dry signal has to be saved first for the crossfade below.
    if (cx.k48Ramping)
    {
        auto& dry = k48Crossfade8x.getDryBuffer();
        for (int c = 0; c < juce::jmin (upChannels, dry.getNumChannels()); ++c)
            std::copy_n (up.getReadPointer (c), N, dry.getWritePointer (c));
    }

    const double* driveGains = nullptr;
    const bool driveMoves = cx.smoothing && smootherBank.getSlot (k4748dsp::ParamSmootherBank::drive).moving;
    if (driveMoves)
    {
        const auto& slot = smootherBank.getSlot (k4748dsp::ParamSmootherBank::drive);
        expandTo8x (slot.values, slot.previousOutput, cx.n, driveScratch8x.data());
        driveGains = driveScratch8x.data();
        // The clipper gets the smoother's latest value besides the per-sample gains, because
        // applyLfeTrimAndDrive later reads the drive gain back from it.
        clipper.setDriveAndFlavor (smootherBank.currentValue (k4748dsp::ParamSmootherBank::drive), currentFlavor);
        clipper.snapDrive();
    }
    else
    {
        clipper.setDriveAndFlavor (slotValue (k4748dsp::ParamSmootherBank::drive, cx.params), currentFlavor);
    }

    clipper.process (up, N, driveGains);
    if (cx.k48Ramping)
        k48Crossfade8x.mix (up, N, upChannels, cx.p0, cx.p1);

    oversampler.processDown (cx.chunk, cx.n);
}

/*
 * Feeds tones, noise, an impulse and a constant through the 8x oversampler and its half-band
 * stages, and compares the results with arithmetic done in the test itself. The stage tests drive
 * HalfBandFilter directly with a slice of one shared coefficient table, in which the taps of
 * stages 1, 2 and 3 lie one after another. The whole-path tests call prepare, then processUp, then
 * processDown on the same block, which ends up holding the result. The filters keep history
 * between blocks, so the tone and DC measurements first run some blocks to settle and read only
 * what follows. Levels and delays of tones come from fitSine, which needs the frequency
 * beforehand.
 */
#include "dsp/oversampling/Oversampler.h"
#include "dsp/oversampling/OversamplerCoefficients.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace
{
constexpr double pi = std::numbers::pi;

// Least-squares fit of a sin + b cos at a known frequency: amplitude and phase.
struct SineFit
{
    // Comes from hypot, so it is never negative; a polarity flip shows up as a phase of pi
    // instead.
    double amplitude;
    // In radians from -pi to pi, for the form amplitude * sin (w i + phase), where i = 0 is the
    // first sample handed to the fit.
    double phase;
};

// Four-term Blackman-Harris weight: a fit of a faint image next to a full-scale tone
// would otherwise read the tone's leakage (about -67 dB at 8 kHz apart) instead.
double blackmanHarris (int i, int n)
{
    // The half-sample offset makes the weight symmetric: samples i and n - 1 - i get angles that
    // add up to 2 pi, so their cosines agree.
    const double x = 2 * pi * (i + 0.5) / n;
    return 0.35875 - 0.48829 * std::cos (x) + 0.14128 * std::cos (2 * x) - 0.01168 * std::cos (3 * x);
}

// Gathers the weighted sums of the two normal equations and solves them for a and b. Because the
// products of sine and cosine are summed too, the tone need not fill a whole number of cycles: 20
// Hz at 48 kHz covers only about 6.8 cycles in 16384 samples. The weight enters every sum alike,
// so it cancels and the amplitude needs no window correction. The frequency must lie strictly
// between 0 and half the sample rate; at either end the sine term vanishes and the determinant
// with it.
SineFit fitSine (const double* x, int n, double cyclesPerSample, bool windowed = false)
{
    double ss = 0, cc = 0, sc = 0, xs = 0, xc = 0;
    for (int i = 0; i < n; ++i)
    {
        const double s = std::sin (2 * pi * cyclesPerSample * i), c = std::cos (2 * pi * cyclesPerSample * i);
        const double w = windowed ? blackmanHarris (i, n) : 1.0;
        ss += w * s * s;
        cc += w * c * c;
        sc += w * s * c;
        xs += w * x[i] * s;
        xc += w * x[i] * c;
    }
    // Cramer's rule for ss a + sc b = xs and sc a + cc b = xc.
    const double det = ss * cc - sc * sc;
    const double a = (xs * cc - xc * sc) / det;
    const double b = (xc * ss - xs * sc) / det;
    return { std::hypot (a, b), std::atan2 (b, a) };
}

// Runs a tone through up and down in blocks; returns the output after the settling part.
std::vector<double> roundTrip (double sampleRate, double hz, int totalSamples, int blockSize = 512)
{
    k4748dsp::Oversampler os;
    os.prepare (sampleRate, blockSize, 1);
    juce::AudioBuffer<double> block (1, blockSize);
    std::vector<double> out;
    // The tone's phase comes from the absolute index start + i, so it runs on unbroken from block
    // to block; restarting it at each block would add clicks that the fit reads as error. The
    // block is refilled on each pass because processDown has replaced the input with the output.
    for (int start = 0; start < totalSamples; start += blockSize)
    {
        const int n = std::min (blockSize, totalSamples - start);
        for (int i = 0; i < n; ++i)
            block.setSample (0, i, std::sin (2 * pi * hz / sampleRate * (start + i)));
        os.processUp (block, n);
        os.processDown (block, n);
        out.insert (out.end(), block.getReadPointer (0), block.getReadPointer (0) + n);
    }
    return out;
}

// Four blocks of 512, skipped so that the filters' start-up does not enter the fit.
constexpr int settle = 2048;
constexpr int measured = 16384;

double delayOfTone (double sampleRate, double hz)
{
    // The vector begins at sample 0, so the fit is given a pointer settle samples in, and its
    // phase refers to that point.
    const auto y = roundTrip (sampleRate, hz, settle + measured);
    const double f = hz / sampleRate;
    const auto fit = fitSine (y.data() + settle, measured, f);
    // Input phase at sample settle + i is 2 pi f (settle + i); the output lags by delay.
    double lag = settle - fit.phase / (2 * pi * f);
    // A phase is known only up to whole cycles, so the lag is brought to within half a period of
    // zero. At 1 kHz and 48 kHz the period is 48 samples: a true delay of 3.336 gives a fitted
    // phase worth -19.336 samples, so lag is 2048 + 19.336 = 2067.336, and taking off 43 periods
    // (2064) leaves 3.336. Delays beyond 24 samples would come out wrong at that frequency.
    lag = std::remainder (lag, 1.0 / f);
    return lag;
}

double levelDbOfTone (double sampleRate, double hz)
{
    // The input has amplitude 1, so 0 dB here means unity gain through both directions.
    const auto y = roundTrip (sampleRate, hz, settle + measured);
    return 20 * std::log10 (fitSine (y.data() + settle, measured, hz / sampleRate).amplitude);
}
} // namespace

TEST (Oversampler, ImpulseThroughStageOneGivesTwiceTheTaps)
{
    k4748dsp::HalfBandFilter stage;
    // Stage 1 sits at the very start of the table, so no offset is needed.
    stage.setCoefficients (k4748dsp::oversamplercoefficients::table.data(), k4748dsp::oversamplercoefficients::stage1Taps);
    stage.prepare (1);
    std::vector<double> in (40, 0.0), out (80, 0.0);
    // With a single 1 at the front, output k is tap k times the gain of 2. That gain makes up for
    // the halved level that comes from placing a zero between every two input samples.
    in[0] = 1.0;
    const double* inPtr = in.data();
    double* outPtr = out.data();
    stage.interpolate (&inPtr, 40, &outPtr, 1);
    for (int k = 0; k < k4748dsp::oversamplercoefficients::stage1Taps; ++k)
        EXPECT_NEAR (out[(size_t) k], 2.0 * k4748dsp::oversamplercoefficients::table[(size_t) k], 1e-15) << k;
    // Past the last tap only zero samples are left in the line, so the comparison can be exact.
    for (int k = k4748dsp::oversamplercoefficients::stage1Taps; k < 80; ++k)
        EXPECT_EQ (out[(size_t) k], 0.0) << k;
}

TEST (Oversampler, DecimatorMatchesADirectConvolution)
{
    // A second, literal implementation: shift the line by two, sum every tap.
    const int n = k4748dsp::oversamplercoefficients::stage2Taps;
    // The table holds the stages back to back, so stage 2 starts after the taps of stage 1.
    const double* h = k4748dsp::oversamplercoefficients::table.data() + k4748dsp::oversamplercoefficients::stage1Taps;
    k4748dsp::HalfBandFilter stage;
    stage.setCoefficients (h, n);
    stage.prepare (1);

    juce::Random rng (7);
    // An odd input length on purpose: 301 samples hold 150 whole pairs, and out has room for
    // exactly 150 results, so the last input sample must not produce one.
    std::vector<double> in (301), out (150), line ((size_t) n, 0.0);
    for (auto& v : in)
        v = rng.nextDouble() * 2 - 1;
    const double* inPtr = in.data();
    double* outPtr = out.data();
    stage.decimate (&inPtr, 301, &outPtr, 1);
    for (int m = 0; m < 150; ++m)
    {
        // Both samples of a pair enter the line before the sum is taken, so output m lines up h[0]
        // with the later one, in[2m + 1]. Summing after the first sample would shift the result by
        // one input sample.
        for (int t = 0; t < 2; ++t)
        {
            for (int k = n - 1; k > 0; --k)
                line[(size_t) k] = line[(size_t) (k - 1)];
            line[0] = in[(size_t) (2 * m + t)];
        }
        double y = 0;
        for (int k = 0; k < n; ++k)
            y += h[k] * line[(size_t) k];
        EXPECT_NEAR (out[(size_t) m], y, 1e-13) << m;
    }
}

TEST (Oversampler, EveryKernelMatchesLiteralStagesAcrossBlockAndChunkBounds)
{
    // A literal reading of each stage: shift the line, sum every tap. Block lengths
    // straddle the vector widths and the line chunk, and the history must carry over.
    using Kernel = k4748dsp::HalfBandFilter::Kernel;
    const int counts[3] = { k4748dsp::oversamplercoefficients::stage1Taps, k4748dsp::oversamplercoefficients::stage2Taps, k4748dsp::oversamplercoefficients::stage3Taps };
    // The stage and the two reference lines live outside this loop, so each block continues the
    // one before it. A kernel that drops or misplaces history at a block end fails on the first
    // samples of the next block.
    const int blocks[] = { 1, 7, 16, 17, 255, 600, 3, 513 };
    juce::Random rng (11);
    int offset = 0;
    for (int count : counts)
    {
        const double* h = k4748dsp::oversamplercoefficients::table.data() + offset;
        offset += count;
        for (auto kernel : { Kernel::scalar, Kernel::sse2, Kernel::avx2 })
        {
            k4748dsp::HalfBandFilter stage;
            stage.setCoefficients (h, count);
            stage.setKernel (kernel);
            stage.prepare (1);
            // Each direction gets its own line, because one stage object is used both ways and its
            // interpolation history must not mix with its decimation history.
            std::vector<double> upLine ((size_t) count, 0.0), downLine ((size_t) count, 0.0);
            for (int n : blocks)
            {
                std::vector<double> in ((size_t) n), up ((size_t) (2 * n)), down ((size_t) n);
                for (auto& v : in)
                    v = rng.nextDouble() * 2 - 1;
                const double* inPtr = in.data();
                double* upPtr = up.data();
                stage.interpolate (&inPtr, n, &upPtr, 1);
                // The decimator and its reference both read the stage's own interpolated output,
                // so an error in the first half cannot be mistaken for one in the second.
                const double* upRead = up.data();
                double* downPtr = down.data();
                stage.decimate (&upRead, 2 * n, &downPtr, 1);

                for (int i = 0; i < n; ++i)
                {
                    // The ranges overlap and move towards the end, so the copy must run backwards;
                    // a forward copy would spread the first value over the whole line.
                    std::copy_backward (upLine.begin(), upLine.end() - 1, upLine.end());
                    upLine[0] = in[(size_t) i];
                    double even = 0, odd = 0;
                    // Since every second sample of the stretched input is zero, even outputs meet
                    // only even taps and odd outputs only odd taps. The line can then hold the
                    // input samples alone, with sample j paired to taps 2j and 2j + 1.
                    for (int j = 0; 2 * j + 1 < count; ++j)
                    {
                        even += h[2 * j] * upLine[(size_t) j];
                        odd += h[2 * j + 1] * upLine[(size_t) j];
                    }
                    // The pair loop leaves out the last tap when the count is odd. With 5 taps it
                    // uses taps 0 to 3, and tap 4 belongs to line entry 2.
                    if (count % 2 == 1)
                        even += h[count - 1] * upLine[(size_t) (count / 2)];
                    ASSERT_NEAR (up[(size_t) (2 * i)], 2 * even, 1e-13) << count << " taps, block " << n << ", " << i;
                    ASSERT_NEAR (up[(size_t) (2 * i + 1)], 2 * odd, 1e-13) << count << " taps, block " << n << ", " << i;
                }
                for (int m = 0; m < n; ++m)
                {
                    for (int t = 0; t < 2; ++t)
                    {
                        std::copy_backward (downLine.begin(), downLine.end() - 1, downLine.end());
                        downLine[0] = up[(size_t) (2 * m + t)];
                    }
                    double y = 0;
                    for (int k = 0; k < count; ++k)
                        y += h[k] * downLine[(size_t) k];
                    ASSERT_NEAR (down[(size_t) m], y, 1e-13) << count << " taps, block " << n << ", " << m;
                }
            }
        }
    }
}

TEST (Oversampler, StagesHaveUnitDcAndAZeroAtTheirNyquist)
{
    const int counts[3] = { k4748dsp::oversamplercoefficients::stage1Taps, k4748dsp::oversamplercoefficients::stage2Taps, k4748dsp::oversamplercoefficients::stage3Taps };
    int offset = 0;
    for (int count : counts)
    {
        // The response at DC is even + odd and at Nyquist even - odd, so the two checks together
        // pin each sum to 0.5. After the interpolator's gain of 2 both output phases then have
        // unit gain, and a constant input comes out without a ripple between even and odd samples.
        double even = 0, odd = 0;
        for (int k = 0; k < count; ++k)
            (k % 2 == 0 ? even : odd) += k4748dsp::oversamplercoefficients::table[(size_t) (offset + k)];
        EXPECT_NEAR (even + odd, 1.0, 1e-12) << count;
        EXPECT_NEAR (even - odd, 0.0, 1e-12) << count;
        offset += count;
    }
}

TEST (Oversampler, RoundTripDelaysAOneKilohertzToneByTheCompensatedLatency)
{
    // This instance only supplies the reported latency; delayOfTone builds another one for the
    // measurement. The reported value is a whole number, so about a third of a sample of the real
    // delay stays uncompensated.
    k4748dsp::Oversampler os;
    os.prepare (48000.0, 512, 2);
    EXPECT_EQ (os.getLatencySamples(), 3);
    EXPECT_NEAR (delayOfTone (48000.0, 1000.0), 3.336, 0.02);
}

TEST (Oversampler, RoundTripLevelStaysFlatAcrossTheAudioBand)
{
    // At 44.1 kHz the top octave also meets its own image folded back by the way down,
    // hence the looser bound there.
    struct Case
    {
        double rate;
        double toleranceDb;
    };
    // At 44.1 kHz a 20 kHz tone has its first image at 24.1 kHz, which folds back to exactly 20
    // kHz. The fit cannot tell it from the tone, so it appears as a level error.
    for (const auto& c : { Case { 48000.0, 0.05 }, Case { 44100.0, 0.1 } })
        for (double hz : { 20.0, 100.0, 1000.0, 5000.0, 10000.0, 15000.0, 18000.0, 19000.0, 20000.0 })
            EXPECT_NEAR (levelDbOfTone (c.rate, hz), 0.0, c.toleranceDb) << c.rate << " Hz rate, tone " << hz;
}

TEST (Oversampler, DcPassesWithUnitGain)
{
    k4748dsp::Oversampler os;
    os.prepare (48000.0, 256, 1);
    juce::AudioBuffer<double> block (1, 256);
    for (int b = 0; b < 8; ++b)
    {
        for (int i = 0; i < 256; ++i)
            block.setSample (0, i, 1.0);
        os.processUp (block, 256);
        // The first seven blocks are run-in. The 8x samples are read between the two calls, while
        // the buffer holds what processUp made of this block.
        if (b == 7)
        {
            for (int i = 0; i < 8 * 256; ++i)
                ASSERT_NEAR (os.getOversampledBuffer().getSample (0, i), 1.0, 1e-6);
        }
        os.processDown (block, 256);
    }
    for (int i = 0; i < 256; ++i)
        EXPECT_NEAR (block.getSample (0, i), 1.0, 1e-6);
}

TEST (Oversampler, ImagesOfTheUpPathAreRejected)
{
    // A tone at f gives images at k * 48k +- f in the 8x stream; measure the largest.
    constexpr double rate = 48000.0;
    constexpr double requiredDb = -70.0;
    for (double hz : { 1000.0, 7000.0, 12000.0, 17000.0, 20000.0 })
    {
        k4748dsp::Oversampler os;
        const int blockSize = 4096;
        os.prepare (rate, blockSize, 1);
        juce::AudioBuffer<double> block (1, blockSize);
        // Keeps only the third block, 32768 samples at the 8x rate, after 8192 base-rate samples
        // of settling.
        std::vector<double> up;
        for (int b = 0; b < 3; ++b)
        {
            for (int i = 0; i < blockSize; ++i)
                block.setSample (0, i, std::sin (2 * pi * hz / rate * (b * blockSize + i)));
            os.processUp (block, blockSize);
            if (b == 2)
                up.assign (os.getOversampledBuffer().getReadPointer (0), os.getOversampledBuffer().getReadPointer (0) + 8 * blockSize);
        }
        // A floor below all the levels of interest. The 1e-300 added to the amplitude keeps the
        // logarithm finite if a fit returns exactly zero.
        double worst = -300;
        // Only images under 192 kHz, half the 8x rate, exist in the stream. For a 1 kHz tone that
        // leaves 47, 49, 95, 97, 143, 145 and 191 kHz; from k = 5 on, nothing passes the test.
        for (int k = 1; k <= 7; ++k)
            for (double image : { k * rate - hz, k * rate + hz })
                if (image < 4 * rate)
                    worst = std::max (worst, 20 * std::log10 (fitSine (up.data(), (int) up.size(), image / (8 * rate), true).amplitude + 1e-300));
        // Checks the tone itself as well, since a path that output silence would pass the image
        // limit.
        const double wanted = fitSine (up.data(), (int) up.size(), hz / (8 * rate)).amplitude;
        EXPECT_NEAR (wanted, 1.0, 0.01) << hz;
        EXPECT_LT (worst, requiredDb) << "tone " << hz;
    }
}

TEST (Oversampler, AliasesOfTheDownPathAreRejected)
{
    // A tone placed in the 8x stream where it would fold onto 0..20 kHz.
    constexpr double rate = 48000.0;
    constexpr double requiredDb = -70.0;
    for (int k = 1; k <= 7; ++k)
        for (double fold : { 500.0, 9000.0, 19500.0 })
            for (double sign : { -1.0, 1.0 })
            {
                // For example k = 1, fold 500 and sign -1 give 47.5 kHz, which reads as 500 Hz
                // when sampled at 48 kHz.
                const double hz = k * rate + sign * fold;
                // A tone at or above 192 kHz cannot be represented at the 8x rate. It would turn
                // into a lower one: 201 kHz reads as 183 kHz, which is already covered by k = 4
                // with the minus sign.
                if (hz >= 4 * rate)
                    continue;
                k4748dsp::Oversampler os;
                const int blockSize = 2048;
                os.prepare (rate, blockSize, 1);
                juce::AudioBuffer<double> block (1, blockSize);
                for (int b = 0; b < 3; ++b)
                {
                    // Writes straight into the 8x buffer and skips processUp, so the tone reaches
                    // the decimators without passing the interpolators. The reference must not be
                    // a copy, or processDown would not see the tone.
                    auto& up = os.getOversampledBuffer();
                    for (int i = 0; i < 8 * blockSize; ++i)
                        up.setSample (0, i, std::sin (2 * pi * hz / (8 * rate) * (b * 8 * blockSize + i)));
                    os.processDown (block, blockSize);
                }
                // Looks at the fold frequency in the base-rate output of the third block. The
                // input amplitude is 1, so the level is the rejection itself.
                const double level = 20 * std::log10 (fitSine (block.getReadPointer (0), blockSize, fold / rate, true).amplitude + 1e-300);
                EXPECT_LT (level, requiredDb) << "8x tone " << hz;
            }
}

TEST (Oversampler, AfterResetABlockDependsOnThatBlockAlone)
{
    constexpr int n = 256;
    juce::Random rng (3);
    // Processing works in place, so the two instances need separate copies of the same probe.
    juce::AudioBuffer<double> noise (2, n), probe (2, n), fresh (2, n);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < n; ++i)
        {
            noise.setSample (c, i, rng.nextDouble() * 2 - 1);
            probe.setSample (c, i, std::sin (0.05 * i + c));
        }
    fresh.makeCopyOf (probe);

    k4748dsp::Oversampler used, unused;
    used.prepare (48000.0, n, 2);
    unused.prepare (48000.0, n, 2);
    // Runs noise both ways so that the histories of the interpolators and the decimators are all
    // filled before the reset.
    used.processUp (noise, n);
    used.processDown (noise, n);
    used.reset();

    used.processUp (probe, n);
    unused.processUp (fresh, n);
    // Exact equality, because a reset instance should do the very same arithmetic as one just
    // prepared; any leftover history would change some bits.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 8 * n; ++i)
            ASSERT_EQ (used.getOversampledBuffer().getSample (c, i), unused.getOversampledBuffer().getSample (c, i));
    used.processDown (probe, n);
    unused.processDown (fresh, n);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < n; ++i)
            ASSERT_EQ (probe.getSample (c, i), fresh.getSample (c, i));
}

TEST (Oversampler, ChannelsBeyondThePreparedCountAreNeitherReadNorWritten)
{
    constexpr int n = 128;
    k4748dsp::Oversampler os;
    os.prepare (48000.0, n, 2);
    juce::AudioBuffer<double> buffer (4, n);
    // Channels 2 and 3 are filled with NaN, which spreads through every sum it enters. If either
    // were mixed into the first two channels, the finite check on the 8x buffer would fail.
    for (int c = 0; c < 4; ++c)
        for (int i = 0; i < n; ++i)
            buffer.setSample (c, i, c < 2 ? std::sin (0.1 * i) : std::numeric_limits<double>::quiet_NaN());
    // One ordinary number among the NaNs: scaling or filtering a NaN in place gives a NaN again
    // and would go unnoticed, while 42 would change.
    buffer.setSample (3, 5, 42.0);

    os.processUp (buffer, n);
    EXPECT_EQ (os.getOversampledBuffer().getNumChannels(), 2);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 8 * n; ++i)
            ASSERT_TRUE (std::isfinite (os.getOversampledBuffer().getSample (c, i)));
    os.processDown (buffer, n);
    for (int i = 0; i < n; ++i)
    {
        ASSERT_TRUE (std::isnan (buffer.getSample (2, i)));
        if (i != 5)
        {
            ASSERT_TRUE (std::isnan (buffer.getSample (3, i)));
        }
    }
    EXPECT_EQ (buffer.getSample (3, 5), 42.0);
}

TEST (Oversampler, ProcessingNeverAllocates)
{
    k4748dsp::Oversampler os;
    os.prepare (48000.0, 512, 16);
    juce::AudioBuffer<double> buffer (16, 512);
    buffer.clear();
    // Created after prepare and the buffer, so their allocations do not count. Lengths alternate
    // between the prepared maximum of 512 and 100, so a resize on a change of block length would
    // be caught.
    testsupport::ScopedAllocationCounter counter;
    for (int b = 0; b < 4; ++b)
    {
        os.processUp (buffer, 512);
        os.processDown (buffer, 512);
        os.processUp (buffer, 100);
        os.processDown (buffer, 100);
    }
    os.reset();
    EXPECT_EQ (counter.count(), 0u);
}

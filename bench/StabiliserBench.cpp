/*
 * Times the peak and slope detectors on loud noise at the 8x rate. Each benchmark makes a source
 * of 16 blocks of 4096 samples and prepares its detector before the timed loop, then feeds one
 * block per pass from an offset that wraps round the source. The detector object is kept across
 * passes, so its set-up is not part of the measured time.
 */
#include "LoudNoise.h"
#include "dsp/oversampling/Oversampler.h"
#include "dsp/stabiliser/PeakDetector.h"
#include "dsp/stabiliser/SlopeDetector.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

// The detectors on loud noise, as the chain feeds them: one 512-sample block at 8x per call.
namespace
{
// 48000 * 8, matching the 48000.0 given to the oversampler; the chunk is 512 * 8 = 4096.
constexpr double rate8x = 384000.0;
constexpr int chunk8x = 4096;

// The chain benchmark's programme (white noise through a one-pole tilt, peak 1) with 12 dB of
// gain, at 8x through the oversampler, as the detectors meet it.
juce::AudioBuffer<double> loudNoise8x (int channels, int samples8x)
{
    // samples8x has to be a multiple of the factor. At a factor of 8, 65536 gives 8192 samples in
    // and 65536 out; a remainder would make the copy below ask for more than was produced.
    const int samples = samples8x / k4748dsp::Oversampler::factor;
    const auto base = benchsignals::loudNoise (channels, samples, 4.0);

    k4748dsp::Oversampler up;
    up.prepare (48000.0, samples, channels);
    up.processUp (base, samples);
    // The caller gets its own copy, since the oversampler ends with this function.
    juce::AudioBuffer<double> result (channels, samples8x);

    for (int c = 0; c < channels; ++c)
        result.copyFrom (c, 0, up.getOversampledBuffer(), c, 0, samples8x);

    return result;
}

// Arguments: channels, and whether the caller hands over the per-sample peaks.
void BM_PeakDetectorNoise (benchmark::State& state)
{
    const int channels = static_cast<int> (state.range (0));
    const bool givenPeaks = state.range (1) != 0;
    const auto source = loudNoise8x (channels, chunk8x * 16);
    std::vector<int> listed;

    for (int c = 0; c < channels; ++c)
        listed.push_back (c);

    juce::AudioBuffer<double> work (channels, chunk8x);
    std::vector<double> peaks (chunk8x);
    std::vector<float> gr (chunk8x);
    k4748dsp::PeakDetector detector;
    detector.prepare (rate8x, channels, listed);
    detector.setParameters (0.3f, -1.0f);
    int offset = 0;

    for (auto _ : state)
    {
        // Refilled in each pass, so the detector gets source noise whatever it did to work before.
        // This copy and the peak scan below count towards the measured time.
        for (int c = 0; c < channels; ++c)
            work.copyFrom (c, 0, source, c, offset, chunk8x);

        if (givenPeaks)
        {
            // The scan only raises values, so the previous block's peaks must be zeroed first.
            std::fill (peaks.begin(), peaks.end(), 0.0);

            for (int c = 0; c < channels; ++c)
            {
                const double* x = work.getReadPointer (c);

                for (int i = 0; i < chunk8x; ++i)
                    peaks[(size_t) i] = std::max (peaks[(size_t) i], std::abs (x[i]));
            }
        }

        detector.process (work, chunk8x, gr.data(), givenPeaks ? peaks.data() : nullptr);
        benchmark::DoNotOptimize (work.getReadPointer (0)[chunk8x - 1]);
        // Runs 0, 4096, ... 61440, then 65536 % 65536 = 0, so a whole block is left to read at
        // each offset.
        offset = (offset + chunk8x) % source.getNumSamples();
    }

    state.SetItemsProcessed (state.iterations() * chunk8x);
}

void BM_SlopeDetectorNoiseBlock (benchmark::State& state)
{
    const auto source = loudNoise8x (1, chunk8x * 16);
    std::vector<double> levels ((size_t) source.getNumSamples());

    // Rectified ahead of the loop, so only pushBlock and the offset step are timed.
    for (size_t i = 0; i < levels.size(); ++i)
        levels[i] = std::abs (source.getSample (0, (int) i));

    std::vector<double> weighted (chunk8x), longSlopes (chunk8x);
    k4748dsp::SlopeDetector slope;
    slope.prepare (rate8x);
    int offset = 0;

    for (auto _ : state)
    {
        slope.pushBlock (levels.data() + offset, chunk8x, weighted.data(), longSlopes.data());
        benchmark::DoNotOptimize (weighted[chunk8x - 1]);
        offset = (offset + chunk8x) % source.getNumSamples();
    }

    state.SetItemsProcessed (state.iterations() * chunk8x);
}
} // namespace

BENCHMARK (BM_PeakDetectorNoise)->Args ({2, 0})->Args ({2, 1})->Args ({15, 0})->Args ({15, 1});
BENCHMARK (BM_SlopeDetectorNoiseBlock);

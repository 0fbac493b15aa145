/*
 * Times the clipper, the detectors, the knee and the followers one at a time, so that a change in
 * one of them shows up alone. Input is generated before timing starts; the loops then walk through
 * it in blocks and wrap round, so the data varies without generation costs entering the figures.
 * Blocks that process in place first get a fresh copy, and BM_CopyOnly prices that copy. The
 * registrations at the end supply the channel counts read through state.range (0).
 */
#include "dsp/clipper/Clipper.h"
#include "dsp/stabiliser/LoudnessFollower.h"
#include "dsp/stabiliser/PeakDetector.h"
#include "dsp/stabiliser/SlopeDetector.h"
#include "dsp/stabiliser/SoftKneeGainComputer.h"
#include "dsp/stabiliser/SustainFollower.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <random>

// Costs are reported per 8x sample and channel (items), on a loud programme-like
// signal: a sine near full scale with noise, so that every block works its slow paths.
namespace
{
// Eight times a 48 kHz base rate.
constexpr double rate8x = 384000.0;
constexpr int block8x = 256; // one 32-sample chunk at 8x

// The fixed seed gives the same signal in every run, which keeps timings comparable. One generator
// runs on through the channels, so their noise differs, and each channel's sine is 37 samples
// ahead of the one before. With peak 1.2 the sine alone reaches 0.96 and the noise has a standard
// deviation of 0.12.
juce::AudioBuffer<double> loudSignal (int channels, int samples, double peak)
{
    juce::AudioBuffer<double> b (channels, samples);
    std::mt19937 rng (4748);
    std::normal_distribution<double> noise (0.0, 0.1);

    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            b.setSample (c, i, peak * (0.8 * std::sin (2.0 * std::numbers::pi * 220.0 * (i + 37 * c) / rate8x) + noise (rng)));

    return b;
}

// Counts up from zero: 3 gives {0, 1, 2}, and 0 gives an empty list.
std::vector<int> firstChannels (int n)
{
    std::vector<int> v;

    for (int c = 0; c < n; ++c)
        v.push_back (c);

    return v;
}

// Shared by the clipper cases, which differ only in flavour and level. Drive and flavour are set
// once before the loop, so their cost is not in the figure.
void clipperBench (benchmark::State& state, int flavour, double peak)
{
    const int channels = static_cast<int> (state.range (0));
    const auto source = loudSignal (channels, block8x * 64, peak);
    juce::AudioBuffer<double> work (channels, block8x);
    k4748dsp::Clipper clipper;
    clipper.prepare (rate8x, firstChannels (channels));
    clipper.setDriveAndFlavor (6.0f, flavour);
    clipper.snapDrive();
    int offset = 0;

    for (auto _ : state)
    {
        // The result lands in work, so without this refill the next iteration would clip a block
        // that is already clipped.
        for (int c = 0; c < channels; ++c)
            work.copyFrom (c, 0, source, c, offset, block8x);

        clipper.process (work, block8x, nullptr);
        benchmark::DoNotOptimize (work.getReadPointer (0)[block8x - 1]);
        // The source holds 64 blocks, or 16384 samples. After the block at 16128 the offset
        // returns to 0, so a whole block fits at every offset.
        offset = (offset + block8x) % source.getNumSamples();
    }

    // Two channels make 512 items per iteration.
    state.SetItemsProcessed (state.iterations() * block8x * channels);
}

void BM_ClipperVintage (benchmark::State& s)
{
    clipperBench (s, k4748dsp::Clipper::vintage, 1.0);
}
void BM_ClipperModern (benchmark::State& s)
{
    clipperBench (s, k4748dsp::Clipper::modern, 1.0);
}
void BM_ClipperSharp (benchmark::State& s)
{
    clipperBench (s, k4748dsp::Clipper::sharp, 1.0);
}
// At peak 0.2 the sine reaches only 0.16; set against BM_ClipperModern, this shows how far the
// cost depends on level.
void BM_ClipperModernQuiet (benchmark::State& s)
{
    clipperBench (s, k4748dsp::Clipper::modern, 0.2);
}

void BM_PeakDetector (benchmark::State& state)
{
    const int channels = static_cast<int> (state.range (0));
    const auto source = loudSignal (channels, block8x * 64, 1.2);
    juce::AudioBuffer<double> work (channels, block8x);
    // One value per sample, whatever the channel count. The parentheses matter: braces would make
    // a single element holding 256.
    std::vector<float> gr (block8x);
    k4748dsp::PeakDetector detector;
    detector.prepare (rate8x, channels, firstChannels (channels));
    detector.setParameters (0.5f, -1.0f);
    int offset = 0;

    for (auto _ : state)
    {
        for (int c = 0; c < channels; ++c)
            work.copyFrom (c, 0, source, c, offset, block8x);

        // Repeated with unchanged values so that a parameter call per block is part of the
        // measured cost.
        detector.setParameters (0.5f, -1.0f);
        detector.process (work, block8x, gr.data());
        benchmark::DoNotOptimize (gr.back());
        offset = (offset + block8x) % source.getNumSamples();
    }

    state.SetItemsProcessed (state.iterations() * block8x * channels);
}

void BM_SoftKneeGainComputer (benchmark::State& state)
{
    const int channels = static_cast<int> (state.range (0));
    const auto source = loudSignal (channels, block8x * 64, 1.2);
    juce::AudioBuffer<double> work (channels, block8x);
    k4748dsp::SoftKneeGainComputer knee;
    knee.prepare();
    int offset = 0;

    for (auto _ : state)
    {
        for (int c = 0; c < channels; ++c)
            work.copyFrom (c, 0, source, c, offset, block8x);

        // -1 dB is an amplitude of about 0.891, below the 0.96 sine peak, so the crests of the
        // signal go over the threshold.
        knee.setThresholdDb (-1.0f);
        knee.process (work, block8x);
        benchmark::DoNotOptimize (work.getReadPointer (0)[block8x - 1]);
        offset = (offset + block8x) % source.getNumSamples();
    }

    state.SetItemsProcessed (state.iterations() * block8x * channels);
}

// The copy into the work buffer is part of the clipper, detector and knee figures; this is its share.
void BM_CopyOnly (benchmark::State& state)
{
    const int channels = static_cast<int> (state.range (0));
    const auto source = loudSignal (channels, block8x * 64, 1.0);
    juce::AudioBuffer<double> work (channels, block8x);
    int offset = 0;

    for (auto _ : state)
    {
        for (int c = 0; c < channels; ++c)
            work.copyFrom (c, 0, source, c, offset, block8x);

        benchmark::DoNotOptimize (work.getReadPointer (0)[block8x - 1]);
        offset = (offset + block8x) % source.getNumSamples();
    }

    state.SetItemsProcessed (state.iterations() * block8x * channels);
}

// One push per 8x sample, whatever the channel count.
void BM_SlopeDetector (benchmark::State& state)
{
    const auto source = loudSignal (1, block8x * 64, 1.0);
    k4748dsp::SlopeDetector slope;
    slope.prepare (rate8x);
    int offset = 0;

    for (auto _ : state)
    {
        const double* x = source.getReadPointer (0, offset);

        // The detector is fed magnitudes. The mean is then taken once per 256 pushes, so its cost
        // is spread over the block.
        for (int i = 0; i < block8x; ++i)
            slope.push (std::abs (x[i]));

        benchmark::DoNotOptimize (slope.takeStepMean (0.5f));
        offset = (offset + block8x) % source.getNumSamples();
    }

    state.SetItemsProcessed (state.iterations() * block8x);
}

// Base-rate samples and channels: 8 of them make one 8x-sample equivalent per channel.
void BM_LoudnessFollower (benchmark::State& state)
{
    const int channels = static_cast<int> (state.range (0));
    const auto source = loudSignal (channels, 48000, 0.5);
    k4748dsp::LoudnessFollower follower;
    follower.prepare (48000.0, firstChannels (channels));
    follower.setStepSeconds (0.001);
    int offset = 0;

    for (auto _ : state)
    {
        // The follower reads straight from the const source, so no copy is timed here. 48 samples
        // at 48 kHz are the 1 ms given to setStepSeconds.
        follower.process (source, offset, 48);
        follower.adaptTau (30.0f, 0.5f);
        benchmark::DoNotOptimize (follower.loudnessLufs());
        // The modulus 47952 is 999 steps of 48. The last offset is therefore 47904, and its block
        // ends inside the 48000 samples.
        offset = (offset + 48) % (48000 - 48);
    }

    state.SetItemsProcessed (state.iterations() * 48 * channels);
}

void BM_SustainFollowerStep (benchmark::State& state)
{
    k4748dsp::SustainFollower follower;
    follower.prepare (48000.0, 1000.0);
    follower.setComposure (0.5f);
    float target = 1.0f;

    for (auto _ : state)
    {
        // A sawtooth: the target climbs by 0.01 per step until it passes 2.5, then drops to 0.5,
        // so both slow rises and a sudden fall are timed.
        target = target > 2.5f ? 0.5f : target + 0.01f;
        benchmark::DoNotOptimize (follower.step (0.5f, target));
    }

    state.SetItemsProcessed (state.iterations());
}
} // namespace

BENCHMARK (BM_ClipperVintage)->Arg (2)->Arg (16);
BENCHMARK (BM_ClipperModern)->Arg (2)->Arg (16);
BENCHMARK (BM_ClipperSharp)->Arg (2)->Arg (16);
BENCHMARK (BM_ClipperModernQuiet)->Arg (2);
// With 15 channels here and 16 in BM_CopyOnly, compare the copy share per item, not per iteration.
BENCHMARK (BM_PeakDetector)->Arg (2)->Arg (15);
BENCHMARK (BM_SoftKneeGainComputer)->Arg (2)->Arg (16);
BENCHMARK (BM_CopyOnly)->Arg (2)->Arg (16);
BENCHMARK (BM_SlopeDetector);
BENCHMARK (BM_LoudnessFollower)->Arg (2)->Arg (15);
BENCHMARK (BM_SustainFollowerStep);

/*
 * Times the clipper on blocks already at the 8x rate while its drive moves. One function does the
 * work: it prepares a clipper, then copies source blocks into a work buffer and processes them in
 * place. The drive comes either as a gain per sample or from settings switched now and then, and
 * the two registered benchmarks choose between these.
 */
#include "dsp/clipper/Clipper.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

// The clipper with its drive moving, per sample as automation gives it, and at channel counts
// that leave lanes over; per 8x sample and channel (items), on a loud sine with noise.
namespace
{
constexpr double rate8x = 384000.0;
constexpr int block8x = 256;

void clipperDriveBench (benchmark::State& state, int flavour, bool perSampleDrive)
{
    const int channels = static_cast<int> (state.range (0));
    juce::AudioBuffer<double> source (channels, block8x * 64), work (channels, block8x);
    std::mt19937 rng (4748);
    std::normal_distribution<double> noise (0.0, 0.1);

    // A shift of 37 samples per channel and separate noise values keep the channels from being
    // identical.
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < source.getNumSamples(); ++i)
            source.setSample (c, i, 0.8 * std::sin (2.0 * std::numbers::pi * 220.0 * (i + 37 * c) / rate8x) + noise (rng));

    std::vector<int> list;
    for (int c = 0; c < channels; ++c)
        list.push_back (c);

    k4748dsp::Clipper clipper;
    clipper.prepare (rate8x, list);
    clipper.setDriveAndFlavor (6.0f, flavour);
    clipper.snapDrive();
    std::vector<double> gains (block8x);
    // Blocks are counted only without per-sample gains: at 64 the drive goes to 3, at 128 back to
    // 6.
    int offset = 0, blocks = 0;

    for (auto _ : state)
    {
        for (int c = 0; c < channels; ++c)
            work.copyFrom (c, 0, source, c, offset, block8x);

        // The gains stay between 1 and 2. They are computed in both variants, so this cost is the
        // same on either side of the comparison.
        for (int i = 0; i < block8x; ++i)
            gains[(size_t) i] = 1.5 + 0.5 * std::sin ((offset + i) * 1.0e-4);

        // Without per-sample gains, the drive ramps between two settings.
        if (! perSampleDrive && (++blocks % 64) == 0)
            clipper.setDriveAndFlavor ((blocks / 64) % 2 == 0 ? 6.0f : 3.0f, flavour);

        clipper.process (work, block8x, perSampleDrive ? gains.data() : nullptr);
        benchmark::DoNotOptimize (work.getReadPointer (0)[block8x - 1]);
        // The source is exactly 64 blocks long, so the wrap lands on 0 and no copy runs past the
        // end.
        offset = (offset + block8x) % source.getNumSamples();
    }

    state.SetItemsProcessed (state.iterations() * block8x * channels);
}

void BM_ClipperModernDriveGains (benchmark::State& s)
{
    clipperDriveBench (s, k4748dsp::Clipper::modern, true);
}
void BM_ClipperModernDriveRamps (benchmark::State& s)
{
    clipperDriveBench (s, k4748dsp::Clipper::modern, false);
}
} // namespace

BENCHMARK (BM_ClipperModernDriveGains)->Arg (1)->Arg (2)->Arg (5)->Arg (16);
BENCHMARK (BM_ClipperModernDriveRamps)->Arg (2)->Arg (16);

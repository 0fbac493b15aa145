#include "dsp/meters/GatedLoudness.h"
#include "dsp/meters/LoudnessMeter.h"
#include "dsp/meters/LoudnessRange.h"
#include "dsp/meters/ReadoutMeter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
// The once-a-second range update with ten hours of short-term values counted.
void BM_LoudnessRangeUpdate (benchmark::State& state)
{
    k4748dsp::LoudnessRange range;
    range.prepare (k4748dsp::LoudnessMeter::rangeBinWidth, k4748dsp::LoudnessMeter::rangeBinCount, k4748dsp::LoudnessRange::Percentiles::interpolated);
    std::mt19937 random (1);
    std::normal_distribution<double> programme (-18.0, 5.0);
    for (int i = 0; i < 36000; ++i)
    {
        const double v = programme (random);
        range.add (v, std::pow (10.0, (v + 0.691) / 10.0));
    }
    for (auto _ : state)
    {
        range.add (-20.0, 0.01);
        benchmark::DoNotOptimize (range.compute());
    }
}
BENCHMARK (BM_LoudnessRangeUpdate)->Unit (benchmark::kMicrosecond);

// Gating-block powers of a programme moving through about 30 dB, as the meters push them.
std::vector<double> gatingBlocks (int count)
{
    std::mt19937 random (3);
    std::normal_distribution<double> wobble (0.0, 2.0);
    std::vector<double> blocks (static_cast<size_t> (count));
    for (int k = 0; k < count; ++k)
    {
        const double lufs = -20.0 + 10.0 * std::sin (0.0007 * k) + wobble (random);
        blocks[static_cast<size_t> (k)] = std::pow (10.0, (lufs + 0.691) / 10.0);
    }
    return blocks;
}

// The gated mean as the meter takes it every 100 ms, averaged over the first hour: one
// iteration adds an hour of gating blocks and reads the integrated loudness after each.
void BM_GatedMeanFirstHour (benchmark::State& state)
{
    constexpr int hour = 36000;
    const auto blocks = gatingBlocks (hour);
    k4748dsp::GatedLoudness gated;
    gated.prepare();
    for (auto _ : state)
    {
        gated.reset();
        for (const double p : blocks)
        {
            gated.add (p);
            benchmark::DoNotOptimize (gated.integrated());
        }
    }
    state.SetItemsProcessed (state.iterations() * hour);
}
BENCHMARK (BM_GatedMeanFirstHour)->Unit (benchmark::kMillisecond);

// One gating block and its gated mean once an hour of blocks is counted.
void BM_GatedMeanAfterAnHour (benchmark::State& state)
{
    constexpr int hour = 36000;
    const auto blocks = gatingBlocks (2 * hour);
    k4748dsp::GatedLoudness gated;
    gated.prepare();
    for (int k = 0; k < hour; ++k)
        gated.add (blocks[static_cast<size_t> (k)]);
    size_t next = hour;
    for (auto _ : state)
    {
        gated.add (blocks[next]);
        next = next + 1 < blocks.size() ? next + 1 : hour;
        benchmark::DoNotOptimize (gated.integrated());
    }
    state.SetItemsProcessed (state.iterations());
}
BENCHMARK (BM_GatedMeanAfterAnHour)->Unit (benchmark::kMicrosecond);

juce::AudioBuffer<double> noise (int channels, int n)
{
    juce::AudioBuffer<double> b (channels, n);
    std::mt19937 random (2);
    std::normal_distribution<double> white (0.0, 0.1);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < n; ++i)
            b.setSample (c, i, white (random));
    return b;
}

// One 512-sample stereo block at 48 kHz through the loudness meter's output path.
void BM_LoudnessMeterOutputBlock (benchmark::State& state)
{
    constexpr int block = 512;
    k4748dsp::LoudnessMeter meter;
    meter.prepare (48000.0, 384000.0, k4748dsp::MeterChannels::plain (2), block);
    const auto buffer = noise (2, block);
    for (auto _ : state)
    {
        meter.measureOutput (buffer, block, -1);
        meter.measureOutputPeak (buffer, block);
        meter.measureCorrelation (buffer, block);
    }
    state.SetItemsProcessed (state.iterations() * block);
}
BENCHMARK (BM_LoudnessMeterOutputBlock)->Unit (benchmark::kMicrosecond);

// The 5.1 fold-down's true peak, 8x through the oversampler.
void BM_LoudnessMeterTruePeakBlock (benchmark::State& state)
{
    constexpr int block = 512;
    k4748dsp::LoudnessMeter meter;
    meter.prepare (48000.0, 384000.0, k4748dsp::MeterChannels::plain (2), block);
    const auto buffer = noise (6, block);
    for (auto _ : state)
        meter.measureTruePeak (buffer, block);
    state.SetItemsProcessed (state.iterations() * block);
}
BENCHMARK (BM_LoudnessMeterTruePeakBlock)->Unit (benchmark::kMicrosecond);

// One 512-sample stereo block through the readout meter's output path (loudness and true peak).
void BM_ReadoutMeterOutputBlock (benchmark::State& state)
{
    constexpr int block = 512;
    k4748dsp::ReadoutMeter meter;
    meter.prepare (48000.0, k4748dsp::MeterChannels::plain (2));
    const auto buffer = noise (2, block);
    for (auto _ : state)
        meter.measureOutput (buffer, block);
    state.SetItemsProcessed (state.iterations() * block);
}
BENCHMARK (BM_ReadoutMeterOutputBlock)->Unit (benchmark::kMicrosecond);
} // namespace

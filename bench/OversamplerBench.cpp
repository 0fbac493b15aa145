/*
 * Times the oversampler's upward and downward passes separately and as a round trip, the last also
 * with chosen filter kernels. Each case prepares its own oversampler for 512-sample blocks at 48
 * kHz, and setRealTimeCounter turns the iteration count into rates that can be compared across
 * channel counts.
 */
#include "dsp/oversampling/Oversampler.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

// Channels are one radian apart in phase, so they do not carry identical data.
juce::AudioBuffer<double> toneBlock (int channels)
{
    juce::AudioBuffer<double> b (channels, blockSize);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < blockSize; ++i)
            b.setSample (c, i, 0.5 * std::sin (0.03 * i + c));
    return b;
}

// Call it after the loop, when the iteration count is final. 93.75 iterations per second of 512
// samples equal 48000 samples, or 1x real time; channels multiply the first counter only.
void setRealTimeCounter (benchmark::State& state, int channels)
{
    // Host samples per second handled, per channel and as a real-time multiple.
    const double hostSamples = (double)state.iterations() * blockSize;
    state.counters["hostSamplesPerChannel"] = benchmark::Counter (hostSamples * channels, benchmark::Counter::kIsRate);
    state.counters["xRealTime"] = benchmark::Counter (hostSamples / rate, benchmark::Counter::kIsRate);
}

void BM_OversamplerUp (benchmark::State& state)
{
    const int channels = (int)state.range (0);
    k4748dsp::Oversampler os;
    os.prepare (rate, blockSize, channels);
    auto block = toneBlock (channels);
    for (auto _ : state)
    {
        benchmark::DoNotOptimize (os.processUp (block, blockSize));
        benchmark::ClobberMemory();
    }
    setRealTimeCounter (state, channels);
}

void BM_OversamplerDown (benchmark::State& state)
{
    const int channels = (int)state.range (0);
    k4748dsp::Oversampler os;
    os.prepare (rate, blockSize, channels);
    auto block = toneBlock (channels);
    // processDown is given no oversampled input, so this one upward pass supplies the data held in
    // os for the loop.
    os.processUp (block, blockSize);
    for (auto _ : state)
    {
        os.processDown (block, blockSize);
        benchmark::ClobberMemory();
    }
    setRealTimeCounter (state, channels);
}

void BM_OversamplerRoundTrip (benchmark::State& state)
{
    const int channels = (int)state.range (0);
    k4748dsp::Oversampler os;
    // 0 leaves the default kernel in place. Any other choice is made before prepare.
    if (state.range (1) != 0)
        os.setKernel (state.range (1) == 1 ? k4748dsp::HalfBandFilter::Kernel::sse2 : k4748dsp::HalfBandFilter::Kernel::scalar);
    os.prepare (rate, blockSize, channels);
    auto block = toneBlock (channels);
    for (auto _ : state)
    {
        // Both calls share one block, so what processDown leaves there is the next iteration's
        // input.
        os.processUp (block, blockSize);
        os.processDown (block, blockSize);
        benchmark::ClobberMemory();
    }
    setRealTimeCounter (state, channels);
}
} // namespace

BENCHMARK (BM_OversamplerUp)->Arg (1);
BENCHMARK (BM_OversamplerDown)->Arg (1);
// Second argument 1: the baseline SSE2 kernel in place of the fastest one; 2: the plain scalar one.
BENCHMARK (BM_OversamplerRoundTrip)->Args ({2, 0})->Args ({16, 0})->Args ({2, 1})->Args ({16, 1})->Args ({2, 2})->Args ({16, 2});

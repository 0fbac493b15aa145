/*
 * Compares the cost of processing blocks with the key link on and off, for one instance and for
 * three. The instances take turns on the same audio, each with a play head of its own, and the
 * heads advance in step so that all of them report the same position for the same block.
 */
#include "processor/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 512;

struct Head : juce::AudioPlayHead
{
    juce::int64 position = 0;
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setTimeInSamples (position);
        info.setIsPlaying (true);
        return info;
    }
};

// The sine peaks at 0.7 and the noise at 0.3, so the sum stays within full scale. The seed is
// fixed for repeatable runs.
juce::AudioBuffer<double> programme (int samples)
{
    juce::Random random (7);
    juce::AudioBuffer<double> buffer (2, samples);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (c, i, 0.7 * std::sin (0.02 * i) + 0.3 * (random.nextDouble() * 2.0 - 1.0));
    return buffer;
}

std::unique_ptr<PluginProcessor> makeInstance (bool linked)
{
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_VST3);
    auto p = std::make_unique<PluginProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    p->setRateAndBufferSizeDetails (rate, block);
    // The link is chosen before prepareToPlay, so preparation already sees it.
    if (linked)
        p->setLinkState (true);
    p->prepareToPlay (rate, block);
    return p;
}

// instances: processors sharing one timeline, each processing every block (as stems would).
void runInstances (benchmark::State& state, bool linked, int instances)
{
    juce::ScopedJuceInitialiser_GUI juce;
    std::vector<std::unique_ptr<PluginProcessor>> processors;
    // Sized in full here because the processors keep pointers to the elements; growing the vector
    // later would leave those pointers dangling.
    std::vector<Head> heads ((size_t) instances);
    for (int i = 0; i < instances; ++i)
    {
        processors.push_back (makeInstance (linked));
        processors.back()->setPlayHead (&heads[(size_t) i]);
    }

    const auto source = programme (block * 200);
    juce::AudioBuffer<double> work (2, block);
    juce::MidiBuffer midi;
    int position = 0;

    for (auto _ : state)
    {
        for (int i = 0; i < instances; ++i)
        {
            // processBlock overwrites work, so each instance needs the source block again.
            for (int c = 0; c < 2; ++c)
                work.copyFrom (c, 0, source, c, position, block);
            processors[(size_t) i]->processBlock (work, midi);
            heads[(size_t) i].position += block;
            benchmark::DoNotOptimize (work.getReadPointer (0)[0]);
        }
        // Wraps at 199 blocks, while the heads keep counting: the audio loops but the timeline
        // does not jump back.
        position = (position + block) % (source.getNumSamples() - block);
    }

    // One iteration counts as 512 / 48000 s, about 10.7 ms, however many instances run. With
    // three, the figure is the speed of the whole group.
    state.counters["realtime_x"] = benchmark::Counter ((double) state.iterations() * block / rate, benchmark::Counter::kIsRate);
}

void BM_KeyLinkOff (benchmark::State& state) { runInstances (state, false, 1); }
void BM_KeyLinkOnAlone (benchmark::State& state) { runInstances (state, true, 1); }
void BM_KeyLinkOffThree (benchmark::State& state) { runInstances (state, false, 3); }
void BM_KeyLinkOnThreePooled (benchmark::State& state) { runInstances (state, true, 3); }
} // namespace

BENCHMARK (BM_KeyLinkOff)->Unit (benchmark::kMicrosecond)->MinTime (2.0);
BENCHMARK (BM_KeyLinkOnAlone)->Unit (benchmark::kMicrosecond)->MinTime (2.0);
BENCHMARK (BM_KeyLinkOffThree)->Unit (benchmark::kMicrosecond)->MinTime (2.0);
BENCHMARK (BM_KeyLinkOnThreePooled)->Unit (benchmark::kMicrosecond)->MinTime (2.0);

/*
 * Runs the whole plugin processor offline on loud noise, in stereo and in 9.1.6, to see how far
 * ahead of real time it stays. makeChain prepares a processor for one layout with gain and drive
 * turned up, and runChain pushes blocks of noise through it. The automated variants also move the
 * drive every fourth block, so their cost can be set against the steady case.
 */
#include "LoudNoise.h"
#include "processor/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 512;

void setPlain (PluginProcessor& p, const juce::String& id, float plain)
{
    auto* param = p.getParameterState().getParameter (id);
    // The parameter takes the host's 0 to 1 scale, so the plain value is converted with the
    // parameter's own range.
    param->setValueNotifyingHost (param->convertTo0to1 (plain));
}

std::unique_ptr<PluginProcessor> makeChain (const juce::AudioChannelSet& layout)
{
    // The base class reads this setting in its constructor, so it is set just before the processor
    // is made and put back straight after, or later instances would count as VST3 too.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_VST3);
    auto p = std::make_unique<PluginProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    juce::AudioProcessor::BusesLayout buses;
    buses.inputBuses.add (layout);
    buses.outputBuses.add (layout);
    p->setBusesLayout (buses);
    setPlain (*p, ids::gain, 12.0f);
    setPlain (*p, ids::drive, 18.0f);
    p->setRateAndBufferSizeDetails (rate, block);
    p->prepareToPlay (rate, block);
    return p;
}

// Reports real-time multiples: seconds of audio processed per second of CPU.
void runChain (benchmark::State& state, const juce::AudioChannelSet& layout, bool automateDrive)
{
    juce::ScopedJuceInitialiser_GUI juce;
    auto p = makeChain (layout);
    const auto source = benchsignals::loudNoise (layout.size(), block * 200);
    juce::AudioBuffer<double> work (layout.size(), block);
    juce::MidiBuffer midi;
    int position = 0;
    int blocks = 0;

    for (auto _ : state)
    {
        for (int c = 0; c < layout.size(); ++c)
            work.copyFrom (c, 0, source, c, position, block);
        // Wraps after 199 of the 200 blocks: 101,376 + 512 gives 101,888, which becomes 0, so a
        // copy of 512 samples fits at any position.
        position = (position + block) % (source.getNumSamples() - block);

        // Block 4 sets the drive to 15, block 8 sets it back to 18.
        if (automateDrive && (++blocks % 4) == 0)
            setPlain (*p, ids::drive, (blocks / 4) % 2 == 0 ? 18.0f : 15.0f);

        p->processBlock (work, midi);
        benchmark::DoNotOptimize (work.getReadPointer (0)[0]);
    }

    // A rate counter divides by the measured time: 1,000 blocks are 10.7 seconds of audio, and
    // done in 0.1 seconds they read as 107.
    state.counters["realtime_x"] = benchmark::Counter ((double) state.iterations() * block / rate, benchmark::Counter::kIsRate);
}
} // namespace

static void BM_ChainStereo (benchmark::State& s) { runChain (s, juce::AudioChannelSet::stereo(), false); }
static void BM_ChainStereoDriveAutomated (benchmark::State& s) { runChain (s, juce::AudioChannelSet::stereo(), true); }
static void BM_Chain916 (benchmark::State& s) { runChain (s, juce::AudioChannelSet::create9point1point6(), false); }
static void BM_Chain916DriveAutomated (benchmark::State& s) { runChain (s, juce::AudioChannelSet::create9point1point6(), true); }
BENCHMARK (BM_ChainStereo)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_ChainStereoDriveAutomated)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_Chain916)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_Chain916DriveAutomated)->Unit (benchmark::kMicrosecond);

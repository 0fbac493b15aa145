/*
 * Times saving and restoring the plugin state and switching presets on a full processor. Each case
 * builds its own Instance, which loads a preset and then changes one parameter, so the state
 * handled is that of a session in use.
 */
#include "processor/PluginProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
struct Instance
{
    juce::ScopedJuceInitialiser_GUI juce;
    std::unique_ptr<PluginProcessor> processor;

    Instance()
    {
        // The processor picks up its wrapper type during construction, so the type must be set
        // just before. It is put back afterwards so that processors created later do not inherit
        // it.
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_VST3);
        processor = std::make_unique<PluginProcessor>();
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);

        // A session with a loaded preset the user has moved away from.
        k4748p::ValueRecord preset;
        preset.values = { { ids::drive, 5.0f }, { ids::grip, 70.0f } };
        processor->applyPresetKeepingBypass (preset, "Warm");
        auto& drive = *processor->getParameterState().getParameter (ids::drive);
        // setValueNotifyingHost expects a value from 0 to 1, hence the conversion of 7.0.
        drive.setValueNotifyingHost (drive.convertTo0to1 (7.0f));
    }
};

void HostStateSave (benchmark::State& state)
{
    Instance instance;
    juce::MemoryBlock block;
    for (auto _ : state)
    {
        // Emptied so that every save starts alike and the byte counter reports a single save.
        block.reset();
        instance.processor->getStateInformation (block);
        benchmark::DoNotOptimize (block.getData());
    }
    state.counters["bytes"] = (double) block.getSize();
}
BENCHMARK (HostStateSave);

void HostStateRestore (benchmark::State& state)
{
    Instance instance;
    juce::MemoryBlock block;
    instance.processor->getStateInformation (block);
    for (auto _ : state)
        instance.processor->setStateInformation (block.getData(), (int) block.getSize());
    state.counters["bytes"] = (double) block.getSize();
}
BENCHMARK (HostStateRestore);

void PresetLoad (benchmark::State& state)
{
    Instance instance;
    k4748p::ValueRecord a, b;
    a.values = { { ids::gain, 2.0f }, { ids::grip, 30.0f } };
    b.values = { { ids::gain, -2.0f }, { ids::grip, 60.0f } };
    bool flip = false;
    for (auto _ : state)
    {
        instance.processor->setGoBackPoint();
        // flip changes before it is tested, so a loads first and then the two alternate. Gain and
        // grip therefore differ from the preceding load each time.
        instance.processor->applyPresetKeepingBypass ((flip = ! flip) ? a : b, "Bench");
    }
}
BENCHMARK (PresetLoad);
} // namespace

#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <optional>

// Loads the bundle's module with the plain VST 3 interfaces, as a host that
// needs the edit controller does (JUCE's hosting keeps it private).
class RawVst3Probe
{
public:
    explicit RawVst3Probe (const juce::String& bundlePath);
    ~RawVst3Probe();

    /** Empty when the component and the controller were created, initialised and connected. */
    const juce::String& getError() const noexcept { return error; }

    /** The controller's answer to a query for the host gain-reduction interface. */
    struct GainReductionQuery
    {
        bool found = false;
        double valueDb = 0.0;
    };
    GainReductionQuery queryGainReduction();

    /** Processes loud noise through the component for the given number of 512-sample blocks
        at 48 kHz, as a realtime host would; false when the component refuses. */
    bool processLoudNoise (int blocks);

    /** The result code of querying the controller for an interface it should not have. */
    int32_t queryOtherInterface (bool& pointerCleared);

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
    juce::String error;
};

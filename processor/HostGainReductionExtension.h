#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wshadow", "-Wnon-virtual-dtor", "-Wunused-parameter", "-Wextra-semi")
#include <pluginterfaces/base/funknown.h>
#include <pslextensions/ipslgainreduction.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

#include <atomic>
#include <functional>

/** Answers a VST3 host's gain-reduction query for its own meters. */
class HostGainReductionExtension : public juce::VST3ClientExtensions,
                                   public Presonus::IGainReductionInfo
{
public:
    HostGainReductionExtension() = default;
    ~HostGainReductionExtension() override = default;

    int32_t queryIEditController (const Steinberg::TUID interfaceId, void** obj) override;
    int32_t queryIAudioProcessor (const Steinberg::TUID interfaceId, void** obj) override;

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID interfaceId, void** obj) override;
    // The object lives and dies with its processor: nothing is counted.
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    /** 0 or negative dB, as the host expects. */
    double PLUGIN_API getGainReductionValueInDb() override;

    /** When set, the host's reading is computed at the moment it asks (dB of reduction, 0 or
        more) instead of taken from the timer's last store: a plug-in's timers run only while
        the host runs its message loop for it, which a host need not do with the editor closed. */
    std::function<float()> liveReduction;

    /** dB of reduction, 0 or more; written by the processor timer. */
    void setGainReductionDb (float reductionDb) noexcept { gainReductionDb.store (reductionDb, std::memory_order_relaxed); }
    float getGainReductionDb() const noexcept { return gainReductionDb.load (std::memory_order_relaxed); }

private:
    std::atomic<float> gainReductionDb { 0.0f };

    JUCE_DECLARE_NON_COPYABLE (HostGainReductionExtension)
};

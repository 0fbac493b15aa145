#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "processor/HostGainReductionExtension.h"
#include "processor/Identifiers.h"
#include "processor/ValueText.h"

#include <atomic>

class PluginProcessor : public juce::AudioProcessor,
                        public juce::AudioProcessorValueTreeState::Listener,
                        public juce::MultiTimer,
                        public juce::VST3ClientExtensions
{
public:
    PluginProcessor();
    ~PluginProcessor() override;

    //==============================================================================
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    using AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi) override;

    //==============================================================================
    const juce::String getName() const override { return ids::productName; }
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    bool supportsDoublePrecisionProcessing() const override { return true; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    // Hosts and validators refuse a program without a name.
    const juce::String getProgramName (int) override { return ids::productName; }
    void changeProgramName (int, const juce::String&) override {}

    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;

    juce::AudioProcessorParameter* getBypassParameter() const override { return bypassParameter; }

    // JUCE's VST3 wrapper finds the extensions on the processor itself.
    int32_t queryIEditController (const Steinberg::TUID interfaceId, void** obj) override { return grExtension.queryIEditController (interfaceId, obj); }
    int32_t queryIAudioProcessor (const Steinberg::TUID interfaceId, void** obj) override { return grExtension.queryIAudioProcessor (interfaceId, obj); }
    HostGainReductionExtension& getGainReductionExtension() noexcept { return grExtension; }

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    //==============================================================================
    void parameterChanged (const juce::String& parameterID, float newValue) override;
    void timerCallback (int timerID) override;

    //==============================================================================
    // Status queries polled by the editor.
    bool isBoreaEngaged() const noexcept;
    bool isQuorEngaged() const noexcept;
    bool isAudioRunning() const noexcept;
    bool isBoreaProcessing() const noexcept { return isBoreaEngaged() && isAudioRunning(); }
    bool isQuorProcessing() const noexcept { return isQuorEngaged() && isAudioRunning(); }

    juce::String getLayoutName() const;

    /** Honoured only while the layout permits a 5.1 reference; true when the stored value equals the request. */
    bool setMeterReference51 (bool on);
    bool isMeterReference51() const noexcept { return meterRef51.load (std::memory_order_relaxed); }

    //==============================================================================
    // Extra state: "EXTRA" children of the parameter state, ids compared ignoring case.
    juce::String getExtraValue (const juce::String& id);
    void setExtraValue (const juce::var& value, const juce::String& id, const juce::String& type);
    /** The text "-1" when no child of that type has the id. */
    juce::var readExtra (const juce::String& type, const juce::String& id);

    //==============================================================================
    juce::AudioProcessorValueTreeState& getParameterState() noexcept { return parameters; }
    const juce::StringArray& getParameterIds() const noexcept { return parameterIds; }
    bool isOfflineLookaheadHost() const noexcept { return offlineLookaheadHost; }
    const juce::String& getWrapperName() const noexcept { return wrapperName; }
    const juce::String& getOsName() const noexcept { return osName; }
    const juce::String& getVersionText() const noexcept { return versionText; }

    /** Plain values of every parameter but "InfoDump", written only by parameterChanged. */
    struct Mirrors
    {
        std::atomic<float> gain { 0.0f };
        std::atomic<float> composure { 50.0f };
        std::atomic<float> grip { 50.0f };
        std::atomic<float> energy { 50.0f };
        std::atomic<float> foresight { 50.0f };
        std::atomic<float> ceiling { -1.0f };
        std::atomic<float> trim { 0.0f };
        std::atomic<float> match { 0.0f };
        std::atomic<float> drive { 0.0f };
        std::atomic<float> flavor { 1.0f };
        std::atomic<float> quorTrim { 0.0f };
        std::atomic<float> quorMatch { 0.0f };
        std::atomic<float> bypass { 0.0f };
        std::atomic<float> k47In { 1.0f };
        std::atomic<float> k48In { 1.0f };
        std::atomic<float> gainReduction { 0.0f };
    };

    const Mirrors& getMirrors() const noexcept { return mirrors; }

    /** The round trip of the oversampler, 3.335925 samples, rounded. */
    static constexpr int baseLatencySamples = 3;

private:
    //==============================================================================
    juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
    void addFloatParameter (juce::AudioProcessorValueTreeState::ParameterLayout& layout,
                            const juce::String& id,
                            const juce::String& name,
                            std::atomic<float>* mirror,
                            float start,
                            float end,
                            float step,
                            float skew,
                            valuetext::ToText toText,
                            valuetext::FromText fromText);
    void addBoolParameter (juce::AudioProcessorValueTreeState::ParameterLayout& layout,
                           const juce::String& id,
                           const juce::String& name,
                           std::atomic<float>* mirror,
                           valuetext::ToText toText,
                           valuetext::FromText fromText);
    bool hasGainReductionParameter() const;

    std::atomic<float>* mirrorFor (const juce::String& id) noexcept;

    template <typename SampleType>
    void processAnyPrecision (juce::AudioBuffer<SampleType>& buffer);

    void updateBlockClock (int numSamples) noexcept;

    //==============================================================================
    // Audio-path bookkeeping.
    std::atomic<bool> resetRequested { false };
    bool clockValid = false;
    double clockExpectedMs = 0.0;
    std::atomic<double> clockPublishedMs { -1.0e12 }; // no audio counts as running before the first block
    double currentSampleRate = 0.0;

    juce::CriticalSection stateLock;

    juce::String wrapperName, osName, versionText;

    Mirrors mirrors;

    juce::StringArray parameterIds;
    juce::AudioProcessorValueTreeState parameters;
    juce::AudioProcessorParameter* bypassParameter = nullptr;

    // Key Link, the host-rendering look-ahead and the DSP members join here as
    // their subsystems are built.
    HostGainReductionExtension grExtension;

    std::atomic<bool> meterRef51 { false };        // requested by the editor
    std::atomic<bool> meterRef51Allowed { false }; // the layout exceeds 5.1
    bool offlineLookaheadHost = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginProcessor)
};

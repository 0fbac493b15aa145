#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "engine/Engine.h"
#include "processor/HostGainReductionExtension.h"
#include "processor/Identifiers.h"
#include "processor/ValueText.h"
#include "processor/session/SessionState.h"
#include "store/ValueRecord.h"

#include <atomic>
#include <map>

/** The JUCE adapter over the engine: parameters and their mirrors, the host state, the
    processor timer and the services the editor and the browser call. */
class PluginProcessor : public juce::AudioProcessor,
                        public juce::AudioProcessorValueTreeState::Listener,
                        public juce::MultiTimer,
                        public juce::VST3ClientExtensions,
                        private Engine::GainReductionSink
{
public:
    PluginProcessor();
    ~PluginProcessor() override;

    //==============================================================================
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void reset() override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    using AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi) override;
    using AudioProcessor::processBlockBypassed;
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi) override;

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
    int32_t queryIEditController (const Steinberg::TUID interfaceId, void** obj) override
    {
        return grExtension.queryIEditController (interfaceId, obj);
    }
    int32_t queryIAudioProcessor (const Steinberg::TUID interfaceId, void** obj) override
    {
        return grExtension.queryIAudioProcessor (interfaceId, obj);
    }
    HostGainReductionExtension& getGainReductionExtension() noexcept { return grExtension; }

    void getStateInformation (juce::MemoryBlock& destData) override { session.getStateInformation (destData); }
    void setStateInformation (const void* data, int sizeInBytes) override { session.setStateInformation (data, sizeInBytes); }

    //==============================================================================
    void parameterChanged (const juce::String& parameterID, float newValue) override;
    void timerCallback (int timerID) override;

    //==============================================================================
    // The parts: the chain, what it publishes, and this instance's Key Link client.
    Engine& getEngine() noexcept { return engine; }
    const PublishedMeters& getPublished() const noexcept { return engine.getPublished(); }
    KeyLinkClient& getKeyLink() noexcept { return engine.getKeyLink(); }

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
    bool isMeterReference51() const noexcept { return load (meters().meterRef51); }

    //==============================================================================
    // Extra state: "EXTRA" children of the parameter state, ids compared ignoring case.
    juce::String getExtraValue (const juce::String& id) { return session.getExtraValue (id); }
    void setExtraValue (const juce::var& value, const juce::String& id, const juce::String& type)
    {
        session.setExtraValue (value, id, type);
    }
    /** The text "-1" when no child of that type has the id. */
    juce::var readExtra (const juce::String& type, const juce::String& id) { return session.readExtra (type, id); }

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
        std::atomic<float> gain{0.0f};
        std::atomic<float> composure{50.0f};
        std::atomic<float> grip{50.0f};
        std::atomic<float> energy{50.0f};
        std::atomic<float> foresight{50.0f};
        std::atomic<float> ceiling{-1.0f};
        std::atomic<float> trim{0.0f};
        std::atomic<float> match{0.0f};
        std::atomic<float> drive{0.0f};
        std::atomic<float> flavor{1.0f};
        std::atomic<float> quorTrim{0.0f};
        std::atomic<float> quorMatch{0.0f};
        std::atomic<float> bypass{0.0f};
        std::atomic<float> k47In{1.0f};
        std::atomic<float> k48In{1.0f};
        std::atomic<float> gainReduction{0.0f};

        /** What the chain reads for one host block. */
        ParameterSnapshot snapshot() const noexcept;
    };

    const Mirrors& getMirrors() const noexcept { return mirrors; }

    //==============================================================================
    // Values the audio path publishes for the editor and the timer (PublishedMeters says who writes each).
    float getGainReductionNow() const noexcept { return load (meters().grNow); }
    float takeGainReductionPeak() noexcept { return engine.getPublished().grPeak.exchange (0.0f); }
    bool isLimiterActive() const noexcept { return load (meters().limiterActive); }
    float getInputLevelLeft() const noexcept { return load (meters().inputLevelLeft); }
    float getInputLevelRight() const noexcept { return load (meters().inputLevelRight); }
    double getHostTempo() const noexcept { return load (meters().hostTempo); }
    int getDspResetCount() const noexcept { return load (meters().dspResetCount); }
    int getBlockCounter() const noexcept { return load (meters().blockCounter); }
    int getTransportResetCount() const noexcept { return load (meters().transportResetCount); }
    juce::int64 getLastResetPosition() const noexcept { return load (meters().lastResetPosition); }
    bool hasLfeLayout() const noexcept { return load (meters().layoutHasLfe); }
    bool isWideLayout() const noexcept { return load (meters().layoutWide); }
    bool hasHeightLayout() const noexcept { return load (meters().layoutHasHeight); }
    const k4748dsp::ChannelRoleMap& getRoleMap() const noexcept { return engine.getRoleMap(); }

    k4748dsp::LoudnessMeter& getMeterBank() noexcept { return engine.getMeterBank(); }
    k4748dsp::ReadoutMeter& getReadoutMeter() noexcept { return engine.getReadoutMeter(); }

    /** Engine K47's input-minus-output loudness, soft-limited as Match would take it; NaN without both. */
    float boreaMatchDrift() const noexcept;

    /** Engine K48's readouts, as the chain last published them. */
    struct Readouts
    {
        float inputPeak = -140.0f, clipDepth = 0.0f, dialPeak = -140.0f, dialClipDepth = 0.0f, clipPercent = 0.0f;
        float truePeak = -140.0f, truePeakMax = -140.0f, integrated = -100.0f, range = 0.0f, lfePeak = -140.0f;
        float clipBalanceFront = 0.0f, clipBalanceSurround = 0.0f, clipBalanceHeight = 0.0f;
        bool valid = false;
    };
    Readouts getReadouts() const noexcept;

    /** Engine K47's sky tau in seconds, clamped to 0.3 .. 3; the audio thread takes it at its next step. */
    void setSkyTau (float seconds) noexcept { engine.setSkyTau (seconds); }

    /** Asks the editor's timer to tell the host that state no parameter carries has changed. */
    void requestHostNotify() noexcept { hostNotifyPending.store (true, std::memory_order_relaxed); }
    /** True once per request. */
    bool takeHostNotify() noexcept { return hostNotifyPending.exchange (false, std::memory_order_relaxed); }

    /** Requests that the editor's meter reset reaches the audio thread at its next block. */
    void requestMeterReset() noexcept { engine.getPublished().meterResetRequested.store (true); }
    void requestMeterBankReset() noexcept { engine.getPublished().meterBankResetRequested.store (true); }
    void requestReadoutReset() noexcept { engine.getPublished().readoutResetRequested.store (true); }

    //==============================================================================
    // Host state, presets, the compare slots and the current preset: the session state
    // (processor/session/) keeps them under its one lock; these forward to it.
    using ValueMap = SessionState::ValueMap;

    /** Every parameter with an id, plain values, the ones presets leave out included. */
    ValueMap snapshotParameters() const { return session.snapshotParameters(); }
    /** Sets both Match switches of a state tree to 0. */
    static void forceMatchOff (juce::ValueTree& tree) { SessionState::forceMatchOff (tree); }
    /** Neither opened, configured nor restored from a host state yet. */
    bool isFreshState() { return session.isFreshState(); }
    ValueMap getPresetBaseline() { return session.getPresetBaseline(); }
    /** Takes the editor's baseline back unless another state arrived since loadCount. */
    void setPresetBaselineIfCurrent (const ValueMap& baseline, int loadCount)
    {
        session.setPresetBaselineIfCurrent (baseline, loadCount);
    }
    int getStateLoadCount() const noexcept { return session.getStateLoadCount(); }
    int getStoredEditorWidth() const noexcept { return session.getStoredEditorWidth(); }
    int getStateFormat() { return session.getStateFormat(); }

    /** Re-seeds the compare slots after a restore. Message thread only. */
    void seedAbSlots (const juce::String& name, const ValueMap& baseline, const ValueMap& before)
    {
        session.seedAbSlots (name, baseline, before);
    }
    /** The live baseline becomes the current slot's, when it has one. */
    void syncBaselineFromSlot() { session.syncBaselineFromSlot(); }
    bool isSlotSeedPending() const { return session.isSlotSeedPending(); }
    /** Runs a seeding a restore on another thread left, now. Message thread only. */
    void flushPendingSlotSeed() { session.flushPendingSlotSeed(); }

    static bool isExcludedFromPresets (const juce::String& id) { return SessionState::isExcludedFromPresets (id); }

    k4748p::ValueRecord capturePreset (const juce::String& name, const juce::String& note)
    {
        return session.capturePreset (name, note);
    }
    /** What the compare slots keep: no Bypass, no extras. */
    k4748p::ValueRecord capturePresetForSaving() { return session.capturePresetForSaving(); }

    void applyPresetValues (const k4748p::ValueRecord& record) { session.applyPresetValues (record); }
    void applyPresetExtras (const k4748p::ValueRecord& record) { session.applyPresetExtras (record); }
    /** A full load: missing parameters to their defaults, Bypass kept unless carried. */
    void applyPresetKeepingBypass (const k4748p::ValueRecord& record, const juce::String& name)
    {
        session.applyPresetKeepingBypass (record, name);
    }
    /** Once per instance: the bank's Default, keeping Bypass. */
    void applyStartupDefault() { session.applyStartupDefault(); }
    bool isStartupDefaultApplied() { return session.isStartupDefaultApplied(); }
    juce::String takeStartupMessage() { return session.takeStartupMessage(); }
    juce::String getStartupPresetName() { return session.getStartupPresetName(); }

    void setGoBackPoint() { session.setGoBackPoint(); }
    /** False without a point; otherwise applies it once and makes it current. */
    bool restoreGoBackPoint() { return session.restoreGoBackPoint(); }
    void clearGoBackPoint() { session.clearGoBackPoint(); }
    bool hasGoBackPoint() { return session.hasGoBackPoint(); }
    GoBackPoint getGoBackPoint() { return session.getGoBackPoint(); }
    void forgetDeletedPreset (const juce::File& fileOrFolder) { session.forgetDeletedPreset (fileOrFolder); }
    void presetMoved (const juce::File& from, const juce::File& to) { session.presetMoved (from, to); }

    void setCurrentPreset (const juce::File& file, const juce::String& name) { session.setCurrentPreset (file, name); }
    void setCurrentPresetWithTime (const juce::File& file, const juce::String& name, juce::int64 time)
    {
        session.setCurrentPresetWithTime (file, name, time);
    }
    void clearCurrentPreset() { session.clearCurrentPreset(); }
    void setFallbackPreset (const juce::File& file, const juce::String& name) { session.setFallbackPreset (file, name); }
    /** The fallback path while the current name is still the one it was set with. */
    juce::String getFallbackPresetPath() { return session.getFallbackPresetPath(); }
    juce::String getCurrentPresetPath() { return session.getCurrentPresetPath(); }
    juce::String getCurrentPresetName() { return session.getCurrentPresetName(); }
    juce::int64 getCurrentPresetTime() { return session.getCurrentPresetTime(); }
    LoadedPresetRef getCurrentPresetRef() { return session.getCurrentPresetRef(); }
    /** The current path, name and time become the reference's; the fallback pair stays. */
    void restoreCurrentPresetRef (const LoadedPresetRef& preset) { session.restoreCurrentPresetRef (preset); }

    //==============================================================================
    // Key Link switch and lag as the host state keeps them.
    bool getLinkState() const noexcept { return link().isLinkOn(); }
    void storeLinkState (bool on) noexcept { engine.getKeyLink().storeLinkOn (on); }
    void storeLookaheadRequirement (int blocks) noexcept { engine.getKeyLink().storeLookaheadRequirement (blocks); }
    bool isLatencyRefreshRequested() const noexcept { return link().isLatencyRefreshRequested(); }

    /** The round trip of the oversampler, 3.335925 samples, rounded. */
    static constexpr int baseLatencySamples = KeyLinkClient::baseLatencySamples;

    //==============================================================================
    // Key Link (engine/KeyLinkClient.h; the latency report in KeyLinkLatency.cpp).
    using LinkChunkState = KeyLinkClient::LinkChunkState;
    using LinkMeterFeed = KeyLinkClient::LinkMeterFeed;

    /** The Key Link switch; any thread. Only the message thread reports the latency at once. */
    void setLinkState (bool on);
    bool isLinkOn() const noexcept { return link().isLinkOn(); }
    int getLinkSlot() const noexcept { return link().getSlot(); }
    /** Bus slots claimed with link on, this instance's among them; 0 while it holds no slot. */
    int getLinkedSlotCount() const noexcept { return link().countLinkedSlots(); }
    int getLinkedPartners() const noexcept { return load (meters().linkedPartners); }
    bool isLinkShown() const noexcept { return load (meters().linkShown); }
    bool isLinkPooled() const noexcept { return load (meters().linkPooled); }
    bool isLinkIdleHeld() const noexcept { return load (meters().linkIdleHeld); }
    bool hasSampleRateMismatch() const noexcept { return load (meters().sampleRateMismatch); }
    float getGroupIntegrated() const noexcept { return load (meters().groupIntegrated); }
    float getGroupRange() const noexcept { return load (meters().groupRange); }
    float getGroupMaximum() const noexcept { return load (meters().groupMaxShown); }
    int getAppliedLinkDelay() const noexcept { return load (meters().appliedLinkDelayShown); }
    int getRequestedLinkDelay() const noexcept { return link().getRequestedLinkDelay(); }
    /** Times the link asked this instance's meter bank to reset. */
    int getLinkMeterResetCount() const noexcept { return load (meters().linkMeterResetCount); }
    /** The group follower's last output (dB) and the block it decided. */
    float getGroupGainReduction() const noexcept { return load (meters().groupGrShown); }
    juce::int64 getLastGroupBlock() const noexcept { return load (meters().lastGroupBlockShown); }
    /** The stabiliser's gain reduction (dB) applied last, own or pooled. */
    float getAppliedStabiliserGr() const noexcept { return load (meters().stabiliserGrShown); }

    int getLookaheadRequirement() const noexcept { return link().getLookaheadRequirement(); }
    /** A restored requirement (blocks); the timer refreshes the latency next. */
    void setLookaheadRequirement (int blocks) noexcept { engine.getKeyLink().setLookaheadRequirement (blocks); }
    /** ceil (2 x block size / 512), clamped to 8..32. */
    int defaultLookaheadBlocks() const noexcept { return link().defaultLookaheadBlocks(); }
    /** The largest look-ahead among the linked others at this rate, at least minimum. */
    int computeGroupLookahead (int minimum) const noexcept { return link().computeGroupLookahead (minimum); }
    void updateLatency();
    void serviceStalledMeterReset();
    bool isOfflineLookaheadActive() const noexcept { return link().isOfflineLookaheadActive(); }

    /** The gain reduction the timer last gave the host (dB, 0 or more). */
    float getHostGainReduction() const noexcept { return load (meters().hostGainReduction); }
    /** What the host's meter shows now: the engine's reduction, 0 when it is out, bypassed or idle. */
    float currentHostGainReduction() const noexcept;

    /** The "Gain Reduction" parameter's normalised value for a gain reduction in dB, as the AAX module sends it. */
    static float gainReductionParameterValue (float grDb) noexcept;

    /** The look-ahead never exceeds this many blocks: the rings and the delay cap stop here. */
    static constexpr int maxLookaheadBlocks = KeyLinkClient::maxLookaheadBlocks;
    static constexpr int minLookaheadBlocks = KeyLinkClient::minLookaheadBlocks;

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
    void bindSmoothers();

    template <typename T> static T load (const std::atomic<T>& value) noexcept { return value.load (std::memory_order_relaxed); }
    const PublishedMeters& meters() const noexcept { return engine.getPublished(); }
    const KeyLinkClient& link() const noexcept { return engine.getKeyLink(); }

    //==============================================================================
    // The audio path (AudioDriver.cpp): host blocks into the engine.
    template <typename SampleType> void processHostBlock (juce::AudioBuffer<SampleType>& buffer);
    template <typename SampleType> void processBypassedBlock (juce::AudioBuffer<SampleType>& buffer);
    HostTransport readTransport() const;
    EngineSetup makeEngineSetup() const;
    void publishGainReduction (int numSamples) noexcept override { publishGainReductionParameter (numSamples); }
    void publishGainReductionParameter (int numSamples) noexcept;
    void timerGainReduction();
    void stopProcessorTimer() noexcept;

    juce::AudioBuffer<double> floatScratch;
    std::atomic<float> grParameterValue{-1.0f};
    std::atomic<bool> hostNotifyPending{false};
    juce::RangedAudioParameter* grParameter = nullptr;
    int grPublishCount = 0;
    int grPublishInterval = 2400;

    juce::String wrapperName, osName, versionText;

    Mirrors mirrors;

    juce::StringArray parameterIds;
    juce::AudioProcessorValueTreeState parameters;
    juce::AudioProcessorParameter* bypassParameter = nullptr;

    // The chain comes before the session state, whose hooks reach into it.
    Engine engine;

    /** What the session state asks of the audio path and Key Link (SessionHooks.cpp). */
    SessionState::AudioHooks sessionHooks();
    SessionState session{parameters, sessionHooks()};

    void bootstrapDefaultPreset() { session.bootstrapDefaultPreset(); }

public:
    /** Names the state lock for the browser, which takes it around its own reads. */
    juce::CriticalSection& presetStateLock{session.getLock()};
    ABSlots& abSlots{session.abSlots};
    /** Whether the last browser of this processor showed the favourites; never saved. */
    bool browserShowsFavourites = false;

private:
    //==============================================================================
    HostGainReductionExtension grExtension;
    bool offlineLookaheadHost = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginProcessor)
};

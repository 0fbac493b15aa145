#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "dsp/ChannelRoleMap.h"
#include "dsp/Clipper.h"
#include "dsp/Crossfader.h"
#include "dsp/DelayLine.h"
#include "dsp/DriftGenerator.h"
#include "dsp/GainRamp.h"
#include "dsp/GroupLoudnessPool.h"
#include "dsp/InstanceLinkBus.h"
#include "dsp/LinkDelayRing.h"
#include "dsp/InputGainRamp.h"
#include "dsp/LoudnessFollower.h"
#include "dsp/LoudnessMeter.h"
#include "dsp/Oversampler.h"
#include "dsp/ParamSmootherBank.h"
#include "dsp/PeakDetector.h"
#include "dsp/ReadoutMeter.h"
#include "dsp/SlopeDetector.h"
#include "dsp/SoftKneeGainComputer.h"
#include "dsp/SustainFollower.h"
#include "dsp/SwitchRamp.h"
#include "processor/ABSlots.h"
#include "processor/GoBackPoint.h"
#include "processor/HostGainReductionExtension.h"
#include "processor/Identifiers.h"
#include "processor/LoadedPresetRef.h"
#include "processor/ValueText.h"
#include "store/ValueRecord.h"

#include <array>
#include <atomic>
#include <limits>
#include <map>
#include <memory>
#include <vector>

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

    //==============================================================================
    // Values the audio path publishes for the editor and the timer.
    float getGainReductionNow() const noexcept { return grNow.load (std::memory_order_relaxed); }
    float takeGainReductionPeak() noexcept { return grPeak.exchange (0.0f); }
    bool isLimiterActive() const noexcept { return limiterActive.load (std::memory_order_relaxed); }
    float getInputLevelLeft() const noexcept { return inputLevelLeft.load (std::memory_order_relaxed); }
    float getInputLevelRight() const noexcept { return inputLevelRight.load (std::memory_order_relaxed); }
    double getHostTempo() const noexcept { return hostTempo.load (std::memory_order_relaxed); }
    int getDspResetCount() const noexcept { return dspResetCount.load (std::memory_order_relaxed); }
    int getBlockCounter() const noexcept { return blockCounter.load (std::memory_order_relaxed); }
    int getTransportResetCount() const noexcept { return transportResetCount.load (std::memory_order_relaxed); }
    juce::int64 getLastResetPosition() const noexcept { return lastResetPosition.load (std::memory_order_relaxed); }
    bool hasLfeLayout() const noexcept { return layoutHasLfe.load (std::memory_order_relaxed); }
    bool isWideLayout() const noexcept { return layoutWide.load (std::memory_order_relaxed); }
    bool hasHeightLayout() const noexcept { return layoutHasHeight.load (std::memory_order_relaxed); }
    const ChannelRoleMap& getRoleMap() const noexcept { return roleMap; }

    LoudnessMeter& getMeterBank() noexcept { return meterBank; }
    ReadoutMeter& getReadoutMeter() noexcept { return readoutMeter; }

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

    /** Requests that the editor's meter reset reaches the audio thread at its next block. */
    void requestMeterReset() noexcept { meterResetRequested.store (true); }
    void requestMeterBankReset() noexcept { meterBankResetRequested.store (true); }
    void requestReadoutReset() noexcept { readoutResetRequested.store (true); }

    //==============================================================================
    // Host state (HostState.cpp). The state lock guards everything below.
    using ValueMap = std::map<juce::String, float>;

    /** Names the state lock for the browser, which takes it around its own reads. */
    juce::CriticalSection& presetStateLock { stateLock };

    /** Every parameter with an id, plain values, the ones presets leave out included. */
    ValueMap snapshotParameters() const;
    /** Sets both Match switches of a state tree to 0. */
    static void forceMatchOff (juce::ValueTree& tree);
    /** Neither opened, configured nor restored from a host state yet. */
    bool isFreshState();
    ValueMap getPresetBaseline();
    /** Takes the editor's baseline back unless another state arrived since loadCount. */
    void setPresetBaselineIfCurrent (const ValueMap& baseline, int loadCount);
    int getStateLoadCount() const noexcept { return stateLoadCount.load(); }
    int getStoredEditorWidth() const noexcept { return storedEditorWidth.load (std::memory_order_relaxed); }
    int getStateFormat();

    /** Re-seeds the compare slots after a restore. Message thread only. */
    void seedAbSlots (const juce::String& name, const ValueMap& baseline, const ValueMap& before);
    /** The live baseline becomes the current slot's, when it has one. */
    void syncBaselineFromSlot();
    bool isSlotSeedPending() const { return slotSeeder.isUpdatePending(); }
    /** Runs a seeding a restore on another thread left, now. Message thread only. */
    void flushPendingSlotSeed() { slotSeeder.handleUpdateNowIfNeeded(); }

    //==============================================================================
    // Presets, the go-back point and the current preset (PresetApplication.cpp, CurrentPreset.cpp).
    static bool isExcludedFromPresets (const juce::String& id);

    k4748p::ValueRecord capturePreset (const juce::String& name, const juce::String& note);
    /** What the compare slots keep: no Bypass, no extras. */
    k4748p::ValueRecord capturePresetForSaving();

    void applyPresetValues (const k4748p::ValueRecord& record);
    void applyPresetExtras (const k4748p::ValueRecord& record);
    /** A full load: missing parameters to their defaults, Bypass kept unless carried. */
    void applyPresetKeepingBypass (const k4748p::ValueRecord& record, const juce::String& name);
    /** Once per instance: the bank's Default, keeping Bypass. */
    void applyStartupDefault();
    bool isStartupDefaultApplied();
    juce::String takeStartupMessage();
    juce::String getStartupPresetName();

    void setGoBackPoint();
    /** False without a point; otherwise applies it once and makes it current. */
    bool restoreGoBackPoint();
    void clearGoBackPoint();
    bool hasGoBackPoint();
    GoBackPoint getGoBackPoint();
    void forgetDeletedPreset (const juce::File& fileOrFolder);
    void presetMoved (const juce::File& from, const juce::File& to);

    void setCurrentPreset (const juce::File& file, const juce::String& name);
    void setCurrentPresetWithTime (const juce::File& file, const juce::String& name, juce::int64 time);
    void clearCurrentPreset();
    void setFallbackPreset (const juce::File& file, const juce::String& name);
    /** The fallback path while the current name is still the one it was set with. */
    juce::String getFallbackPresetPath();
    juce::String getCurrentPresetPath();
    juce::String getCurrentPresetName();
    juce::int64 getCurrentPresetTime();
    LoadedPresetRef getCurrentPresetRef();
    /** The current path, name and time become the reference's; the fallback pair stays. */
    void restoreCurrentPresetRef (const LoadedPresetRef& preset);

    //==============================================================================
    // Key Link switch and lag as the host state keeps them (LinkStateAccess.cpp).
    bool getLinkState() const noexcept { return linkOn.load (std::memory_order_relaxed); }
    void storeLinkState (bool on) noexcept { linkOn.store (on, std::memory_order_relaxed); }
    void storeLookaheadRequirement (int blocks) noexcept { lookaheadRequirement.store (blocks, std::memory_order_relaxed); }
    bool isLatencyRefreshRequested() const noexcept { return latencyRefreshRequested.load (std::memory_order_relaxed); }

    /** The round trip of the oversampler, 3.335925 samples, rounded. */
    static constexpr int baseLatencySamples = 3;

    //==============================================================================
    // Key Link (processor/KeyLink*.cpp).

    /** What the link gives the chain for one chunk. */
    struct LinkChunkState
    {
        bool active = false;
        bool pooled = false;
        bool meterReset = false;    // published with the chunk's first block
        float groupStart = 0.0f;    // dB
        float groupEnd = 0.0f;      // dB
        int groupDelay = 0;         // samples
        bool positionRepeated = false;
        bool resetMeters = false;   // the group asks this instance's meter bank to reset now
    };

    /** What the meter bank hands the link per chunk: its finished 100 ms output blocks and
        the trimmed oversampled peak. Filled by the chain before engine K47 runs. */
    struct LinkMeterFeed
    {
        const std::int64_t* blockIndices = nullptr;
        const double* blockPowers = nullptr;
        int numBlocks = 0;
        int block100ms = 0;           // samples per 100 ms block, 0 without a meter bank
        float trimmedPeakDb = -140.0f;
    };

    /** The Key Link switch; any thread. Only the message thread reports the latency at once. */
    void setLinkState (bool on);
    bool isLinkOn() const noexcept { return linkOn.load (std::memory_order_relaxed); }
    int getLinkSlot() const noexcept { return linkSlot; }
    int getLinkedPartners() const noexcept { return linkedPartners.load (std::memory_order_relaxed); }
    bool isLinkShown() const noexcept { return linkShown.load (std::memory_order_relaxed); }
    bool isLinkPooled() const noexcept { return linkPooled.load (std::memory_order_relaxed); }
    bool isLinkIdleHeld() const noexcept { return linkIdleHeld.load (std::memory_order_relaxed); }
    bool hasSampleRateMismatch() const noexcept { return sampleRateMismatch.load (std::memory_order_relaxed); }
    float getGroupIntegrated() const noexcept { return groupIntegrated.load (std::memory_order_relaxed); }
    float getGroupRange() const noexcept { return groupRange.load (std::memory_order_relaxed); }
    float getGroupMaximum() const noexcept { return groupMaxShown.load (std::memory_order_relaxed); }
    int getAppliedLinkDelay() const noexcept { return appliedLinkDelayShown.load (std::memory_order_relaxed); }
    int getRequestedLinkDelay() const noexcept { return requestedLinkDelay.load (std::memory_order_relaxed); }
    /** Times the link asked this instance's meter bank to reset. */
    int getLinkMeterResetCount() const noexcept { return linkMeterResetCount.load (std::memory_order_relaxed); }
    /** The group follower's last output (dB) and the block it decided. */
    float getGroupGainReduction() const noexcept { return groupGrShown.load (std::memory_order_relaxed); }
    juce::int64 getLastGroupBlock() const noexcept { return lastGroupBlockShown.load (std::memory_order_relaxed); }
    /** The stabiliser's gain reduction (dB) applied last, own or pooled. */
    float getAppliedStabiliserGr() const noexcept { return stabiliserGrShown.load (std::memory_order_relaxed); }

    int getLookaheadRequirement() const noexcept { return lookaheadRequirement.load (std::memory_order_relaxed); }
    /** A restored requirement (blocks); the timer refreshes the latency next. */
    void setLookaheadRequirement (int blocks) noexcept;
    /** ceil (2 x block size / 512), clamped to 8..32. */
    int defaultLookaheadBlocks() const noexcept;
    /** The largest look-ahead among the linked others at this rate, at least minimum. */
    int computeGroupLookahead (int minimum) const noexcept;
    void updateLatency();
    void serviceStalledMeterReset();
    bool isOfflineLookaheadActive() const noexcept { return offlineLookahead.load (std::memory_order_relaxed); }

    /** The gain reduction the timer last gave the host (dB, 0 or more). */
    float getHostGainReduction() const noexcept { return hostGainReduction.load (std::memory_order_relaxed); }
    /** What the host's meter shows now: the engine's reduction, 0 when it is out, bypassed or idle. */
    float currentHostGainReduction() const noexcept;

    /** The "Gain Reduction" parameter's normalised value for a gain reduction in dB, as the AAX module sends it. */
    static float gainReductionParameterValue (float grDb) noexcept;

    /** The look-ahead never exceeds this many blocks: the rings and the delay cap stop here. */
    static constexpr int maxLookaheadBlocks = 32;
    static constexpr int minLookaheadBlocks = 8;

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

    //==============================================================================
    // The audio path: host blocks, chunks and pieces.
    template <typename SampleType>
    void processHostBlock (juce::AudioBuffer<SampleType>& buffer);
    template <typename SampleType>
    void processBypassedBlock (juce::AudioBuffer<SampleType>& buffer);
    void processSubBlocks (juce::AudioBuffer<double>& view, int offsetInHostBlock);
    void processChunk (juce::AudioBuffer<double>& view);
    void updateBlockClock (int numSamples) noexcept;
    void trackTransport (int numSamples);
    void resetDsp();
    void resetDspAndLink();
    void armOutputSettle (bool wholeOutput) noexcept;
    void publishGainReductionParameter (int numSamples);
    void collectReadouts (const juce::AudioBuffer<double>& chunk, int numSamples) noexcept;
    void measureInputLevels (const juce::AudioBuffer<double>& buffer, int numSamples, int channels) noexcept;
    void engageK47() noexcept;
    void engageK48() noexcept;
    float slotValue (int slot) const noexcept;
    void prepareDsp (double sampleRate, int maxBlock);

    // Chunk stages, in their order.
    void runK47 (juce::AudioBuffer<double>& chunk, int n, float m0, float m1, bool ramping, bool k47Off);
    void runK48AndOutput (juce::AudioBuffer<double>& chunk, int n, float m0, float m1, float bypassTarget, bool outputTransition, int hold);

    //==============================================================================
    // Audio-path bookkeeping.
    std::atomic<int> resetRequested { 0 };
    bool settleActive = false;
    bool settleWholeOutput = false;
    int settleElapsed = 0;
    int settleLatency = 0;
    int settleRamp = 1;
    int maxChunk = 1;
    int chunkOffset = 0;
    int hostBlockLength = 0;
    bool clockValid = false;
    double clockExpectedMs = 0.0;
    std::atomic<double> clockPublishedMs { -1.0e12 }; // no audio counts as running before the first block
    double currentSampleRate = 0.0;
    std::atomic<float> grParameterValue { -1.0f };
    juce::RangedAudioParameter* grParameter = nullptr;
    int grPublishCount = 0;
    int grPublishInterval = 2400;
    bool metersActive = false;
    std::atomic<double> hostTempo { 0.0 };
    juce::AudioBuffer<double> floatScratch;
    bool wasOffline = false, hadPosition = false, positionContinuous = false, wasPlaying = false;
    juce::int64 lastPosition = 0, expectedPosition = 0;
    std::atomic<int> transportResetCount { 0 };
    std::atomic<int> dspResetCount { 0 }; // full resets, for diagnostics
    bool offlineMirror = false;
    std::atomic<juce::int64> lastResetPosition { -2 };
    std::atomic<bool> relinkRequested { false };
    std::atomic<int> blockCounter { 0 };
    std::atomic<bool> meterBankResetRequested { false };
    std::atomic<bool> meterResetRequested { false };
    std::atomic<bool> readoutResetRequested { false };
    bool readoutsWereActive = false;
    bool readoutsActiveBefore = false; // readoutsWereActive as the current chunk found it
    bool snapshotPending = true;
    bool dspResetRaised = false; // taken by processSubBlocks after a full reset
    bool dspPrepared = false;

    juce::CriticalSection stateLock;

    // Current-preset bookkeeping and the host state's fields, guarded by stateLock.
    juce::String currentPresetPath;
    juce::int64 currentPresetTime = 0;
    juce::String currentPresetName;
    juce::String fallbackPresetPath, fallbackPresetName;
    int stateFormat = 1;
    std::atomic<int> stateLoadCount { 0 };
    std::atomic<int> storedEditorWidth { 0 };
    ValueMap presetBaseline;
    juce::String pendingSeedName;
    ValueMap pendingSeedBaseline, pendingSeedBefore;
    bool pendingBeforeTaken = false;

    juce::String startupMessage, startupPresetName;
    juce::String wrapperName, osName, versionText;

    Mirrors mirrors;

    juce::StringArray parameterIds;
    juce::AudioProcessorValueTreeState parameters;
    juce::AudioProcessorParameter* bypassParameter = nullptr;

    GoBackPoint goBackPoint;
    bool startupDefaultApplied = false;

public:
    ABSlots abSlots { *this };
    /** Whether the last browser of this processor showed the favourites; never saved. */
    bool browserShowsFavourites = false;

private:
    class SlotSeeder : public juce::AsyncUpdater
    {
    public:
        explicit SlotSeeder (PluginProcessor& owner) : processor (owner) {}
        ~SlotSeeder() override { cancelPendingUpdate(); }
        void handleAsyncUpdate() override;

    private:
        PluginProcessor& processor;
    };

    SlotSeeder slotSeeder { *this };

    void bootstrapDefaultPreset();
    /** A preset load while a Match is on: the measured difference no longer applies. */
    void raiseMatchUnavailable (bool borea, bool quor) noexcept;

    //==============================================================================
    // DSP members.
    Oversampler oversampler;
    PeakDetector peakDetector;
    SustainFollower sustainFollower;
    SoftKneeGainComputer ceilingLimiter;
    SlopeDetector slopeDetector;
    LoudnessFollower loudnessFollower;
    DriftGenerator driftGenerator;
    Clipper clipper;
    DelayLine wetDelay;
    InputGainRamp gainRamp;
    GainRamp k47TrimRamp8x, k47MatchRamp8x, k48TrimRamp, k48MatchRamp, driveRamp;
    ParamSmootherBank smootherBank;
    LoudnessMeter meterBank;
    ReadoutMeter readoutMeter;
    SwitchRamp k47Switch, k48Switch;
    Crossfader k47Crossfade, k48Crossfade8x, k48CrossfadeBase;
    DelayLine dryDelay;
    Oversampler meteringStream;

    ChannelRoleMap roleMap;
    SpeakerRoles speakerRoles;
    std::vector<int> channelIndexList;
    int lfeChannel = -1;
    std::atomic<bool> layoutHasLfe { false }, layoutWide { false }, layoutHasHeight { false };
    MeterChannels meterChannels;

    juce::AudioBuffer<double> delayedDry, meterFold, meteringOutput, meterFoldOut, lfeCopy;
    std::vector<double> detectorPeakBuffer;
    std::vector<float> grOutBuffer;
    std::vector<double> stabiliserDb, stabiliserGain; // per 8x sample: the stabiliser's reduction and its gain
    std::vector<double> slopeWeighted, slopeLong;     // per 8x sample: the slope detector's outputs
    std::array<double, 256> trimScratch8x {}, driveScratch8x {};
    std::vector<double> inputLevelEnvelopes;
    double inputLevelCoefficient = 0.0;

    double bypassWet = 1.0;
    double bypassStep = 1.0;
    int currentFlavor = 1;
    bool limiterActiveFlag = false;
    int limiterHoldLength = 1;
    int limiterHoldCount = 0;
    int stepCounter = 0;
    int stepLength8x = 8;
    float stabiliserGr = 0.0f, previousStepGr = 0.0f, stepGr = 0.0f, stepDetectorMax = 0.0f;
    float grFadeFrom = 0.0f, grFadeProgress = 1.0f, lastAppliedGr = 0.0f;
    std::array<float, 256> foresightRing {};
    juce::int64 blockAccumulatorExpected = std::numeric_limits<juce::int64>::min();
    bool timelineValid = false;
    juce::int64 timelinePosition = 0;
    int engageHold = 0;
    float heldLimiterGr = 0.0f; // dB, the limiter's reduction the host meters see
    int followerProcessedUpTo = 0;

    // Published for the editor and the timer.
    std::atomic<float> grNow { 0.0f };
    std::atomic<float> grPeak { 0.0f };
    std::atomic<bool> limiterActive { false };
    std::atomic<float> inputLevelLeft { -140.0f }, inputLevelRight { -140.0f };
    struct PublishedReadouts
    {
        std::atomic<float> inputPeak { -140.0f }, clipDepth { 0.0f }, dialPeak { -140.0f }, dialClipDepth { 0.0f }, clipPercent { 0.0f };
        std::atomic<float> truePeak { -140.0f }, truePeakMax { -140.0f }, integrated { -100.0f }, range { 0.0f }, lfePeak { -140.0f };
        std::atomic<float> clipBalanceFront { 0.0f }, clipBalanceSurround { 0.0f }, clipBalanceHeight { 0.0f };
        std::atomic<bool> valid { false };
    } published;

    HostGainReductionExtension grExtension;

    //==============================================================================
    // Key Link: slot, pooling, delay, latency and group loudness.
    static constexpr juce::int64 noPosition = std::numeric_limits<juce::int64>::min();

    struct PeerState
    {
        juce::int64 lastTimeline = noPosition;
        juce::int64 advancedAt = noPosition;
        juce::int64 pendingBlock = noPosition;
        int pendingLag = 0;
        int pendingDiscontinuities = 0;
    };

    void prepareKeyLink (double fs, int maxBlock);
    void resetKeyLink() noexcept;
    void releaseKeyLinkState() noexcept;
    int updateLinkDelay() noexcept;
    LinkChunkState poolKeyLink (int n) noexcept;
    int negotiateLookahead (juce::int64 p, int n, double fs) noexcept;
    void detectJoiners (const LinkGroupSummary& summary, juce::int64 decided, juce::int64 current, int h, double fs) noexcept;
    void computeGroupBlock (const LinkGroupSummary& summary, juce::int64 a, double fs) noexcept;
    void holdGroupBlock (juce::int64 a) noexcept;
    void storeGroupStep (juce::int64 step) noexcept; // the group gain of one follower step into its ring
    float groupGainAt (juce::int64 step) const noexcept;
    void poolGroupLoudness (const LinkGroupSummary& summary, juce::int64 a, LinkChunkState& state) noexcept;
    void resetGroupLoudness() noexcept;
    void publishLinkBlocks (int n, float loudness, float limiterPeak, float composure, float ceiling, bool gateOpen, const LinkChunkState& state) noexcept;
    void refreshLinkSlotState() noexcept;
    void withdrawLinkTimeline() noexcept;
    void localMeterReset (LinkChunkState& state, juce::int64 p, int n) noexcept;
    void restartLinkDelay() noexcept;
    float delayOwnGainReduction (float own, int j) noexcept;
    float delayDetectorPeaks (const float* grOut, float limiterPeak, int n) noexcept;
    void advanceLinkRings (int N) noexcept;
    void timerGainReduction();
    void stopProcessorTimer() noexcept;

    std::shared_ptr<InstanceLinkBus> linkBus;
    int linkSlot = -1;
    std::atomic<bool> linkOn { false };
    std::atomic<int> linkedPartners { 0 };
    SustainFollower groupFollower;
    bool groupSynced = false;
    juce::int64 lastGroupBlock = noPosition;
    float groupGr = 0.0f;
    bool wasPooled = false;
    int lastMemberCount = 0;
    juce::int64 previousChunkStart = noPosition, previousChunkEnd = noPosition;
    std::atomic<int> lookaheadRequirement { minLookaheadBlocks };
    std::atomic<int> blockSizeShared { 0 }; // the prepared block size, 0 until prepared
    std::atomic<double> sampleRateShared { 0.0 }; // currentSampleRate, for threads other than the audio one
    juce::int64 lookaheadHoldUntil = noPosition;
    juce::int64 waitUntil = noPosition;
    bool joinState = false, resyncRequested = false;
    int pendingJoinLag = 0;
    std::array<PeerState, InstanceLinkBus::numSlots> peers {};
    std::atomic<bool> offlineLookahead { false };
    bool offlineLookaheadBefore = false;
    int forcedLookahead = maxLookaheadBlocks;
    int previousGroupDelay = 0;
    int joinSettle = 0;
    juce::int64 groupReadPos = noPosition;
    std::vector<float> groupGainRing;
    juce::int64 groupRingFirst = noPosition, groupRingLast = noPosition;
    std::atomic<bool> linkShown { false }, sampleRateMismatch { false }, linkIdleHeld { false }, linkPooled { false };
    bool pooledWhenActive = false;
    std::atomic<int> seenGeneration { 0 };
    std::atomic<bool> generationSeen { false };
    juce::int64 lastMeterResetPosition = noPosition;
    bool lastMeterResetTimelineValid = false;
    int stallTicks = 0;
    int stallBlockCounter = 0;
    LinkChunkState linkState;
    LinkMeterFeed linkMeterFeed;
    std::vector<std::int64_t> linkBlockIndices;
    std::vector<double> linkBlockPowers;
    std::atomic<int> linkMeterResetCount { 0 };
    std::atomic<float> stabiliserGrShown { 0.0f };
    std::atomic<bool> metersRunningShown { false }; // metersActive, for the timer
    std::atomic<float> groupGrShown { 0.0f };
    std::atomic<juce::int64> lastGroupBlockShown { noPosition };

    std::atomic<int> requestedLinkDelay { 0 };
    std::atomic<int> linkDelayCap { 0 }; // set by prepareToPlay, read by the timer
    std::atomic<int> reportedLatency { baseLatencySamples }; // the figure last given to setLatencySamples
    std::atomic<bool> latencyRefreshRequested { false };
    juce::CriticalSection latencyLock;
    int appliedLinkDelay = 0;
    std::atomic<int> appliedLinkDelayShown { 0 };
    LinkDelayRing lookAheadRing, engineInDryRing;
    LinkDelayRing::Clock linkClock; // write position, restart count and fade of every link ring
    std::vector<float> grDelayRing, detectorPeakRing;
    int peakRingPos = 0;
    bool relinkMarker = false;
    int relinkHold = 0;
    GroupLoudnessPool groupLoudness;
    std::atomic<float> groupIntegrated { -140.0f }, groupRange { 0.0f }, groupMaxShown { -140.0f };
    std::atomic<float> hostGainReduction { 0.0f };

    std::atomic<bool> meterRef51 { false };        // requested by the editor
    std::atomic<bool> meterRef51Allowed { false }; // the layout exceeds 5.1
    bool offlineLookaheadHost = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginProcessor)
};

#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "processor/session/ABSlots.h"
#include "processor/session/GoBackPoint.h"
#include "processor/session/LoadedPresetRef.h"
#include "store/ValueRecord.h"

#include <atomic>
#include <functional>
#include <map>

/** Host state, presets, the compare slots, the go-back point and the current preset of one
    instance, all under the one state lock. The processor owns it and forwards to it. */
class SessionState
{
public:
    using ValueMap = std::map<juce::String, float>;

    /** What the session asks of the audio path and Key Link. Set once by the owner. */
    struct AudioHooks
    {
        std::function<void()> jumpSmoothers;       // the smoothed parameters take new values at once
        std::function<void()> resendGainReduction; // the host gets the reduction again next tick
        std::function<void (bool borea, bool quor)> raiseMatchUnavailable;
        std::function<bool()> isLinkOn;
        std::function<void (bool on)> storeLinkState;
        std::function<int()> linkLag;                    // blocks
        std::function<int()> defaultLinkLag;             // the smallest lag at the prepared block size
        std::function<int (int minimum)> groupLinkLag;   // the largest among the linked others, at least minimum
        std::function<void (int blocks)> restoreLinkLag; // stored as it is; the latency is refreshed next
    };

    SessionState (juce::AudioProcessorValueTreeState& parameterState, AudioHooks audioHooks);

    /** Guards everything here; re-entrant. */
    juce::CriticalSection& getLock() noexcept { return stateLock; }

    //==============================================================================
    // Host state (HostState.cpp).
    void getStateInformation (juce::MemoryBlock& destData);
    void setStateInformation (const void* data, int sizeInBytes);

    ValueMap snapshotParameters() const;
    static void forceMatchOff (juce::ValueTree& tree);
    bool isFreshState();
    ValueMap getPresetBaseline();
    void setPresetBaselineIfCurrent (const ValueMap& baseline, int loadCount);
    int getStateLoadCount() const noexcept { return stateLoadCount.load(); }
    int getStoredEditorWidth() const noexcept { return storedEditorWidth.load (std::memory_order_relaxed); }
    int getStateFormat();

    // Extra state: "EXTRA" children of the parameter state, ids compared ignoring case.
    juce::String getExtraValue (const juce::String& id);
    void setExtraValue (const juce::var& value, const juce::String& id, const juce::String& type);
    juce::var readExtra (const juce::String& type, const juce::String& id);

    //==============================================================================
    // Compare slots.
    void seedAbSlots (const juce::String& name, const ValueMap& baseline, const ValueMap& before);
    void syncBaselineFromSlot();
    bool isSlotSeedPending() const { return slotSeeder.isUpdatePending(); }
    void flushPendingSlotSeed() { slotSeeder.handleUpdateNowIfNeeded(); }

    //==============================================================================
    // Presets and the start-up Default (PresetApplication.cpp).
    static bool isExcludedFromPresets (const juce::String& id);
    k4748p::ValueRecord capturePreset (const juce::String& name, const juce::String& note);
    k4748p::ValueRecord capturePresetForSaving();
    void applyPresetValues (const k4748p::ValueRecord& record);
    void applyPresetExtras (const k4748p::ValueRecord& record);
    void applyPresetKeepingBypass (const k4748p::ValueRecord& record, const juce::String& name);
    void bootstrapDefaultPreset();
    void applyStartupDefault();
    bool isStartupDefaultApplied();
    juce::String takeStartupMessage();
    juce::String getStartupPresetName();

    //==============================================================================
    // The go-back point and the current preset (CurrentPreset.cpp).
    void setGoBackPoint();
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
    juce::String getFallbackPresetPath();
    juce::String getCurrentPresetPath();
    juce::String getCurrentPresetName();
    juce::int64 getCurrentPresetTime();
    LoadedPresetRef getCurrentPresetRef();
    void restoreCurrentPresetRef (const LoadedPresetRef& preset);

private:
    struct RestoredBaseline
    {
        bool present = false;
        ValueMap values;
    };

    // Restore steps, in their order.
    static void mapRestoredParameters (juce::XmlElement& xml);
    RestoredBaseline takeRestoredBaseline (juce::XmlElement& xml) const;
    void replaceParameterState (juce::XmlElement& xml);
    void restoreLinkState();
    void restoreLoadedPreset();
    void restorePresetBaseline (const ValueMap& restored);
    void seedSlotsAfterRestore (const RestoredBaseline& restored, const ValueMap& before);

    void appendBaselineElement (juce::XmlElement& xml) const;

    class SlotSeeder : public juce::AsyncUpdater
    {
    public:
        explicit SlotSeeder (SessionState& owner) : session (owner) {}
        ~SlotSeeder() override { cancelPendingUpdate(); }
        void handleAsyncUpdate() override;

    private:
        SessionState& session;
    };

    juce::AudioProcessorValueTreeState& parameters;
    juce::AudioProcessor& processor;
    const AudioHooks hooks;

    juce::CriticalSection stateLock;

    // The current preset and the host state's fields.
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

    GoBackPoint goBackPoint;
    bool startupDefaultApplied = false;

public:
    ABSlots abSlots { *this };

private:
    SlotSeeder slotSeeder { *this };

    JUCE_DECLARE_NON_COPYABLE (SessionState)
};

#pragma once

#include "processor/Identifiers.h"
#include "processor/session/LoadedPresetRef.h"
#include "store/ValueRecord.h"

#include <array>
#include <map>

class SessionState;

/** The two compare slots, A (0) and B (1). Message thread only; the fields that
    other threads see are written under the session's state lock. */
class ABSlots
{
public:
    using ValueMap = std::map<juce::String, float>;

    explicit ABSlots (SessionState& owner) : session (owner) {}

    /** Every parameter with an id, the ones presets leave out included. */
    ValueMap captureParameters() const;

    /** The current slot takes the live settings under the name. */
    void storeCurrent (const juce::String& name);

    /** Both slots take the live settings, the name and the current preset. */
    void seedBoth (const juce::String& name);

    /** The other slot takes the live settings and the current slot's name, baseline and preset. */
    void copyCurrentToOther();

    /** 0: nothing changed (same or invalid target); 1: the empty target became a
        copy of the slot left; 2: the target's settings were applied. */
    int switchTo (int target);

    /** After the browser saved, renamed or moved a preset or folder. The caller holds the state lock. */
    void updatePresetRef (const juce::String& oldPath,
                          const juce::String& newPath,
                          const juce::String& newName,
                          juce::int64 oldTime,
                          juce::int64 newTime);
    void movePresetPaths (const juce::String& oldPath, const juce::String& newPath);

    /** Whether the other slot holds a value that differs from these beyond a relative 1e-5. */
    bool differsFromCurrent (const ValueMap& values) const;

    /** Both slots filled and their values not all equal. */
    bool slotsDiffer() const;
    /** Both slots filled and their values equal. */
    bool slotsMatch() const;

    /** The baseline of a slot; below 0 reads A, above 1 reads B. */
    const ValueMap& valuesOf (int slot) const noexcept { return baselines[(size_t) clampSlot (slot)]; }

    int getCurrent() const noexcept { return clampSlot (current); }
    bool isFilled (int slot) const noexcept { return filled[(size_t) clampSlot (slot)]; }
    const k4748p::ValueRecord& getSlot (int slot) const noexcept { return slots[(size_t) clampSlot (slot)]; }
    const juce::String& getName (int slot) const noexcept { return names[(size_t) clampSlot (slot)]; }
    const LoadedPresetRef& getPresetRef (int slot) const noexcept { return presets[(size_t) clampSlot (slot)]; }

    /** The current slot's shown name and baseline, as the editor leaves it. */
    void rememberCurrent (const juce::String& name, const ValueMap& baseline);

    /** The current slot's baseline, as a restore gives it. */
    void setCurrentBaseline (const ValueMap& baseline);
    void setBothBaselines (const ValueMap& baseline);

    static int clampSlot (int slot) noexcept { return slot < 0 ? 0 : (slot > 1 ? 1 : slot); }

private:
    SessionState& session;
    std::array<k4748p::ValueRecord, 2> slots;
    std::array<bool, 2> filled { false, false };
    int current = 0;
    std::array<juce::String, 2> names { ids::initName, ids::initName };
    std::array<ValueMap, 2> baselines;
    std::array<LoadedPresetRef, 2> presets;

    JUCE_DECLARE_NON_COPYABLE (ABSlots)
};

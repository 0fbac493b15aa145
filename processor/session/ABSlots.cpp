#include "processor/session/ABSlots.h"

#include "processor/session/PresetPaths.h"
#include "processor/session/SessionState.h"

#include <cmath>

namespace
{
// Slot values closer than this share of their size (or of 1) count as equal.
constexpr double relativeTolerance = 1.0e-5;
} // namespace

ABSlots::ValueMap ABSlots::captureParameters() const
{
    return session.snapshotParameters();
}

void ABSlots::storeCurrent (const juce::String& name)
{
    auto record = session.capturePresetForSaving();
    auto values = captureParameters();

    const juce::ScopedLock sl (session.getLock());
    const auto i = (size_t) getCurrent();
    slots[i] = std::move (record);
    filled[i] = true;
    names[i] = name;
    baselines[i] = std::move (values);
}

void ABSlots::seedBoth (const juce::String& name)
{
    const auto record = session.capturePresetForSaving();
    const auto values = captureParameters();
    const auto preset = session.getCurrentPresetRef();

    const juce::ScopedLock sl (session.getLock());
    for (size_t i = 0; i < 2; ++i)
    {
        slots[i] = record;
        filled[i] = true;
        names[i] = name;
        baselines[i] = values;
        presets[i] = preset;
    }
}

void ABSlots::copyCurrentToOther()
{
    auto record = session.capturePresetForSaving();
    const auto preset = session.getCurrentPresetRef();

    const juce::ScopedLock sl (session.getLock());
    const auto c = (size_t) getCurrent();
    const auto o = 1 - c;
    slots[o] = std::move (record);
    filled[o] = true;
    names[o] = names[c];
    baselines[o] = baselines[c];
    presets[o] = preset;
}

int ABSlots::switchTo (int target)
{
    if ((target != 0 && target != 1) || target == getCurrent())
        return 0;

    const auto left = (size_t) getCurrent();
    const auto t = (size_t) target;

    {
        auto record = session.capturePresetForSaving();
        const auto preset = session.getCurrentPresetRef();
        const juce::ScopedLock sl (session.getLock());
        slots[left] = std::move (record);
        filled[left] = true;
        presets[left] = preset;
    }

    if (filled[t])
    {
        // Parameter changes run outside the lock; the record carries neither Bypass nor extras.
        session.applyPresetValues (slots[t]);

        session.restoreCurrentPresetRef (presets[t]);

        const juce::ScopedLock sl (session.getLock());
        current = target;
        return 2;
    }

    const juce::ScopedLock sl (session.getLock());
    slots[t] = slots[left];
    filled[t] = true;
    names[t] = names[left];
    baselines[t] = baselines[left];
    presets[t] = presets[left];
    current = target;
    return 1;
}

void ABSlots::updatePresetRef (const juce::String& oldPath,
                               const juce::String& newPath,
                               const juce::String& newName,
                               juce::int64 oldTime,
                               juce::int64 newTime)
{
    const juce::ScopedLock sl (session.getLock());
    for (size_t i = 0; i < 2; ++i)
    {
        auto& preset = presets[i];
        if (preset.path.isEmpty())
            continue;

        const bool equal = presetpaths::samePath (preset.path, oldPath);
        if (! equal && presetpaths::relativeInside (preset.path, oldPath).isEmpty())
            continue;

        preset.path = presetpaths::repoint (preset.path, oldPath, newPath);

        if (equal && newName.isNotEmpty())
        {
            // A slot the user renamed keeps its own name.
            if (names[i] == preset.name)
                names[i] = newName;
            preset.name = newName;
        }

        if (oldTime != 0 && preset.time == oldTime)
            preset.time = newTime;
    }
}

void ABSlots::movePresetPaths (const juce::String& oldPath, const juce::String& newPath)
{
    const juce::ScopedLock sl (session.getLock());
    for (auto& preset : presets)
        preset.path = presetpaths::repoint (preset.path, oldPath, newPath);
}

bool ABSlots::differsFromCurrent (const ValueMap& values) const
{
    const auto o = (size_t) (1 - getCurrent());
    if (! filled[o])
        return false;

    for (const auto& [id, x] : slots[o].values)
    {
        const auto it = values.find (id);
        if (it == values.end())
            continue;

        const auto slotValue = (double) x;
        if (std::abs (slotValue - (double) it->second) > std::max (std::abs (slotValue), 1.0) * relativeTolerance)
            return true;
    }
    return false;
}

bool ABSlots::slotsDiffer() const
{
    return filled[0] && filled[1] && slots[0].values != slots[1].values;
}

bool ABSlots::slotsMatch() const
{
    return filled[0] && filled[1] && slots[0].values == slots[1].values;
}

void ABSlots::rememberCurrent (const juce::String& name, const ValueMap& baseline)
{
    const juce::ScopedLock sl (session.getLock());
    names[(size_t) getCurrent()] = name;
    baselines[(size_t) getCurrent()] = baseline;
}

void ABSlots::setCurrentBaseline (const ValueMap& baseline)
{
    const juce::ScopedLock sl (session.getLock());
    baselines[(size_t) getCurrent()] = baseline;
}

void ABSlots::setBothBaselines (const ValueMap& baseline)
{
    const juce::ScopedLock sl (session.getLock());
    baselines[0] = baselines[1] = baseline;
}

/*
 * Turns the live parameters into a preset record and puts a record back on them, working in plain
 * values instead of the host's 0 to 1. A full load through applyPresetKeepingBypass goes in a
 * fixed order: missing values get defaults, parameters and extras are set, then the current slot
 * is stored and the baseline read from it. The start-up Default takes the same path, at most once
 * per instance, with its flag, names and message guarded by the state lock.
 */
#include "processor/session/SessionState.h"

#include "dsp/util/IntegerMath.h"
#include "platform/Platform.h"
#include "processor/Identifiers.h"
#include "store/BankRoot.h"
#include "store/PresetFile.h"
#include "store/PresetTextRules.h"
#include "store/ValueFormat.h"

#include <cmath>

namespace
{
// The strip's range when a preset carries none, or none that is usable.
constexpr int defaultStripRange = -4;

template <typename Fn>
void forEachRangedParameter (juce::AudioProcessor& processor, Fn&& fn)
{
    // A parameter without a range has no plain value to convert to, and an empty ID could not
    // serve as a key.
    for (auto* p : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            if (ranged->paramID.isNotEmpty())
                fn (*ranged);
}

/** The plain value, clamped and snapped as the range allows it. */
float plainValueOf (const juce::RangedAudioParameter& p)
{
    return p.convertFrom0to1 (p.getValue());
}

float plainDefaultOf (const juce::RangedAudioParameter& p)
{
    return p.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, p.getDefaultValue()));
}
} // namespace

//==============================================================================
bool SessionState::isExcludedFromPresets (const juce::String& id)
{
    return id == ids::match || id == ids::quorMatch || id == ids::gainReduction || id == ids::infoDump;
}

k4748p::ValueRecord SessionState::capturePreset (const juce::String& name, const juce::String& note)
{
    k4748p::ValueRecord record;
    record.name = k4748p::normaliseModeSuffix (name, false, 0);
    record.note = k4748p::normaliseModeLine (note, false, 0);

    forEachRangedParameter (processor,
                            [&record] (juce::RangedAudioParameter& p)
                            {
                                if (! isExcludedFromPresets (p.paramID))
                                    record.values[p.paramID] = plainValueOf (p);
                            });

    for (const auto& entry : k4748p::presetExtraKeys())
        if (const auto value = getExtraValue (entry.key); value.isNotEmpty())
            record.extras[entry.key] = value;

    return record;
}

k4748p::ValueRecord SessionState::capturePresetForSaving()
{
    // The full capture is cut down afterwards. Loaded as returned through
    // applyPresetKeepingBypass, such a record leaves bypass alone and puts the strip range back to
    // its default.
    auto record = capturePreset ({}, {});
    record.values.erase (ids::bypass);
    record.extras.clear();
    return record;
}

//==============================================================================
void SessionState::applyPresetValues (const k4748p::ValueRecord& record)
{
    // Read before the loop below changes anything. An ID with no parameter counts as off.
    const auto isOn = [this] (const juce::String& id)
    {
        const auto* p = parameters.getParameter (id);
        return p != nullptr && p->getValue() > 0.5f;
    };
    // A Match measured against the old settings means nothing after the load.
    hooks.raiseMatchUnavailable (isOn (ids::match), isOn (ids::quorMatch));

    hooks.jumpSmoothers();

    for (const auto& [id, value] : record.values)
    {
        // NaN equals nothing, so without this test it would pass the comparison below and reach
        // the host.
        if (isExcludedFromPresets (id) || ! std::isfinite (value))
            continue;

        // Equal values raise no gesture. With whole steps, a stored 3.2 over a live 3 counts as
        // different and is written, snapped to 3 again.
        auto* p = parameters.getParameter (id);
        if (p == nullptr || plainValueOf (*p) == value)
            continue;

        // One gesture per parameter, so the host records each change on its own.
        p->beginChangeGesture();
        p->setValueNotifyingHost (p->convertTo0to1 (p->getNormalisableRange().snapToLegalValue (value)));
        p->endChangeGesture();
    }

    hooks.jumpSmoothers();
}

void SessionState::applyPresetExtras (const k4748p::ValueRecord& record)
{
    // Each load starts from the default, so a record without a usable range does not keep the
    // previous preset's.
    int range = defaultStripRange;

    if (const auto it = record.extras.find (ids::grStripRangeKey); it != record.extras.end() && it->second.trim().isNotEmpty())
    {
        // Tested after rounding: -0.4 rounds to 0, which is no range and so the reset value.
        double stored = 0.0;
        // A stored -6.2 gives -6, 3 leaves -4, and -1e12 stops at the lowest int, since casting a
        // double outside int's range is undefined.
        if (k4748p::parseValueText (it->second, stored) && std::isfinite (stored))
            if (const double rounded = k4748dsp::roundHalfToEven (stored); rounded < 0.0)
                range = (int) juce::jmax (rounded, (double) std::numeric_limits<int>::min());
    }

    setExtraValue (range, ids::grStripRangeKey, ids::extraElement);
}

void SessionState::applyPresetKeepingBypass (const k4748p::ValueRecord& record, const juce::String& name)
{
    auto filledIn = record;
    forEachRangedParameter (processor,
                            [&filledIn] (juce::RangedAudioParameter& p)
                            {
                                // Bypass gets no default here, so a record without it leaves the
                                // live state alone; one that carries it still sets it.
                                if (isExcludedFromPresets (p.paramID) || p.paramID == ids::bypass)
                                    return;
                                if (filledIn.values.count (p.paramID) == 0)
                                    filledIn.values[p.paramID] = plainDefaultOf (p);
                            });

    applyPresetValues (filledIn);
    applyPresetExtras (record);
    // Stored only after the parameters have changed. The sync reads the current slot, so it has to
    // come last.
    abSlots.storeCurrent (name);
    syncBaselineFromSlot();
}

void SessionState::applyStartupDefault()
{
    {
        // Test and set share one lock, so two callers cannot both load. It is released before the
        // file is read and the host is notified.
        const juce::ScopedLock sl (stateLock);
        if (startupDefaultApplied)
            return;
        startupDefaultApplied = true; // also when the load below fails
    }

    k4748p::ValueRecord record;
    // An empty record must stop here: the load would otherwise fill every gap and reset the
    // parameters to their defaults.
    if (! k4748p::readPresetFile (k4748p::getDefaultPresetFile(), record) || record.values.empty())
        return;

    // The live bypass replaces the file's, so applyPresetValues finds it equal and skips it.
    if (auto* bypass = parameters.getParameter (ids::bypass))
        record.values[ids::bypass] = plainValueOf (*bypass);
    else
        record.values.erase (ids::bypass);

    applyPresetKeepingBypass (record, ids::defaultPresetName);

    {
        const juce::ScopedLock sl (stateLock);
        startupPresetName = ids::defaultPresetName;
        currentPresetName = ids::defaultPresetName;
    }

    abSlots.seedBoth (ids::defaultPresetName);
    syncBaselineFromSlot();
}

bool SessionState::isStartupDefaultApplied()
{
    const juce::ScopedLock sl (stateLock);
    return startupDefaultApplied;
}

juce::String SessionState::takeStartupMessage()
{
    const juce::ScopedLock sl (stateLock);
    auto message = startupMessage;
    startupMessage = {};
    return message;
}

juce::String SessionState::getStartupPresetName()
{
    const juce::ScopedLock sl (stateLock);
    return startupPresetName;
}

//==============================================================================
void SessionState::bootstrapDefaultPreset()
{
    const auto file = k4748p::getDefaultPresetFile();

    // capturePreset already gives each parameter's value clamped, converted and snapped.
    const auto record = capturePreset (ids::defaultPresetName, ids::defaultPresetNote);

    // An existing Default, even a locked one, is the user's and stays as it is.
    if (file != juce::File() && platform::getFileAttributes (file).isRegularFile)
        return;

    const auto ranges = k4748p::ParameterRanges::fromParameters (processor.getParameters());
    // No path and a failed write both fall through to the message, which waits until
    // takeStartupMessage hands it out and clears it.
    if (file != juce::File() && k4748p::writePresetFile (file, record, &ranges, false))
        return;

    const juce::ScopedLock sl (stateLock);
    startupMessage = k4748p::describeDefaultWriteError (file);
}

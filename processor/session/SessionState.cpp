/*
 * Keeps the extra values as children of the parameter tree, and fills the compare slots and the
 * preset baseline. Extras are found by ID, ignoring case, with the state lock held for the whole
 * search. The deferred seeding takes its pending data under that lock and then hands it to
 * seedAbSlots.
 */
#include "processor/session/SessionState.h"

#include "processor/Identifiers.h"

SessionState::SessionState (juce::AudioProcessorValueTreeState& parameterState, AudioHooks audioHooks)
    : parameters (parameterState), processor (parameterState.processor), hooks (std::move (audioHooks))
{
}

//==============================================================================
juce::String SessionState::getExtraValue (const juce::String& id)
{
    const juce::ScopedLock sl (stateLock);
    for (const auto& child : parameters.state)
        if (child.hasType (ids::extraElement) && child.getProperty ("id").toString().equalsIgnoreCase (id))
            return child.getProperty ("value").toString();
    return {};
}

void SessionState::setExtraValue (const juce::var& value, const juce::String& id, const juce::String& type)
{
    const juce::ScopedLock sl (stateLock);
    bool found = false;
    for (auto child : parameters.state)
    {
        // The loop goes on after a match, so duplicates all get the value and the readers, which
        // stop at the first, cannot see an old one. The child is a handle on the shared node, so
        // this changes the tree itself.
        if (child.getType().toString() == type && child.getProperty ("id").toString().equalsIgnoreCase (id))
        {
            child.setProperty ("value", value, nullptr);
            found = true;
        }
    }

    if (! found)
    {
        juce::ValueTree entry (type);
        entry.setProperty ("id", id, nullptr);
        entry.setProperty ("value", value, nullptr);
        parameters.state.appendChild (entry, nullptr);
    }
}

juce::var SessionState::readExtra (const juce::String& type, const juce::String& id)
{
    const juce::ScopedLock sl (stateLock);
    for (const auto& child : parameters.state)
        if (child.getType().toString() == type && child.getProperty ("id").toString().equalsIgnoreCase (id))
            return child.getProperty ("value");
    // A missing entry gives the text "-1" here, where getExtraValue gives an empty string.
    return juce::var ("-1");
}

//==============================================================================
void SessionState::seedAbSlots (const juce::String& name, const ValueMap& baseline, const ValueMap& before)
{
    // The slots are numbered 0 and 1, so this is the one not in use.
    const int other = 1 - abSlots.getCurrent();
    if (abSlots.isFilled (other) && abSlots.differsFromCurrent (before))
    {
        // The other slot holds a comparison of the user's: keep it.
        abSlots.storeCurrent (name);
        if (! baseline.empty())
            abSlots.setCurrentBaseline (baseline);
        return;
    }

    abSlots.seedBoth (name);
    if (! baseline.empty())
        abSlots.setBothBaselines (baseline);
}

void SessionState::syncBaselineFromSlot()
{
    const juce::ScopedLock sl (stateLock);
    // A slot without values leaves the earlier baseline in place.
    if (const auto& slotBaseline = abSlots.valuesOf (abSlots.getCurrent()); ! slotBaseline.empty())
        presetBaseline = slotBaseline;
}

void SessionState::SlotSeeder::handleAsyncUpdate()
{
    juce::String name;
    ValueMap baseline, before;
    {
        const juce::ScopedLock sl (session.stateLock);
        name = session.pendingSeedName;
        baseline = session.pendingSeedBaseline;
        // A moved-from map has no specified content, so it is cleared explicitly before the next
        // restore can use it. The name and baseline are copied and stay.
        before = std::move (session.pendingSeedBefore);
        session.pendingSeedBefore.clear();
        session.pendingBeforeTaken = false;
    }

    session.seedAbSlots (name, baseline, before);
}

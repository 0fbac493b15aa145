#include "processor/session/SessionState.h"

#include "platform/Platform.h"
#include "processor/Identifiers.h"
#include "processor/session/StateSizeLimit.h"
#include "store/BankKeys.h"
#include "store/PresetFile.h"
#include "store/PresetTextRules.h"
#include "store/ValueRecord.h"
#include "store/XmlGuard.h"

#include <charconv>

namespace
{
constexpr int stateFormatNumber = 1;
constexpr int savedLinkLagAbove = 8;  // the lag every instance starts with is not saved
constexpr int defaultStoredLinkLag = 8;
constexpr int maxLinkLag = 64;
constexpr int baselineDigits = 9;     // enough for any float to come back exactly

juce::ValueTree firstChildOfTypeWithId (const juce::ValueTree& tree, const juce::String& type, const juce::String& id)
{
    for (const auto& child : tree)
        if (child.getType().toString().equalsIgnoreCase (type) && child.getProperty (ids::idAttribute).toString().equalsIgnoreCase (id))
            return child;
    return {};
}

void removeChildrenOfType (juce::ValueTree& tree, const juce::String& type)
{
    for (int i = tree.getNumChildren(); --i >= 0;)
        if (tree.getChild (i).getType().toString() == type)
            tree.removeChild (i, nullptr);
}

void removeChildElements (juce::XmlElement& xml, const juce::String& tag)
{
    for (auto* child = xml.getFirstChildElement(); child != nullptr;)
    {
        auto* next = child->getNextElement();
        if (child->getTagName().equalsIgnoreCase (tag))
            xml.removeChildElement (child, true);
        child = next;
    }
}

juce::String bankKeyForPath (const juce::String& path)
{
    if (! juce::File::isAbsolutePath (path))
        return {};
    return k4748p::bankKeyForFile (juce::File (path));
}

/** Locale-independent "%.9g". */
juce::String formatBaselineValue (float value)
{
    char text[40] {};
    const auto result = std::to_chars (text, text + sizeof (text) - 1, (double) value, std::chars_format::general, baselineDigits);
    return juce::String (text, (size_t) (result.ptr - text));
}

SessionState::ValueMap plainValues (const juce::AudioProcessor& processor)
{
    SessionState::ValueMap values;
    for (auto* p : processor.getParameters())
        if (auto* ranged = dynamic_cast<const juce::RangedAudioParameter*> (p))
            if (ranged->paramID.isNotEmpty())
                values[ranged->paramID] = ranged->convertFrom0to1 (ranged->getValue());
    return values;
}

/** What follows the last slash and backslash, without the preset extension. */
juce::String presetNameFromPath (juce::String text)
{
    text = text.fromLastOccurrenceOf ("/", false, false);
    text = text.fromLastOccurrenceOf ("\\", false, false);
    if (text.endsWithIgnoreCase (ids::presetExtension))
        text = text.dropLastCharacters (ids::presetExtension.length());
    return text;
}
} // namespace


//==============================================================================
SessionState::ValueMap SessionState::snapshotParameters() const
{
    return plainValues (processor);
}

void SessionState::forceMatchOff (juce::ValueTree& tree)
{
    for (const auto* id : { &ids::match, &ids::quorMatch })
        for (auto child : tree)
            if (child.hasType (ids::parameterElement) && child.getProperty (ids::idAttribute).toString() == *id)
            {
                child.setProperty (ids::valueAttribute, 0, nullptr);
                break;
            }
}

bool SessionState::isFreshState()
{
    const juce::ScopedLock sl (stateLock);
    // A restored state is never fresh: the Default must not land on a session's settings.
    return stateLoadCount.load() == 0
           && ! parameters.state.hasProperty (ids::editorWidthKey)
           && getExtraValue (ids::meterRef51Key).isEmpty()
           && getExtraValue (ids::editorWidthKey).isEmpty();
}

SessionState::ValueMap SessionState::getPresetBaseline()
{
    const juce::ScopedLock sl (stateLock);
    return presetBaseline;
}

void SessionState::setPresetBaselineIfCurrent (const ValueMap& baseline, int loadCount)
{
    if (baseline.empty())
        return;

    const juce::ScopedLock sl (stateLock);
    if (loadCount == stateLoadCount.load() && baseline != presetBaseline)
        presetBaseline = baseline;
}

int SessionState::getStateFormat()
{
    const juce::ScopedLock sl (stateLock);
    return stateFormat;
}

//==============================================================================
void SessionState::getStateInformation (juce::MemoryBlock& destData)
{
    const juce::ScopedLock sl (stateLock);

    auto copy = parameters.copyState();
    forceMatchOff (copy);
    removeChildrenOfType (copy, ids::abSlotsElement);

    const int lag = hooks.linkLag();
    auto lagEntry = firstChildOfTypeWithId (copy, ids::extraElement, ids::linkLagKey);
    if (lag > savedLinkLagAbove)
    {
        if (! lagEntry.isValid())
        {
            lagEntry = juce::ValueTree (ids::extraElement);
            lagEntry.setProperty (ids::idAttribute, ids::linkLagKey, nullptr);
            copy.appendChild (lagEntry, nullptr);
        }
        lagEntry.setProperty (ids::valueAttribute, lag, nullptr);
    }
    else if (lagEntry.isValid())
    {
        copy.removeChild (lagEntry, nullptr);
    }

    const auto loadedPath = currentPresetPath.isNotEmpty() ? currentPresetPath : getFallbackPresetPath();
    copy.setProperty (ids::loadedNameKey, currentPresetName, nullptr);
    copy.setProperty (ids::loadedPathKey, bankKeyForPath (loadedPath), nullptr);
    copy.setProperty (ids::loadedTimeKey, juce::String (currentPresetTime), nullptr);
    copy.setProperty (ids::formatKey, stateFormatNumber, nullptr);
    copy.setProperty (ids::versionCodeKey, k4748p::presetVersionCode, nullptr);

    auto xml = copy.createXml();
    if (xml == nullptr)
        return;

    removeChildElements (*xml, ids::baselineElement);
    appendBaselineElement (*xml);
    statesize::encodeWithinLimit (*xml, parameters, destData);
}

void SessionState::appendBaselineElement (juce::XmlElement& xml) const
{
    std::map<juce::String, double> saved;
    for (auto* child : xml.getChildIterator())
        if (child->getTagName().equalsIgnoreCase (ids::parameterElement))
            saved[child->getStringAttribute (ids::idAttribute)] = child->getDoubleAttribute (ids::valueAttribute, 0.0);

    // Only the parameters the user moved away from the loaded preset.
    auto* baseline = xml.createNewChildElement (ids::baselineElement);
    for (const auto& [id, value] : presetBaseline)
    {
        if (isExcludedFromPresets (id))
            continue;
        if (const auto it = saved.find (id); it != saved.end() && (float) it->second == value)
            continue;
        if (const auto* p = parameters.getParameter (id); p != nullptr && p->convertFrom0to1 (p->getValue()) == value)
            continue;

        auto* entry = baseline->createNewChildElement (ids::baselineEntryElement);
        entry->setAttribute (ids::idAttribute, id);
        entry->setAttribute (ids::baselineValueAttribute, formatBaselineValue (value));
    }
}

//==============================================================================
void SessionState::setStateInformation (const void* data, int sizeInBytes)
{
    // 1. The values before, taken outside the lock, decide how the compare slots are seeded.
    const auto before = snapshotParameters();
    const juce::ScopedLock sl (stateLock);

    // 2. A state that fails any check changes nothing at all.
    if (data == nullptr || sizeInBytes < 1 || sizeInBytes > statesize::maxStateBytes)
        return;

    auto xml = k4748p::decodeBinaryXml (data, (std::size_t) sizeInBytes);
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (ids::stateType))
        return;

    xml->setTagName (ids::stateType);

    mapRestoredParameters (*xml);
    const auto restored = takeRestoredBaseline (*xml);

    // 5. States of older versions pass the upgrade step.
    if (const int versionCode = juce::jmax (0, xml->getIntAttribute (ids::versionCodeKey, 0)); versionCode < k4748p::presetVersionCode)
    {
        k4748p::SessionValues values (*xml);
        k4748p::upgradeValues (values, versionCode);
    }

    replaceParameterState (*xml);
    restoreLinkState();
    restoreLoadedPreset();
    restorePresetBaseline (restored.values);
    seedSlotsAfterRestore (restored, before);

    // 15.-17.
    clearGoBackPoint();
    const auto& root = parameters.state;
    storedEditorWidth.store (root.hasProperty (ids::editorWidthKey) ? (int) root.getProperty (ids::editorWidthKey) : 0,
                             std::memory_order_relaxed);
    ++stateLoadCount;
}

void SessionState::mapRestoredParameters (juce::XmlElement& xml)
{
    // 3. Current ids; a value that is not finite gives the parameter its default.
    for (auto* child : xml.getChildIterator())
    {
        if (! child->getTagName().equalsIgnoreCase (ids::parameterElement))
            continue;

        child->setTagName (ids::parameterElement);
        child->setAttribute (ids::idAttribute, k4748p::mapLegacyParameterId (child->getStringAttribute (ids::idAttribute)));

        float stored = 0.0f;
        if (child->hasAttribute (ids::valueAttribute)
            && ! k4748p::narrowToFiniteFloat (child->getDoubleAttribute (ids::valueAttribute), stored))
            child->removeAttribute (ids::valueAttribute);
    }
}

SessionState::RestoredBaseline SessionState::takeRestoredBaseline (juce::XmlElement& xml) const
{
    // 4. The baseline entries the user had moved away from.
    RestoredBaseline restored;
    for (auto* element : xml.getChildIterator())
    {
        if (! element->getTagName().equalsIgnoreCase (ids::baselineElement))
            continue;

        restored.present = true;
        for (auto* entry : element->getChildIterator())
        {
            if (! entry->getTagName().equalsIgnoreCase (ids::baselineEntryElement) || ! entry->hasAttribute (ids::baselineValueAttribute))
                continue;

            const auto id = k4748p::mapLegacyParameterId (entry->getStringAttribute (ids::idAttribute));
            float value = 0.0f;
            if (parameters.getParameter (id) != nullptr
                && k4748p::narrowToFiniteFloat (entry->getDoubleAttribute (ids::baselineValueAttribute), value))
                restored.values[id] = value;
        }
    }
    removeChildElements (xml, ids::baselineElement);
    return restored;
}

void SessionState::replaceParameterState (juce::XmlElement& xml)
{
    // 6.
    auto tree = juce::ValueTree::fromXml (xml);
    removeChildrenOfType (tree, ids::abSlotsElement);

    // 7. The smoothed parameters take their new values at once.
    hooks.jumpSmoothers();
    parameters.replaceState (tree);
    hooks.resendGainReduction();
    hooks.jumpSmoothers();
}

void SessionState::restoreLinkState()
{
    // 8. Key Link switch and lag.
    const auto linkText = readExtra (ids::extraElement, ids::linkStateKey).toString();
    if (linkText == "-1")
    {
        setExtraValue (hooks.isLinkOn(), ids::linkStateKey, ids::extraElement);
        return;
    }

    const bool on = linkText.getIntValue() == 1;
    hooks.storeLinkState (on);

    const auto lagEntry = firstChildOfTypeWithId (parameters.state, ids::extraElement, ids::linkLagKey);
    const int storedLag = lagEntry.isValid() ? lagEntry.getProperty (ids::valueAttribute).toString().getIntValue() : defaultStoredLinkLag;
    const int minimum = hooks.defaultLinkLag();
    int lag = storedLag < minimum ? minimum : juce::jmin (storedLag, maxLinkLag);
    if (on)
        lag = hooks.groupLinkLag (lag);

    hooks.restoreLinkLag (lag);
}

void SessionState::restoreLoadedPreset()
{
    const auto& root = parameters.state;

    // 9. The loaded preset's name, or the name a preset path of an older state gives.
    currentPresetName = k4748p::sanitiseNote (root.getProperty (ids::loadedNameKey).toString());
    if (currentPresetName.isEmpty())
    {
        const auto fromPath = presetNameFromPath (getExtraValue (ids::presetNameKey));
        if (fromPath.isNotEmpty() && fromPath != "-1")
            currentPresetName = k4748p::sanitiseNote (fromPath);
    }

    // 10.
    stateFormat = root.hasProperty (ids::formatKey) ? (int) root.getProperty (ids::formatKey) : stateFormatNumber;

    // 11. The name just set stays.
    clearCurrentPreset();

    // 12. The loaded preset file, or the fallback when it went missing.
    const auto key = root.getProperty (ids::loadedPathKey).toString();
    if (key.isEmpty())
        return;

    const auto file = k4748p::fileForBankKey (key);
    if (file == juce::File())
        return;

    if (platform::getFileAttributes (file).isRegularFile)
    {
        currentPresetPath = file.getFullPathName();
        currentPresetTime = root.getProperty (ids::loadedTimeKey).toString().getLargeIntValue();
    }
    else
    {
        setFallbackPreset (file, currentPresetName);
    }
}

void SessionState::restorePresetBaseline (const ValueMap& restored)
{
    // 13. The live values, except where the user had moved away from the preset.
    auto baseline = snapshotParameters();
    for (const auto& [id, value] : restored)
        if (auto it = baseline.find (id); it != baseline.end())
            it->second = value;
    presetBaseline = baseline;
}

void SessionState::seedSlotsAfterRestore (const RestoredBaseline& restored, const ValueMap& before)
{
    // 14. The compare slots, on the message thread only.
    const auto seedName = currentPresetName.isEmpty() ? ids::initName : currentPresetName;
    const auto seedBaseline = restored.present ? presetBaseline : ValueMap();

    if (auto* mm = juce::MessageManager::getInstanceWithoutCreating(); mm != nullptr && mm->isThisTheMessageThread())
    {
        seedAbSlots (seedName, seedBaseline, before);
        return;
    }

    pendingSeedName = seedName;
    // The values from before the first of several waiting restores win.
    if (! pendingBeforeTaken)
    {
        pendingSeedBefore = before;
        pendingBeforeTaken = true;
    }
    pendingSeedBaseline = seedBaseline;
    slotSeeder.triggerAsyncUpdate();
}

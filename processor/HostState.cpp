/*
 * Saves and restores the plug-in's state for the host and keeps the preset baseline and compare
 * slots in step with it. Saving copies the parameter tree, adds the loaded preset and the baseline
 * values that differ from the settings, then trims the XML to a size limit. Restoring checks and
 * converts the XML, replaces the parameter tree and rebuilds link lag, preset name, baseline and
 * slots from it. stateLock guards the baseline and the pending slot seeds, and a load counter
 * raised at the end of a restore exposes stale results.
 */
#include "processor/PluginProcessor.h"

#include "platform/Platform.h"
#include "store/BankKeys.h"
#include "store/PresetFile.h"
#include "store/PresetTextRules.h"
#include "store/ValueRecord.h"
#include "store/XmlGuard.h"

#include <charconv>
#include <memory>
#include <vector>

namespace
{
// Used on both sides: the restore refuses a block of 65537 bytes, so encodeWithinLimit trims
// towards the same number.
constexpr int maxStateBytes = 65536;
constexpr int stateFormatNumber = 1;
constexpr int savedLinkLagAbove = 8;  // the lag every instance starts with is not saved
// Must match savedLinkLagAbove: a lag of 8 or less leaves no entry, and a missing entry is read
// back as this value.
constexpr int defaultStoredLinkLag = 8;
constexpr int maxLinkLag = 64;
constexpr int baselineDigits = 9;     // enough for any float to come back exactly

// Type and id are matched without regard to case, and the first match wins. The returned tree
// shares its node with the parent, so setting a property on it changes the parent's tree too. An
// invalid tree means nothing was found.
juce::ValueTree firstChildOfTypeWithId (const juce::ValueTree& tree, const juce::String& type, const juce::String& id)
{
    for (const auto& child : tree)
        if (child.getType().toString().equalsIgnoreCase (type) && child.getProperty (ids::idAttribute).toString().equalsIgnoreCase (id))
            return child;
    return {};
}

void removeChildrenOfType (juce::ValueTree& tree, const juce::String& type)
{
    // Counting down keeps the indexes still to be visited valid after a removal.
    for (int i = tree.getNumChildren(); --i >= 0;)
        if (tree.getChild (i).getType().toString() == type)
            tree.removeChild (i, nullptr);
}

void removeChildElements (juce::XmlElement& xml, const juce::String& tag)
{
    for (auto* child = xml.getFirstChildElement(); child != nullptr;)
    {
        // Fetched before the removal, which deletes the child and its link to the next one.
        auto* next = child->getNextElement();
        if (child->getTagName().equalsIgnoreCase (tag))
            xml.removeChildElement (child, true);
        child = next;
    }
}

juce::String bankKeyForPath (const juce::String& path)
{
    // A juce::File may only be built from an absolute path. An empty or relative path gives an
    // empty key, which the restore takes as no loaded preset.
    if (! juce::File::isAbsolutePath (path))
        return {};
    return k4748p::bankKeyForFile (juce::File (path));
}

/** Locale-independent "%.9g". */
juce::String formatBaselineValue (float value)
{
    char text[40] {};
    // to_chars writes no terminator, so the length comes from result.ptr. 0.1f becomes
    // 0.100000001, which narrows to the same float when read back; -12 stays -12.
    const auto result = std::to_chars (text, text + sizeof (text) - 1, (double) value, std::chars_format::general, baselineDigits);
    return juce::String (text, (size_t) (result.ptr - text));
}

// Maps each parameter id to its value in real units, not the 0 to 1 range the host uses.
// Parameters that are not ranged or have no id are left out.
template <typename Processor>
PluginProcessor::ValueMap plainValues (const Processor& processor)
{
    PluginProcessor::ValueMap values;
    for (auto* p : processor.getParameters())
        if (auto* ranged = dynamic_cast<const juce::RangedAudioParameter*> (p))
            if (ranged->paramID.isNotEmpty())
                values[ranged->paramID] = ranged->convertFrom0to1 (ranged->getValue());
    return values;
}

//==============================================================================
// A saved state must pass the restore's own size check. What this version reads always
// fits; what it carries for other versions goes, last first, once the whole would not.
constexpr int maxKeptValueChars = 32; // longer than anything this version writes into an entry

// Measures an element as it will stand in the encoded state, with escaping and UTF-8 counted,
// because copyXmlToBinary writes a single line too.
int singleLineBytes (const juce::XmlElement& element)
{
    return (int) element.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()).getNumBytesAsUTF8();
}

int attributeBytes (const juce::String& name, const juce::String& value)
{
    // A throwaway element is used so that escaping is counted. For a="1" the probe is <x a="1"/>,
    // 10 bytes, which leaves 6 with the leading space.
    juce::XmlElement probe ("x");
    probe.setAttribute (name, value);
    return singleLineBytes (probe) - 4; // without "<x" and "/>"
}

bool isKnownRootAttribute (const juce::String& name)
{
    for (const auto* key : { &ids::loadedNameKey, &ids::loadedPathKey, &ids::loadedTimeKey, //
                             &ids::formatKey, &ids::versionCodeKey, &ids::editorWidthKey })
        if (name == *key)
            return true;
    return false;
}

// Ignores case because firstChildOfTypeWithId finds EXTRA entries that way too.
bool isKnownExtraId (const juce::String& id)
{
    for (const auto* key : { &ids::linkStateKey, &ids::linkLagKey, &ids::meterRef51Key, //
                             &ids::grStripRangeKey, &ids::presetNameKey, &ids::editorWidthKey })
        if (id.equalsIgnoreCase (*key))
            return true;
    return false;
}

/** Whether this version reads the child: the first PARAM of each parameter, the first EXTRA
    of each entry it knows, the baseline. */
struct KnownChildren
{
    const juce::AudioProcessorValueTreeState& parameters;
    // Makes the check depend on order: children must be passed from first to last, once each, or a
    // duplicate would be kept in place of the entry that counts.
    juce::StringArray seenParameters, seenExtras;

    bool operator() (const juce::XmlElement& child)
    {
        const auto tag = child.getTagName();
        const auto id = child.getStringAttribute (ids::idAttribute);
        if (tag == ids::parameterElement && parameters.getParameter (id) != nullptr && ! seenParameters.contains (id))
        {
            seenParameters.add (id);
            return true;
        }
        if (tag == ids::extraElement && isKnownExtraId (id) && ! seenExtras.contains (id, true))
        {
            seenExtras.add (id);
            return true;
        }
        return tag == ids::baselineElement;
    }
};

/** Drops unknown children, last first, until the excess is gone; returns what is left of it. */
int dropUnknownChildren (juce::XmlElement& xml, const juce::AudioProcessorValueTreeState& parameters, int excess)
{
    // Taken off the front and put back at the front: linear however many children there are.
    std::vector<std::unique_ptr<juce::XmlElement>> children;
    while (auto* first = xml.getFirstChildElement())
    {
        // Detached without being deleted; the unique_ptr on the next line becomes the owner.
        xml.removeChildElement (first, false);
        children.emplace_back (first);
    }

    // Classified front to back before anything is dropped, since the loop below runs the other
    // way.
    KnownChildren isKnown { parameters, {}, {} };
    std::vector<bool> known;
    for (const auto& child : children)
        known.push_back (isKnown (*child));

    for (size_t i = children.size(); i-- > 0 && excess > 0;)
    {
        if (! known[i])
        {
            // With an excess of 100 and unknown children of 50 and 60 bytes, the 60 goes first and
            // leaves 40, then the 50 leaves -10 and the loop ends. Zero or less means the state
            // fits.
            excess -= singleLineBytes (*children[i]);
            children[i].reset();
        }
    }

    // Prepending from the last to the first restores the original order of the children that
    // remain.
    for (size_t i = children.size(); i-- > 0;)
        if (children[i] != nullptr)
            xml.prependChildElement (children[i].release());
    return excess;
}

int dropUnknownRootAttributes (juce::XmlElement& xml, int excess)
{
    for (int i = xml.getNumAttributes(); --i >= 0 && excess > 0;)
    {
        // A copy of the name, so it stays valid while the attribute is removed. Its size is taken
        // before the removal.
        const auto name = xml.getAttributeName (i);
        if (isKnownRootAttribute (name))
            continue;
        excess -= attributeBytes (name, xml.getAttributeValue (i));
        xml.removeAttribute (name);
    }
    return excess;
}

/** Known entries reduced to their id and a value of sensible length: no restored state can
    make what is left of them large. */
void reduceToKnownShapes (juce::XmlElement& xml, const juce::AudioProcessorValueTreeState& parameters)
{
    // Called only when dropping everything unknown was not enough, so the children left here are
    // known parameters, known extras and baselines.
    if (xml.getStringAttribute (ids::editorWidthKey).length() > maxKeptValueChars)
        xml.removeAttribute (ids::editorWidthKey);

    for (auto* child = xml.getFirstChildElement(); child != nullptr;)
    {
        auto* next = child->getNextElement();
        if (child->getTagName() != ids::baselineElement)
        {
            // An entry is read through its id and value alone, so other attributes can go without
            // changing what is restored.
            for (int i = child->getNumAttributes(); --i >= 0;)
                if (const auto name = child->getAttributeName (i); name != ids::idAttribute && name != ids::valueAttribute)
                    child->removeAttribute (name);

            if (child->getStringAttribute (ids::valueAttribute).length() > maxKeptValueChars)
            {
                // An overlong parameter value is replaced by the live one, which keeps the entry.
                // An extra has no such source and is removed whole.
                auto* p = parameters.getParameter (child->getStringAttribute (ids::idAttribute));
                if (p != nullptr && child->getTagName() == ids::parameterElement)
                    child->setAttribute (ids::valueAttribute, (double) p->convertFrom0to1 (p->getValue()));
                else
                    xml.removeChildElement (child, true);
            }
        }
        child = next;
    }
}

void encodeWithinLimit (juce::XmlElement& xml, const juce::AudioProcessorValueTreeState& parameters, juce::MemoryBlock& destData)
{
    // Encoded once to learn the real size, including the binary header. A state that fits is
    // returned untouched; 65600 bytes would give an excess of 64.
    juce::AudioProcessor::copyXmlToBinary (xml, destData);
    int excess = (int) destData.getSize() - maxStateBytes;
    if (excess <= 0)
        return;

    // The order goes from least to most costly: unknown children, then unknown root attributes,
    // then the shape of known entries. Each step does nothing once the excess is gone.
    excess = dropUnknownChildren (xml, parameters, excess);
    excess = dropUnknownRootAttributes (xml, excess);
    if (excess > 0)
        reduceToKnownShapes (xml, parameters);

    juce::AudioProcessor::copyXmlToBinary (xml, destData);
    jassert ((int) destData.getSize() <= maxStateBytes);
}

/** What follows the last slash and backslash, without the preset extension. */
juce::String presetNameFromPath (juce::String text)
{
    // Text without the separator passes through whole. "Bank/Sub\Warm.K4748Preset" becomes
    // "Sub\Warm.K4748Preset", then "Warm.K4748Preset", then "Warm".
    text = text.fromLastOccurrenceOf ("/", false, false);
    text = text.fromLastOccurrenceOf ("\\", false, false);
    if (text.endsWithIgnoreCase (ids::presetExtension))
        text = text.dropLastCharacters (ids::presetExtension.length());
    return text;
}
} // namespace

//==============================================================================
PluginProcessor::ValueMap PluginProcessor::snapshotParameters() const
{
    return plainValues (*this);
}

// Sets the first PARAM entry of both match switches to 0 in the given tree; a tree without such an
// entry stays as it is. Saving passes a copy, so the live switches do not move.
void PluginProcessor::forceMatchOff (juce::ValueTree& tree)
{
    for (const auto* id : { &ids::match, &ids::quorMatch })
        for (auto child : tree)
            if (child.hasType (ids::parameterElement) && child.getProperty (ids::idAttribute).toString() == *id)
            {
                child.setProperty (ids::valueAttribute, 0, nullptr);
                break;
            }
}

bool PluginProcessor::isFreshState()
{
    const juce::ScopedLock sl (stateLock);
    // A restored state is never fresh: the Default must not land on a session's settings.
    return stateLoadCount.load() == 0
           && ! parameters.state.hasProperty (ids::editorWidthKey)
           && getExtraValue (ids::meterRef51Key).isEmpty()
           && getExtraValue (ids::editorWidthKey).isEmpty();
}

// Returns a copy made under the lock, so the caller can read it while a restore replaces the
// original.
PluginProcessor::ValueMap PluginProcessor::getPresetBaseline()
{
    const juce::ScopedLock sl (stateLock);
    return presetBaseline;
}

// loadCount is the value the caller read before it worked out the baseline. If it read 3 and a
// restore has since raised the count to 4, the result belongs to the old state and is ignored. An
// empty baseline is ignored too.
void PluginProcessor::setPresetBaselineIfCurrent (const ValueMap& baseline, int loadCount)
{
    if (baseline.empty())
        return;

    const juce::ScopedLock sl (stateLock);
    if (loadCount == stateLoadCount.load() && baseline != presetBaseline)
        presetBaseline = baseline;
}

int PluginProcessor::getStateFormat()
{
    const juce::ScopedLock sl (stateLock);
    return stateFormat;
}

//==============================================================================
void PluginProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const juce::ScopedLock sl (stateLock);

    auto copy = parameters.copyState();
    forceMatchOff (copy);
    removeChildrenOfType (copy, ids::abSlotsElement);

    const int lag = getLookaheadRequirement();
    // The tree may carry an entry from an earlier restore, so it is updated or removed here to
    // keep a single lag that agrees with the current requirement.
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

    // With no preset file loaded, the fallback path is saved, so a preset whose file went missing
    // is still looked for at the next restore.
    const auto loadedPath = currentPresetPath.isNotEmpty() ? currentPresetPath : getFallbackPresetPath();
    copy.setProperty (ids::loadedNameKey, currentPresetName, nullptr);
    copy.setProperty (ids::loadedPathKey, bankKeyForPath (loadedPath), nullptr);
    // Written as text because the time is a 64-bit number; the restore reads it with
    // getLargeIntValue.
    copy.setProperty (ids::loadedTimeKey, juce::String (currentPresetTime), nullptr);
    copy.setProperty (ids::formatKey, stateFormatNumber, nullptr);
    copy.setProperty (ids::versionCodeKey, k4748p::presetVersionCode, nullptr);

    auto xml = copy.createXml();
    if (xml == nullptr)
        return;

    // A baseline that came in with a restored tree would otherwise be saved next to the one built
    // below.
    removeChildElements (*xml, ids::baselineElement);

    // Taken from the XML about to be saved, so the comparison uses the values a restore will see,
    // including the match switches forced off.
    std::map<juce::String, double> saved;
    for (auto* child : xml->getChildIterator())
        if (child->getTagName().equalsIgnoreCase (ids::parameterElement))
            saved[child->getStringAttribute (ids::idAttribute)] = child->getDoubleAttribute (ids::valueAttribute, 0.0);

    // Only the parameters the user moved away from the loaded preset.
    auto* baseline = xml->createNewChildElement (ids::baselineElement);
    for (const auto& [id, value] : presetBaseline)
    {
        if (isExcludedFromPresets (id))
            continue;
        // Compared as floats, because the baseline holds floats. If the preset had -12 and the
        // setting is now -15, an entry with -12 is written; if both are -12, nothing is, and the
        // restore fills in the live value.
        if (const auto it = saved.find (id); it != saved.end() && (float) it->second == value)
            continue;
        if (const auto* p = parameters.getParameter (id); p != nullptr && p->convertFrom0to1 (p->getValue()) == value)
            continue;

        auto* entry = baseline->createNewChildElement (ids::baselineEntryElement);
        entry->setAttribute (ids::idAttribute, id);
        entry->setAttribute (ids::baselineValueAttribute, formatBaselineValue (value));
    }

    encodeWithinLimit (*xml, parameters, destData);
}

// Replaces the whole state, or leaves it alone when the data is empty, too large, unreadable or of
// another type. The numbered steps depend on their order: the XML is cleaned before the tree is
// built, and names, baseline and slots are derived once the parameters hold their new values.
void PluginProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // 1. The values before, taken outside the lock, decide how the compare slots are seeded.
    const auto before = snapshotParameters();
    const juce::ScopedLock sl (stateLock);

    // 2. A state that fails any check changes nothing at all.
    if (data == nullptr || sizeInBytes < 1 || sizeInBytes > maxStateBytes)
        return;

    auto xml = k4748p::decodeBinaryXml (data, (std::size_t) sizeInBytes);
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (ids::stateType))
        return;

    // The check above ignores case; from here on the tag has its exact spelling.
    xml->setTagName (ids::stateType);

    // 3. Current ids; a value that is not finite gives the parameter its default.
    for (auto* child : xml->getChildIterator())
    {
        if (! child->getTagName().equalsIgnoreCase (ids::parameterElement))
            continue;

        // The exact tag and current id are needed later, as forceMatchOff and KnownChildren
        // compare them with case.
        child->setTagName (ids::parameterElement);
        child->setAttribute (ids::idAttribute, k4748p::mapLegacyParameterId (child->getStringAttribute (ids::idAttribute)));

        float stored = 0.0f;
        if (child->hasAttribute (ids::valueAttribute)
            && ! k4748p::narrowToFiniteFloat (child->getDoubleAttribute (ids::valueAttribute), stored))
            child->removeAttribute (ids::valueAttribute);
    }

    // 4. The baseline entries the user had moved away from.
    bool hadBaseline = false;
    ValueMap restoredBaseline;
    for (auto* element : xml->getChildIterator())
    {
        if (! element->getTagName().equalsIgnoreCase (ids::baselineElement))
            continue;

        hadBaseline = true;
        for (auto* entry : element->getChildIterator())
        {
            if (! entry->getTagName().equalsIgnoreCase (ids::baselineEntryElement) || ! entry->hasAttribute (ids::baselineValueAttribute))
                continue;

            // Entries for unknown parameters or with a value that is not finite are skipped. If an
            // id appears twice, the later entry wins.
            const auto id = k4748p::mapLegacyParameterId (entry->getStringAttribute (ids::idAttribute));
            float value = 0.0f;
            if (parameters.getParameter (id) != nullptr
                && k4748p::narrowToFiniteFloat (entry->getDoubleAttribute (ids::baselineValueAttribute), value))
                restoredBaseline[id] = value;
        }
    }
    // Removed before the tree is built, so the baseline lives only in presetBaseline and not in
    // the parameter state as well.
    removeChildElements (*xml, ids::baselineElement);

    // 5. States of older versions pass the upgrade step.
    if (const int versionCode = juce::jmax (0, xml->getIntAttribute (ids::versionCodeKey, 0)); versionCode < k4748p::presetVersionCode)
    {
        // A missing or negative version code counts as 0 and so takes this path. The ids are
        // already mapped, and the tree has not yet been built from the XML.
        k4748p::SessionValues values (*xml);
        k4748p::upgradeValues (values, versionCode);
    }

    // 6.
    auto tree = juce::ValueTree::fromXml (*xml);
    removeChildrenOfType (tree, ids::abSlotsElement);

    // 7. The smoothed parameters take their new values at once.
    engine.getSmootherBank().requestJump();
    parameters.replaceState (tree);
    grParameterValue.store (-1.0f);
    engine.getSmootherBank().requestJump();

    // 8. Key Link switch and lag.
    const auto linkText = readExtra (ids::extraElement, ids::linkStateKey).toString();
    if (linkText == "-1")
    {
        // An entry of -1 carries no setting of its own, so the present link state is written over
        // it and the lag is left alone.
        setExtraValue (getLinkState(), ids::linkStateKey, ids::extraElement);
    }
    else
    {
        // Only a number equal to 1 switches the link on; an empty or unreadable entry gives 0,
        // which is off.
        const bool on = linkText.getIntValue() == 1;
        storeLinkState (on);

        const auto lagEntry = firstChildOfTypeWithId (parameters.state, ids::extraElement, ids::linkLagKey);
        const int storedLag = lagEntry.isValid() ? lagEntry.getProperty (ids::valueAttribute).toString().getIntValue() : defaultStoredLinkLag;
        const int minimum = defaultLookaheadBlocks();
        // With a minimum of 8, a stored 3 gives 8, 20 stays 20 and 200 gives 64. The minimum is
        // tested first, so it holds even if it is above the cap. With the link on, the group
        // calculation has the last word.
        int lag = storedLag < minimum ? minimum : juce::jmin (storedLag, maxLinkLag);
        if (on)
            lag = computeGroupLookahead (lag);

        storeLookaheadRequirement (lag);
        engine.getKeyLink().requestLatencyRefresh();
    }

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
    if (const auto key = root.getProperty (ids::loadedPathKey).toString(); key.isNotEmpty())
    {
        if (const auto file = k4748p::fileForBankKey (key); file != juce::File())
        {
            if (platform::getFileAttributes (file).isRegularFile)
            {
                currentPresetPath = file.getFullPathName();
                // The time from the saved state is kept, not the file's present one.
                currentPresetTime = root.getProperty (ids::loadedTimeKey).toString().getLargeIntValue();
            }
            else
            {
                setFallbackPreset (file, currentPresetName);
            }
        }
    }

    // 13. The live values, except where the user had moved away from the preset.
    auto baseline = snapshotParameters();
    for (const auto& [id, value] : restoredBaseline)
        if (auto it = baseline.find (id); it != baseline.end())
            it->second = value;
    presetBaseline = baseline;

    // 14. The compare slots, on the message thread only.
    const auto seedName = currentPresetName.isEmpty() ? ids::initName : currentPresetName;
    // A state saved without a baseline passes an empty map, which leaves the slots' own baselines
    // as the seeding sets them.
    const auto seedBaseline = hadBaseline ? baseline : ValueMap();

    if (auto* mm = juce::MessageManager::getInstanceWithoutCreating(); mm != nullptr && mm->isThisTheMessageThread())
    {
        seedAbSlots (seedName, seedBaseline, before);
    }
    else
    {
        pendingSeedName = seedName;
        // The values from before the first of several waiting restores win.
        if (! pendingBeforeTaken)
        {
            pendingSeedBefore = before;
            pendingBeforeTaken = true;
        }
        // Name and baseline come from the latest restore. If A and then B arrive before the
        // message thread runs, the slots are seeded with B's, but compared with the values from
        // before A.
        pendingSeedBaseline = seedBaseline;
        slotSeeder.triggerAsyncUpdate();
    }

    // 15.-17.
    clearGoBackPoint();
    storedEditorWidth.store (root.hasProperty (ids::editorWidthKey) ? (int) root.getProperty (ids::editorWidthKey) : 0,
                             std::memory_order_relaxed);
    // Raised last and only for an accepted state: it ends the fresh state and makes baselines
    // computed before this restore stale.
    ++stateLoadCount;
}

//==============================================================================
void PluginProcessor::seedAbSlots (const juce::String& name, const ValueMap& baseline, const ValueMap& before)
{
    // The two slots are 0 and 1, so this gives the one not in use.
    const int other = 1 - abSlots.getCurrent();
    // The live values are already the restored ones, so the current slot is compared with the
    // values from before the restore.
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

void PluginProcessor::syncBaselineFromSlot()
{
    const juce::ScopedLock sl (stateLock);
    // An empty slot leaves the present baseline in place.
    if (const auto& slotBaseline = abSlots.valuesOf (abSlots.getCurrent()); ! slotBaseline.empty())
        presetBaseline = slotBaseline;
}

void PluginProcessor::SlotSeeder::handleAsyncUpdate()
{
    juce::String name;
    ValueMap baseline, before;
    {
        const juce::ScopedLock sl (processor.stateLock);
        name = processor.pendingSeedName;
        baseline = processor.pendingSeedBaseline;
        // Moved out, then cleared, because a moved-from map has no guaranteed content. Resetting
        // the flag lets the next restore record its own earlier values.
        before = std::move (processor.pendingSeedBefore);
        processor.pendingSeedBefore.clear();
        processor.pendingBeforeTaken = false;
    }

    // Works on local copies after the lock is released, so a restore on another thread need not
    // wait for the seeding.
    processor.seedAbSlots (name, baseline, before);
}

/*
 * Loads a settings file into a JUCE properties object that cannot touch the disk by itself. The
 * constructor hands the base class an empty file, reads the values through readSettingsValues and
 * keeps the outcome, which later decides whether the file may be saved over.
 */
#include "store/SettingsFile.h"

#include "platform/FileSystem.h"
#include "store/XmlGuard.h"

#include <cerrno>
#include <cstring>

namespace k4748p
{
namespace
{
const juce::String fileTag { "PROPERTIES" };
const juce::String valueTag { "VALUE" };
const juce::String nameAttribute { "name" };
const juce::String valueAttribute { "val" };

juce::PropertiesFile::Options withoutDisk (juce::PropertiesFile::Options options)
{
    // Stopping the timer is not enough: JUCE also saves pending changes when the object is
    // destroyed, and this flag stops that too.
    options.doNotSave = true;
    options.millisecondsBeforeSaving = -1; // no timer: saves are the store's, made at once
    return options;
}

// Expects a block already held to maxSettingsFileBytes, which keeps the casts of size to int in
// range. The checks cover the whole block before any of it is converted, and a leading byte order
// mark is skipped so that the XML starts at its first character.
std::unique_ptr<juce::XmlElement> parseSettingsText (const juce::MemoryBlock& bytes)
{
    auto* text = static_cast<const char*> (bytes.getData());
    auto size = bytes.getSize();

    // A zero byte ends JUCE's reading early; no settings file holds one.
    if (std::memchr (text, 0, size) != nullptr || ! juce::CharPointer_UTF8::isValidString (text, (int) size))
        return nullptr;

    if (size >= 3 && juce::CharPointer_UTF8::isByteOrderMark (text))
    {
        text += 3;
        size -= 3;
    }

    return parseXmlGuarded (juce::String::fromUTF8 (text, (int) size));
}
} // namespace

SettingsRead readSettingsValues (const juce::File& file, juce::StringPairArray& values)
{
    // Cleared first, so a caller finds no old values after absent or refused.
    values.clear();
    if (file.getFullPathName().isEmpty())
        return SettingsRead::absent;

    juce::MemoryBlock bytes;
    const auto result = platform::readRegularFile (file, maxSettingsFileBytes, bytes);
    // Only a missing file counts as absent. Any other error, such as a denied permission, is
    // refused, which keeps a file that could not be read from being overwritten with defaults.
    if (result.error == ENOENT)
        return SettingsRead::absent;
    if (! result.ok())
        return SettingsRead::refused;

    const auto document = parseSettingsText (bytes);
    if (document == nullptr || ! document->getTagName().equalsIgnoreCase (fileTag))
        return SettingsRead::refused;

    // As JUCE reads them: a value held as a child element is kept as its XML text.
    for (auto* entry : document->getChildIterator())
    {
        if (! entry->getTagName().equalsIgnoreCase (valueTag))
            continue;

        const auto name = entry->getStringAttribute (nameAttribute);
        if (name.isEmpty())
            continue;

        const auto* child = entry->getFirstChildElement();
        // When a name occurs twice, the later entry wins.
        values.set (name,
                    child != nullptr ? child->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader())
                                     : entry->getStringAttribute (valueAttribute));
    }

    return SettingsRead::loaded;
}

// savingAllowed comes from the caller's options, not from the copy given to the base class, where
// doNotSave is always true.
SettingsFile::SettingsFile (const juce::File& settingsFile, const juce::PropertiesFile::Options& callerOptions)
    : juce::PropertiesFile (juce::File(), withoutDisk (callerOptions)), target (settingsFile), savingAllowed (! callerOptions.doNotSave)
{
    juce::StringPairArray values (callerOptions.ignoreCaseOfKeyNames);
    outcome = readSettingsValues (target, values);

    // Straight into the set: loading is not a change that wants saving.
    const juce::ScopedLock held (getLock());
    getAllProperties().addArray (values);
}

} // namespace k4748p

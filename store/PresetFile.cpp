/*
 * Turns preset records into XML documents and back. Reading goes from a bounded file read through
 * the binary decoder to one document, whose children are then sorted into a record; writing builds
 * a document from the record and hands it to writePresetXml, which does the replacing. The one
 * shared state that changes is the locator of the Default preset: once it is installed, a write to
 * that path first reads the document on disk, because some of its entries must survive the save. A
 * single bad entry is dropped, but a document with the wrong root is refused.
 */
#include "store/PresetFile.h"

#include "platform/FileSystem.h"
#include "platform/Platform.h"
#include "dsp/util/IntegerMath.h"
#include "processor/Identifiers.h"
#include "store/FileChecks.h"
#include "store/PresetTextRules.h"
#include "store/SafeWrite.h"
#include "store/TextHelpers.h"
#include "store/XmlGuard.h"

#include <atomic>
#include <cmath>

namespace k4748p
{
namespace
{
// While this is null no path counts as the Default, so saves made before the bank installs its
// function follow the ordinary rules.
std::atomic<DefaultPresetLocator> defaultLocator { nullptr };

juce::XmlElement* addExtra (juce::XmlElement& root, const juce::String& id, const juce::String& value)
{
    auto* extra = root.createNewChildElement (ids::extraElement);
    extra->setAttribute (ids::idAttribute, id);
    extra->setAttribute (ids::valueAttribute, value);
    return extra;
}

// The first match in document order wins. The result points into root, so it must not outlive it.
const juce::XmlElement* firstExtra (const juce::XmlElement& root, const juce::String& id)
{
    for (auto* child : root.getChildIterator())
        if (child->getTagName().equalsIgnoreCase (ids::extraElement) && child->getStringAttribute (ids::idAttribute) == id)
            return child;
    return nullptr;
}
} // namespace

const std::vector<PresetExtraKey>& presetExtraKeys()
{
    // Built once and never changed afterwards, which is what keeps the pointers handed out by
    // findPresetExtraKey valid.
    static const std::vector<PresetExtraKey> keys { { ids::grStripRangeKey, false } };
    return keys;
}

const PresetExtraKey* findPresetExtraKey (const juce::String& key)
{
    for (const auto& entry : presetExtraKeys())
        if (entry.key == key)
            return &entry;
    return nullptr;
}

void setDefaultPresetLocator (DefaultPresetLocator locator) noexcept
{
    // Pairs with the acquire load in isDefaultPresetPath: a thread that sees the new pointer also
    // sees what was written before it was installed.
    defaultLocator.store (locator, std::memory_order_release);
}

bool isDefaultPresetPath (const juce::File& file)
{
    const auto locator = defaultLocator.load (std::memory_order_acquire);
    if (locator == nullptr || file.getFullPathName().isEmpty())
        return false;
    const auto defaultFile = locator();
    return defaultFile.getFullPathName().isNotEmpty()
           && defaultFile.getFullPathName().equalsIgnoreCase (file.getFullPathName());
}

std::unique_ptr<juce::XmlElement> readPresetXml (const juce::File& file)
{
    if (! isRegularFile (file))
        return nullptr;

    // The size and type are checked again on the opened file.
    juce::MemoryBlock bytes;
    if (! platform::readRegularFile (file, maxPresetFileBytes, bytes).ok())
        return nullptr;

    return decodeBinaryXml (bytes.getData(), bytes.getSize());
}

bool readPresetFile (const juce::File& file, ValueRecord& record)
{
    if (! isRegularFile (file))
        return false;

    auto document = readPresetXml (file);
    if (document == nullptr)
    {
        // Another writer's rename can land between our checks and our read: try once more.
        if (! isRegularFile (file))
            return false;
        document = readPresetXml (file);
    }

    if (document == nullptr || document->getTagName() != ids::stateType)
        return false;

    // The last check that can fail is behind us, so a failed read leaves the caller's record
    // alone. Starting from a fresh record keeps values of an earlier preset from showing through
    // where this file has no entry.
    record = ValueRecord();
    record.format = document->getIntAttribute (ids::formatAttribute, 1);
    // The file name is the preset's name; the stored name entry is not read back, so a file
    // renamed in a file manager shows its new name.
    record.name = file.getFileNameWithoutExtension();

    int versionCode = 0;
    for (auto* child : document->getChildIterator())
    {
        const auto tag = child->getTagName();

        if (tag.equalsIgnoreCase (ids::parameterElement))
        {
            const auto id = mapLegacyParameterId (child->getStringAttribute (ids::idAttribute));
            if (id.isEmpty() || ! child->hasAttribute (ids::valueAttribute))
                continue;

            double value = 0.0;
            float stored = 0.0f;
            // Text that does not parse or does not fit a finite float is dropped alone and the
            // rest still loads. If an id occurs twice, the last usable value wins.
            if (parseValueText (child->getStringAttribute (ids::valueAttribute), value) && narrowToFiniteFloat (value, stored))
                record.values[id] = stored;
        }
        else if (tag.equalsIgnoreCase (ids::extraElement))
        {
            const auto key = child->getStringAttribute (ids::idAttribute);
            const auto value = child->getStringAttribute (ids::valueAttribute);

            // A negative code becomes 0, the mark for unknown. Keys outside this chain and the
            // table are ignored, so they are lost when the record is later saved as a whole;
            // editPresetFile keeps them because it changes the document itself.
            if (key == ids::versionCodeKey)
                versionCode = std::max (0, child->getIntAttribute (ids::valueAttribute, 0));
            else if (key == ids::presetNoteKey)
                record.note = text::cutToUtf8Bytes (value, maxNoteBytes);
            else if (key == ids::presetTagsKey)
                record.tags = splitTags (value);
            else if (findPresetExtraKey (key) != nullptr)
                record.extras[key] = value;
        }
    }

    // This waits until the loop is done because buildPresetDocument writes the version code after
    // the parameters.
    if (! record.values.empty())
    {
        PresetValues access (record.values);
        upgradeValues (access, versionCode);
    }

    return true;
}

std::unique_ptr<juce::XmlElement> buildPresetDocument (const ValueRecord& record,
                                                       const ParameterRanges* ranges,
                                                       bool isDefault,
                                                       const juce::XmlElement* defaultOnDisk)
{
    auto root = std::make_unique<juce::XmlElement> (ids::stateType);
    root->setAttribute (ids::formatAttribute, 1);

    for (const auto& [id, value] : record.values)
    {
        if (! std::isfinite (value))
            continue; // never write what no reader would take back

        auto* param = root->createNewChildElement (ids::parameterElement);
        param->setAttribute (ids::idAttribute, id);

        // The range sets the text form of the value; an id missing from the table falls back to
        // the generic form, just as a null table does.
        if (const auto* range = ranges != nullptr ? ranges->find (id) : nullptr)
            param->setAttribute (ids::valueAttribute, formatParameterValue ((double) value, *range));
        else
            param->setAttribute (ids::valueAttribute, (double) value);
    }

    addExtra (*root, ids::presetNameKey, record.name);
    addExtra (*root, ids::presetNoteKey, record.note);
    addExtra (*root, ids::presetTagsKey, joinTags (record.tags));

    for (const auto& entry : presetExtraKeys())
    {
        // The width is refused here by name too, since the block below adds it from the document
        // on disk and a second entry must not appear.
        if (isDefault && (entry.keptInDefault || entry.key == ids::editorWidthKey))
            continue;
        if (auto it = record.extras.find (entry.key); it != record.extras.end())
            addExtra (*root, entry.key, it->second);
    }

    addExtra (*root, ids::versionCodeKey, juce::String (presetVersionCode));

    if (isDefault && defaultOnDisk != nullptr && defaultOnDisk->getTagName().equalsIgnoreCase (ids::stateType))
    {
        // The stored width passes through the same checks as a read, so a bad one is dropped and a
        // fractional one is written rounded: 1000.4 becomes 1000.
        if (const int width = windowWidthFromDocument (*defaultOnDisk); width > 0)
            addExtra (*root, ids::editorWidthKey, juce::String (width));

        for (const auto& entry : presetExtraKeys())
            if (entry.keptInDefault)
                if (const auto* kept = firstExtra (*defaultOnDisk, entry.key))
                    addExtra (*root, entry.key, kept->getStringAttribute (ids::valueAttribute));
    }

    return root;
}

namespace
{
bool writeRecord (const juce::File& file,
                  const ValueRecord& record,
                  const ParameterRanges* ranges,
                  std::int64_t expectedTime,
                  std::int64_t expectedSize,
                  bool createOnly,
                  WriteReport* report)
{
    const bool isDefault = isDefaultPresetPath (file);
    std::unique_ptr<juce::XmlElement> defaultOnDisk;
    // Read before the write, because the rename replaces this document. It is null when there is
    // no readable file yet, and nothing is carried over then.
    if (isDefault)
        defaultOnDisk = readPresetXml (file);

    const auto document = buildPresetDocument (record, ranges, isDefault, defaultOnDisk.get());

    const auto folder = file.getParentDirectory();
    if (! folder.isDirectory() && folder.createDirectory().failed())
    {
        if (report != nullptr)
            *report = { WriteFailure::temporaryFile, {} };
        return false;
    }

    return writePresetXml (file, *document, expectedTime, expectedSize, createOnly, report);
}
} // namespace

bool writePresetFile (const juce::File& file, const ValueRecord& record, const ParameterRanges* ranges, bool createOnly)
{
    // The time of 0 switches the conflict check off, so the size of -1 is never compared.
    return writeRecord (file, record, ranges, 0, -1, createOnly, nullptr);
}

bool writePresetFile (const juce::File& file,
                      const ValueRecord& record,
                      const ParameterRanges* ranges,
                      std::int64_t expectedTime,
                      std::int64_t expectedSize,
                      WriteReport* report)
{
    return writeRecord (file, record, ranges, expectedTime, expectedSize, false, report);
}

int windowWidthFromDocument (const juce::XmlElement& document)
{
    if (! document.getTagName().equalsIgnoreCase (ids::stateType))
        return 0;

    const auto* entry = firstExtra (document, ids::editorWidthKey);
    if (entry == nullptr)
        return 0;

    double width = 0.0;
    if (! parseValueText (entry->getStringAttribute (ids::valueAttribute), width))
        return 0;

    // This coarse test allows one unit on each side so that rounding decides at the edges. 720.6
    // passes and rounds to 721, which is accepted; 720.5 passes, rounds to the even 720 and gives
    // 0.
    if (width < (double) minStoredWindowWidth - 1.0 || width > (double) maxStoredWindowWidth + 1.0)
        return 0;

    const double rounded = k4748dsp::roundHalfToEven (width);
    return rounded >= minStoredWindowWidth && rounded <= maxStoredWindowWidth ? (int) rounded : 0;
}

int readStoredWindowWidth (const juce::File& defaultFile)
{
    if (auto document = readPresetXml (defaultFile))
        return windowWidthFromDocument (*document);
    return 0;
}

// readPresetFile skips a parameter whose mapped id is empty, so returning an empty string is the
// way to retire an id.
juce::String mapLegacyParameterId (const juce::String& id)
{
    // No parameter id has changed between versions yet.
    return id;
}

void upgradeValues (StoredValues&, int)
{
    // The current version code is the only one any file carries so far.
}

} // namespace k4748p

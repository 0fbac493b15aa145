#pragma once

#include "store/SafeWrite.h"
#include "store/ValueFormat.h"
#include "store/ValueRecord.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>
#include <vector>

// A preset file: JUCE's binary XML form of one "K4748Tidewell" document.
namespace k4748p
{
inline constexpr std::int64_t maxPresetFileBytes = 1048576;
inline constexpr int presetVersionCode = 0x10002; // written as "65538"
inline constexpr int minStoredWindowWidth = 721;
inline constexpr int maxStoredWindowWidth = 16384;

/** Extra state that travels with presets. A key kept in the Default is never
    taken from the record when the Default is written: the Default keeps its own. */
struct PresetExtraKey
{
    juce::String key;
    bool keptInDefault = false;
};

const std::vector<PresetExtraKey>& presetExtraKeys();
const PresetExtraKey* findPresetExtraKey (const juce::String& key);

/** Where the bank's Default preset lives; the bank code installs it. Writes to
    that path (compared ignoring case) follow the Default's rules. */
using DefaultPresetLocator = juce::File (*)();
void setDefaultPresetLocator (DefaultPresetLocator locator) noexcept;
bool isDefaultPresetPath (const juce::File& file);

/** The bounded, checked read of a preset file's document: a regular file of
    1 to 1 MiB, the binary form, no DOCTYPE, no nesting beyond 64. */
std::unique_ptr<juce::XmlElement> readPresetXml (const juce::File& file);

/** True when the record was filled from the file; untouched otherwise. */
bool readPresetFile (const juce::File& file, ValueRecord& record);

/** The document a record is written as. ranges may be null (values are then
    written in JUCE's generic double form); defaultOnDisk is the Default's
    current document when file is the Default, else null. */
std::unique_ptr<juce::XmlElement> buildPresetDocument (const ValueRecord& record,
                                                       const ParameterRanges* ranges,
                                                       bool isDefault,
                                                       const juce::XmlElement* defaultOnDisk);

/** True when the file now holds the record; the old file is untouched otherwise.
    createOnly refuses to replace an existing file. The name, tag and note rules
    are the caller's to apply first. */
bool writePresetFile (const juce::File& file, const ValueRecord& record, const ParameterRanges* ranges, bool createOnly);

/** Replaces the file only while it still has the expected time and size (as seen when
    the caller checked it): a write by anyone else in between is kept and nothing is
    written (report: conflict). An expectedTime of 0 turns the check off. */
bool writePresetFile (const juce::File& file,
                      const ValueRecord& record,
                      const ParameterRanges* ranges,
                      std::int64_t expectedTime,
                      std::int64_t expectedSize,
                      WriteReport* report = nullptr);

/** The window width stored in a Default document or file (721..16384), else 0. */
int windowWidthFromDocument (const juce::XmlElement& document);
int readStoredWindowWidth (const juce::File& defaultFile);

/** The current id for an id read from a file or a host state. */
juce::String mapLegacyParameterId (const juce::String& id);

/** Converts values stored by older versions; versionCode 0 means unknown.
    This version has no conversion steps. */
void upgradeValues (StoredValues& values, int versionCode);

} // namespace k4748p

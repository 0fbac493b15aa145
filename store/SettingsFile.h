#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <cstdint>

namespace k4748p
{
/** No settings file comes near this; anything larger is not one of ours. */
inline constexpr std::int64_t maxSettingsFileBytes = 1024 * 1024;

enum class SettingsRead
{
    absent,  // nothing at the path: every key takes its default
    loaded,  // read and parsed
    refused  // there is something, but not a settings file this store reads
};

/** Reads the values of a settings file (JUCE's "PROPERTIES" XML) through the
    store's guards: a regular file only, opened without blocking, at most
    maxSettingsFileBytes, valid UTF-8, no DOCTYPE and no deep nesting. */
SettingsRead readSettingsValues (const juce::File& file, juce::StringPairArray& values);

/** A settings file loaded through readSettingsValues. JUCE's own loader parses
    without guards and opens with a blocking call, so the base object is given
    no file at all: it never reads or writes the disk, and only the store's
    saveSettings writes the values back to getTarget(). */
class SettingsFile final : public juce::PropertiesFile
{
public:
    SettingsFile (const juce::File& settingsFile, const juce::PropertiesFile::Options& callerOptions);

    /** The file the values came from and are saved to. (getFile() is empty.) */
    const juce::File& getTarget() const noexcept { return target; }

    /** False when something at the path was refused: it is never saved over. */
    bool loadedCleanly() const noexcept { return outcome != SettingsRead::refused; }

    /** The caller's options said this file may be saved. */
    bool mayBeSaved() const noexcept { return savingAllowed; }

private:
    juce::File target;
    SettingsRead outcome = SettingsRead::absent;
    bool savingAllowed = false;
};

} // namespace k4748p

#pragma once

#include "store/SettingsFile.h"

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

// The two settings files (global and editor preferences) and the old presets
// settings file, all in ~/.config/Norvik/K4748 Tidewell/Settings. The folder
// is chosen here rather than left to JUCE, whose Linux default is ~/<folder>.
namespace k4748p
{
/** The settings folder; empty when the user has no application-data folder. */
juce::File settingsFolder();

/** The file that property-file options with this folder name (taken below the
    application-data folder) and application name point to, suffix "settings". */
juce::File makeSettingsFile (const juce::String& folderName, const juce::String& applicationName);

juce::PropertiesFile::Options makeGlobalSettingsOptions();
juce::PropertiesFile::Options makePreferencesOptions();

juce::File globalSettingsFile();
juce::File preferencesFile();
juce::File presetsSettingsFile();

/** Opens a settings file for one use, through the store's guards. When
    something is there but does not load (corrupt, too large, a FIFO, a device,
    a folder), the object reads as empty and can never save, so a damaged file
    is left byte for byte as it is. */
std::unique_ptr<SettingsFile> openSettingsFile (const juce::PropertiesFile::Options& options);

/** The same for a file of the caller's choosing (the old presets settings file). */
std::unique_ptr<SettingsFile> openSettingsFile (const juce::File& file, const juce::PropertiesFile::Options& options);

/** Whether the file object may write over what is on disk. */
bool canSave (const SettingsFile& settings);

/** Saves every byte or nothing: the old file stays whole when a write fails.
    A document too large to be read back is not written. */
bool saveSettings (SettingsFile& settings);

/** Sets the value and saves at once when it changed. On a failed save the
    change is dropped from the pending save, so releasing the object later
    cannot write it behind the caller's back. */
bool storeSetting (SettingsFile& settings, const juce::String& key, const juce::var& value);

/** A key of the global file as an integer, the fallback when absent or unreadable. */
int readGlobalInt (const juce::String& key, int fallback);
bool writeGlobalInt (const juce::String& key, int value);

/** "tooltip_on": 1 only when 1 is stored. */
int readHelpLineSetting();
/** "wheel_on": 0 only when 0 is stored. */
int readWheelSetting();

/** Moves settings files older versions left in Norvik/K4748 Tidewell or in
    Norvik into the settings folder; never replaces a file already there. */
void migrateLegacySettingsFiles();

} // namespace k4748p

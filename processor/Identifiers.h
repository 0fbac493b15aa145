/*
 * Holds the strings that name parameters, saved-state entries, settings and product texts. Many
 * are written into host sessions and looked up again on restore, so changing such a value cuts the
 * link to data already saved, while renaming the constant does not. Being inline, each is one
 * object shared by all sources that include it.
 */
#pragma once

#include <juce_core/juce_core.h>

// Every parameter id, state key and product text of the program, defined once.
namespace ids
{
//==============================================================================
// Parameters, in creation order.
inline const juce::String gain { "nv_k47_gain_s" };
inline const juce::String composure { "nv_k47_composure_s" };
inline const juce::String grip { "nv_k47_grip_s" };
inline const juce::String energy { "nv_k47_energy_s" };
inline const juce::String foresight { "nv_k47_foresight_s" };
inline const juce::String ceiling { "nv_k47_ceiling_s" };
inline const juce::String trim { "nv_k47_trim_s" };
// Saved as 0 whatever its live value, like quorMatch.
inline const juce::String match { "nv_k47_match_btn" };
inline const juce::String drive { "nv_k48_drive_s" };
inline const juce::String flavor { "nv_k48_flavor_s" };
inline const juce::String quorTrim { "nv_k48_trim_s" };
inline const juce::String quorMatch { "nv_k48_match_btn" };
inline const juce::String bypass { "nv_k4748_bypass_btn" };
inline const juce::String k47In { "nv_k4748_k47in_btn" };
inline const juce::String k48In { "nv_k4748_k48in_btn" };
inline const juce::String gainReduction { "nv_k47_gainreduction_val" };
inline const juce::String infoDump { "nv_k4748_dumpinfo_btn" };

//==============================================================================
// Product texts.
inline const juce::String productName { "K4748 Tidewell" };
inline const juce::String productFolderName { "K4748 Tidewell" };
inline const juce::String makerName { "Norvik" };
inline const juce::String versionText { "1.0.2" };
// Root tag of the saved state. A restore compares it without regard to case and ignores the whole
// state if it differs.
inline const juce::String stateType { "K4748Tidewell" };
// The leading dot is part of the text: presetNameFromPath cuts these 12 characters off, so
// "Warm.K4748Preset" leaves "Warm".
inline const juce::String presetExtension { ".K4748Preset" };
inline const juce::String initName { "INIT" }; // shown where a preset name is empty
inline const juce::String defaultPresetNote { "Loaded on every new instance of K4748 Tidewell. Each install replaces it with "
                                              "the factory Default; save your own start point under a new name." };

//==============================================================================
// Host state and preset keys.
inline const juce::String loadedNameKey { "nv_k4748_loadedname" };
// Holds the bank key of the preset file, not its full path, and is empty when there is no absolute
// path to convert.
inline const juce::String loadedPathKey { "nv_k4748_loadedpath" };
inline const juce::String loadedTimeKey { "nv_k4748_loadedmtime" };
inline const juce::String formatKey { "nv_k4748fmt" };
// Its entries look like <V id="..." v="-12"/> and list only parameters moved away from the preset.
inline const juce::String baselineElement { "PresetBaseline" };
inline const juce::String parameterElement { "PARAM" };
inline const juce::String extraElement { "EXTRA" };
// Serves as a root attribute and as an EXTRA id. Either one stops an instance from counting as
// fresh, but the restore takes the width from the root attribute alone.
inline const juce::String editorWidthKey { "nv_k4748_wwidth" };
// The restore uses this entry, which may hold a whole path, only when loadedNameKey gives no name.
inline const juce::String presetNameKey { "nv_k4748_presetname" };
inline const juce::String presetNoteKey { "nv_k4748_presetnote" };
inline const juce::String presetTagsKey { "nv_k4748_presettags" };
// Decides whether a restored state is upgraded; a state without it counts as version 0.
inline const juce::String versionCodeKey { "nv_k4748_versioncode" };
inline const juce::String abSlotsElement { "ABSlots" };  // never saved; dropped when found
inline const juce::String baselineEntryElement { "V" };
// Differs from the element name above only in case, so the two must not be swapped.
inline const juce::String baselineValueAttribute { "v" };
inline const juce::String formatAttribute { "fmt" };
inline const juce::String idAttribute { "id" };
inline const juce::String valueAttribute { "value" };

//==============================================================================
// EXTRA entries.
inline const juce::String grStripRangeKey { "nv_k47_grstrip_maxrange" };
// 1 means on and -1 keeps the present setting; other values mean off.
inline const juce::String linkStateKey { "nv_k47_linkstate" };
// Present in a saved state only when the lag is above 8.
inline const juce::String linkLagKey { "nv_k47_linklag" };
inline const juce::String meterRef51Key { "nv_k47_meterref_5_1" };
inline const juce::String intensityKey { "nv_k48_intensity_s" };

//==============================================================================
// The bank and the settings files.
inline const juce::String bankFolderName { "Presets" };
inline const juce::String defaultPresetName { "Default" };
inline const juce::String settingsFolderName { "Settings" };
inline const juce::String settingsSuffix { "settings" };
inline const juce::String globalSettingsName { "K4748 Tidewell_Globals" };
inline const juce::String preferencesName { "K4748 Tidewell_Preferences" };
inline const juce::String presetsSettingsName { "K4748 Tidewell_Presets" };
// The star stands for any text, so the three settings names above also fit this pattern once they
// end in .settings.
inline const juce::String legacySettingsPattern { "K4748 Tidewell_*.settings" };

// Keys of the global settings file.
inline const juce::String favouritesKey { "favourites" };
inline const juce::String favouritesMigratedKey { "favourites_migrated" };
inline const juce::String tooltipOnKey { "tooltip_on" };
inline const juce::String wheelOnKey { "wheel_on" };

// Keys of the editor preferences file.
inline const juce::String themeKey { "theme" };
inline const juce::String intensityOffsetKey { "intensityOffset" };
inline const juce::String skyTauKey { "skyTau" };

// Key of the old presets settings file, read by the favourites migration.
inline const juce::String legacyFavouritesKey { "favoritePresets" };
inline const juce::String favouritesMigrationName { "K4748 Tidewell favourites migration" };

} // namespace ids

/*
 * Reads and writes the editor's theme, intensity offset and sky tau in a settings file. open must
 * come first: until then the getters return their defaults and the setters do nothing. Getters
 * pass through readClamped, or a plain comparison for the theme, and setters go through store,
 * which saves at once.
 */
#include "store/EditorPreferences.h"

#include "processor/Identifiers.h"
#include "store/SettingsFiles.h"

#include <cmath>

namespace k4748p
{
EditorPreferences::~EditorPreferences()
{
    // Runs before the file member is destroyed, so a change whose save failed gets one more try.
    saveIfNeeded();
}

void EditorPreferences::open()
{
    if (file == nullptr)
        file = openSettingsFile (makePreferencesOptions());
}

float EditorPreferences::readClamped (const juce::String& key, float fallback, float low, float high) const
{
    if (file == nullptr || ! file->containsKey (key))
        return fallback;

    const auto value = file->getDoubleValue (key, fallback);
    // jlimit lets a NaN through because its comparisons are all false, so such values must go
    // first. Finite ones are clamped: a sky tau of 9 comes back as 3.
    if (! std::isfinite (value))
        return fallback;

    return (float) juce::jlimit ((double) low, (double) high, value);
}

void EditorPreferences::store (const juce::String& key, const juce::var& value)
{
    // A failed save is kept in memory only; the file is tried again when released.
    if (file != nullptr && canSave (*file))
    {
        // Held across both calls, so another thread using this lock cannot change a value between
        // setting and saving.
        const juce::ScopedLock lock (file->getLock());
        file->setValue (key, value);
        saveSettings (*file);
    }
}

bool EditorPreferences::isGreenTheme() const
{
    return file != nullptr && file->getIntValue (ids::themeKey, 0) == greenTheme;
}

void EditorPreferences::setGreenTheme (int type)
{
    // Any type other than greenTheme is stored as 0.
    store (ids::themeKey, type == greenTheme ? greenTheme : 0);
}

float EditorPreferences::getIntensityOffset() const
{
    return readClamped (ids::intensityOffsetKey, defaultIntensityOffset, minIntensityOffset, maxIntensityOffset);
}

void EditorPreferences::setIntensityOffset (float offset)
{
    // A NaN or infinite offset is ignored and the stored one stays.
    if (std::isfinite (offset))
        store (ids::intensityOffsetKey, (double) juce::jlimit (minIntensityOffset, maxIntensityOffset, offset));
}

float EditorPreferences::getSkyTau() const
{
    return readClamped (ids::skyTauKey, defaultSkyTau, minSkyTau, maxSkyTau);
}

void EditorPreferences::setSkyTau (float tau)
{
    if (std::isfinite (tau))
        store (ids::skyTauKey, (double) juce::jlimit (minSkyTau, maxSkyTau, tau));
}

void EditorPreferences::saveIfNeeded()
{
    if (file != nullptr && file->needsToBeSaved())
        saveSettings (*file);
}

} // namespace k4748p

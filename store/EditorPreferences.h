#pragma once

#include "store/SettingsFile.h"

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

namespace k4748p
{
/** The editor's preferences file, held for the life of one editor window.
    Values come back clamped to their ranges whatever the file holds. */
class EditorPreferences
{
public:
    static constexpr float minIntensityOffset = -1.0f;
    static constexpr float maxIntensityOffset = 1.0f;
    static constexpr float defaultIntensityOffset = 0.0f;
    static constexpr float minSkyTau = 0.3f;
    static constexpr float maxSkyTau = 3.0f;
    static constexpr float defaultSkyTau = 1.0f;
    static constexpr int greenTheme = 1;

    EditorPreferences() = default;
    ~EditorPreferences(); // saves pending changes

    EditorPreferences (const EditorPreferences&) = delete;
    EditorPreferences& operator= (const EditorPreferences&) = delete;

    /** Opens the preferences file; a second call keeps the file already open. */
    void open();
    bool isOpen() const noexcept { return file != nullptr; }

    bool isGreenTheme() const;
    void setGreenTheme (int type);

    float getIntensityOffset() const;
    void setIntensityOffset (float offset);

    float getSkyTau() const;
    void setSkyTau (float tau);

    void saveIfNeeded();

private:
    float readClamped (const juce::String& key, float fallback, float low, float high) const;
    void store (const juce::String& key, const juce::var& value);

    std::unique_ptr<SettingsFile> file;
};

} // namespace k4748p

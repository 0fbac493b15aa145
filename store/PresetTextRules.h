#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

// Rules for what users type as preset names, tags and descriptions. Every rule
// message is a sentence starting with a lower-case letter; empty means accepted.
namespace k4748p
{
inline constexpr std::size_t maxPathNameBytes = 242;     // name plus extension, in UTF-8 bytes
inline constexpr int maxTagsPerPreset = 12;
inline constexpr int maxTagCharacters = 24;
inline constexpr std::size_t maxNoteBytes = 1024;       // written, and read back whole
inline constexpr int noteStripCharacters = 200;         // what the description strip shows

/** 230: what is left of the file-name budget once the extension is paid for. */
std::size_t maxPresetNameBytes() noexcept;

juce::String validatePresetName (const juce::String& name);

/** The form of a safe write's temporary file name without its extension. */
bool isTempFileName (const juce::String& name);

juce::String validateTag (const juce::String& tag);
juce::String validateTags (const juce::String& text);

juce::StringArray splitTags (const juce::String& text);
juce::String joinTags (const juce::StringArray& tags);

/** One line, no invisible direction marks, trimmed, at most maxNoteBytes. */
juce::String sanitiseNote (const juce::String& note);
juce::String describeNoteOverflow (const juce::String& note);

/** "MID", "SIDE", "L", "R"; any other non-zero role prints as "NONE". */
juce::String modeName (int mode);

/** Removes the leading role marks of a description, and adds one back when asked. */
juce::String normaliseModeLine (const juce::String& note, bool add, int mode);

/** Removes the trailing role marks of a name, and adds one back when asked. */
juce::String normaliseModeSuffix (const juce::String& name, bool add, int mode);

/** The four name marks that are recognised for removal. */
const juce::StringArray& modeSuffixes();

} // namespace k4748p

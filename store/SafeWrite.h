#pragma once

#include "store/ValueRecord.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>

// No preset is ever written in place: the whole file goes to a temporary file
// beside the target, is checked, and then takes the target's place whole.
namespace k4748p
{
/** Why a safe write did not happen. The target is as it was in every case. */
enum class WriteFailure
{
    none,
    notWritable,    // a folder at the target, or a locked target (checkWritable words it)
    targetExists,   // createOnly, and something is at the target
    conflict,       // the target changed since the caller read it
    temporaryFile,  // no temporary file could be created beside the target
    writeFailed,    // writing or flushing the temporary file failed (a full disk, a size limit)
    sizeMismatch,   // what landed on disk is not what was written
    replaceFailed   // the rename into place failed
};

struct WriteReport
{
    WriteFailure failure = WriteFailure::none;
    juce::String systemError; // the system's own words, when it gave any
};

/** Empty when the file may be written, else a complete message. */
juce::String checkWritable (const juce::File& file);

/** An expectedTime of 0 turns the conflict check off (expectedSize is then not
    looked at). Times are milliseconds since 1970, as in platform::FileAttributes. */
bool writePresetXml (const juce::File& file,
                     const juce::XmlElement& document,
                     std::int64_t expectedTime,
                     std::int64_t expectedSize,
                     bool createOnly,
                     WriteReport* report = nullptr);

/** Moves or renames a file or folder, never replacing anything. */
bool moveFileNoReplace (const juce::File& from, const juce::File& to);

/** Reads the preset, edits its document and writes it back with what was seen at
    reading as the conflict check; a file changed meanwhile is read and edited
    once more. An edit returning false writes nothing. */
bool editPresetFile (const juce::File& file, const std::function<bool (juce::XmlElement&)>& edit);

bool rewritePresetMetadata (const juce::File& file, const ValueRecord& record);
bool rewriteNoteAndTags (const juce::File& file, const juce::String& note, const juce::StringArray& tags);

/** Sets the first "EXTRA" entry with this id, removes later ones, or appends one. */
void setExtraValue (juce::XmlElement& root, const juce::String& id, const juce::String& text);
void setExtraInt (juce::XmlElement& root, const juce::String& id, int value);

/** The temporary file a write of target uses for a given number. */
juce::File temporaryFileFor (const juce::File& target, std::uint32_t number);

} // namespace k4748p

#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

// Where a SAVE or SAVE AS goes and whether it may: nothing here writes.
namespace k4748p
{
struct SaveTarget
{
    juce::File target;   // where to write; empty whenever error is set
    juce::File replaced; // the loaded file a SAVE under another name supersedes
    juce::String error;  // empty when the save may go ahead
};

/** loadedFile is the preset the processor has loaded (empty when none), loadedTime
    its file time at loading (0 when unknown), folder the folder chosen for SAVE AS,
    name the name as typed. Nothing is ever allowed outside the bank. */
SaveTarget resolveSaveTarget (const juce::File& loadedFile,
                              std::int64_t loadedTime,
                              const juce::File& folder,
                              bool saveAs,
                              const juce::String& name);

/** How the changed-on-disk messages name the desktop's file manager. */
const juce::String& fileManagerName();

/** The refusal of a SAVE over a file that changed since it was loaded. */
juce::String changedOnDiskMessage();

juce::String describeMissingLoadedPreset (const juce::File& loadedFile);

/** True when the file's time differs from the one seen at loading, when it cannot
    be read, or when its name on disk now differs in letter case. */
bool changedOnDisk (const juce::File& file, std::int64_t loadedTime);

/** The entry of the file's folder with the file's name, as spelt on disk: the
    exact one, else the last one equal ignoring case; empty when none. */
juce::String onDiskFileName (const juce::File& file);

} // namespace k4748p

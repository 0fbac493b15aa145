#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

// The one place that knows the operating system: clocks, special folders and
// file attributes, in the form the rest of the program expects of them.
namespace platform
{
//==============================================================================
// Clocks

/** Monotonic milliseconds with sub-millisecond resolution (the performance counter). */
double highResolutionMillis() noexcept;

/** A wrapping 32-bit millisecond counter (the multimedia timer). */
std::uint32_t millisecondCounter() noexcept;

/** CPU seconds the calling thread has used (its thread times), other threads left out. */
double threadCpuSeconds() noexcept;

void sleepMillis (int milliseconds) noexcept;
void yieldThread() noexcept;

/** Tests replace the high-resolution clock to drive time-dependent code; nullptr restores it. */
using ClockFunction = double (*)() noexcept;
void setClockOverride (ClockFunction clock) noexcept;

//==============================================================================
// Special folders

enum class SpecialFolder
{
    documents,           // where the preset bank lives
    userApplicationData  // where the settings files live
};

struct FolderResult
{
    juce::File folder;
    juce::String error; // empty when the folder was found

    bool ok() const noexcept { return error.isEmpty(); }
};

/** Never answers the file-system root or a folder users cannot write: when no
    usable folder exists the result carries an error instead. */
FolderResult specialFolder (SpecialFolder which);

/** Tests point the special folders into a temporary folder. An empty file
    makes the folder unavailable; clearSpecialFolderOverrides restores the real ones. */
void setSpecialFolderOverride (SpecialFolder which, const juce::File& folder);
void clearSpecialFolderOverrides();

//==============================================================================
// File attributes

struct FileAttributes
{
    bool exists = false;
    bool isFolder = false;
    bool isRegularFile = false; // a FIFO, socket or device is neither file nor folder
    bool readOnly = false;      // no write bit at all in the mode
    std::int64_t size = 0;
    std::int64_t modifiedMs = 0; // milliseconds since 1970-01-01 UTC; 0 when unknown
};

/** Follows symbolic links, as the file's readers do. */
FileAttributes getFileAttributes (const juce::File& file);

/** True when the folder can be opened for listing (an empty folder can; a missing one cannot). */
bool canListFolder (const juce::File& folder);

} // namespace platform

#pragma once

#include "platform/Platform.h"

#include <juce_core/juce_core.h>

// Where the bank lies, its Default preset and the window width kept in it.
namespace k4748p
{
/** The bank for a given Documents folder; empty when that folder was not found,
    so a missing Documents folder never turns into a bank at the file-system root. */
juce::File bankRootFor (const platform::FolderResult& documents);

/** Computes the root once per process (creating the folder when missing) and
    returns it; later calls return the same root without touching the disk. */
juce::File initBankRoot();

/** A copy of the process-wide root; empty when no Documents folder was found. */
juce::File getBankRoot();

/** Whether the root could be computed. */
bool hasBankRoot();

/** The message every write gives while the bank has no root. */
juce::String describeMissingBankRoot();

/** "Default.K4748Preset" in the root; empty without a root. */
juce::File getDefaultPresetFile();

/** Why the Default could not be written: a folder there, a locked file, or anything else. */
juce::String describeDefaultWriteError (const juce::File& defaultFile);

inline constexpr int minDefaultWindowWidth = 721;
inline constexpr int maxDefaultWindowWidth = 16384; // the larger of 8 x 721 and 16384

/** The width a Default document holds, or 0 (wrong root, no entry, not a number, out of range). */
int windowWidthFromDocument (const juce::XmlElement& document);

/** A stored width text as the Default's reader takes it: rounded half to even, 0 when out of range. */
int windowWidthFromText (const juce::String& text);

} // namespace k4748p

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

/** The editor width stored in the Default (721 to 16384), or 0. */
int readDefaultWindowWidth();

/** Stores the width in the Default, changing nothing else in it; with no
    Default yet, writes one that holds only a note and the width. */
bool writeDefaultWindowWidth (int width);

} // namespace k4748p

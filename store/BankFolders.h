#pragma once

#include <juce_core/juce_core.h>

// Folder helpers the processor and the bank browser share.
namespace k4748p
{
/** Creates the folder with its missing parents: empty on success, else why not. */
juce::String createFolder (const juce::File& folder);

/** Files anywhere below the folder, split into presets and the rest; hidden files
    only with countHidden (what goes to the Trash with the folder counts them).
    Linked folders are not entered, so a link loop cannot make this run away. */
void countFolderContents (const juce::File& folder, int& presets, int& others, bool countHidden = false);

/** The browser's order: piece by piece, natural and ignoring case, a preset's
    name compared without its extension first; a folder before what it holds. */
int compareBankPaths (const juce::String& a, const juce::String& b);
int compareBankPaths (const juce::File& a, const juce::File& b);

/** The first character upper-cased, the rest unchanged. */
juce::String capitaliseFirstLetter (const juce::String& text);

} // namespace k4748p

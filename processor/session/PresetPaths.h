#pragma once

#include <juce_core/juce_core.h>

// Remembered preset paths follow the browser's renames, moves and deletes.
namespace presetpaths
{
/** True when path equals folder, ignoring case. */
bool samePath (const juce::String& path, const juce::String& folder);

/** The part of path below folder ("a/b.K4748Preset"), or empty when path does
    not lie inside folder at any depth. Compared ignoring case. */
juce::String relativeInside (const juce::String& path, const juce::String& folder);

/** True when path equals folder or lies inside it. */
bool isAtOrInside (const juce::String& path, const juce::String& folder);

/** path re-pointed from from to to: to itself when equal, to joined with the
    relative part when inside, otherwise path unchanged. Empty stays empty. */
juce::String repoint (const juce::String& path, const juce::String& from, const juce::String& to);

} // namespace presetpaths

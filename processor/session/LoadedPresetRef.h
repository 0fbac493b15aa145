#pragma once

#include <juce_core/juce_core.h>

/** The preset file that was current at some moment: its full path, the name
    shown for it and its last-write time (ms since 1970, 0 = no time). */
struct LoadedPresetRef
{
    juce::String path;
    juce::String name;
    juce::int64 time = 0;

    bool operator== (const LoadedPresetRef&) const = default;
};

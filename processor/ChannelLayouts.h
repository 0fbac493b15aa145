#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// The eleven channel layouts the plug-in accepts and the names the editor shows.
namespace channellayouts
{
inline constexpr int numNamedRows = 10;
inline constexpr int immersiveChannelCount = 16;

/** Index 0..9 of the first named row whose channel types equal the set's, or -1. */
int findNamedRow (const juce::AudioChannelSet& set);

/** Name of named row 0..9 ("MONO" .. "7.1.4"). */
juce::String rowName (int row);

bool isImmersiveSet (const juce::AudioChannelSet& set);

bool isAcceptedSet (const juce::AudioChannelSet& set);

/** Equal, non-empty input and output sets of an accepted layout. */
bool isAcceptedLayout (const juce::AudioChannelSet& input, const juce::AudioChannelSet& output);

/** "-" for an empty set; a row's name; "9.1.6"; otherwise "<n-l>.<l> (<n>ch)" from the role map's LFE count. */
juce::String layoutName (const juce::AudioChannelSet& set, int lfeChannelsInRoleMap);

} // namespace channellayouts

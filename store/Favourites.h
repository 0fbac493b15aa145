#pragma once

#include <juce_core/juce_core.h>

// The starred presets: one list of bank keys per user, kept in the global
// settings file. Each call reads the file, changes the list and writes it back
// at once, so instances never work on a stale copy. Message thread only.
namespace k4748p
{
juce::StringArray loadFavourites();
bool saveFavourites (const juce::StringArray& keys);

/** Keeps the first of every group of entries equal ignoring case. */
void removeDuplicatesIgnoringCase (juce::StringArray& entries);

/** The entry is the key (ignoring case) or lies inside the folder the key names. */
bool favouriteKeyCovers (const juce::String& entry, const juce::String& key);

/** Stars or unstars; true when starred after the call. */
bool toggleFavourite (const juce::File& file, juce::String& error);
bool isFavourite (const juce::File& file);

/** Drops the stars of a deleted preset or of everything in a deleted folder; returns how many. */
int removeFavouritesUnder (const juce::File& fileOrFolder, juce::String& error);

/** Moves stars after a rename or move; minus the covered count when the new place has no key. */
int moveFavourites (const juce::File& from, const juce::File& to, juce::String& error);

/** The starred presets that exist as files, in the browser's order. */
juce::Array<juce::File> getFavouriteFiles();

/** Drops stars of vanished presets: one always, several only while fewer than half. */
int pruneFavourites (bool enabled);

juce::String favouritesCannotStarText();
juce::String favouritesSaveFailedText();

} // namespace k4748p

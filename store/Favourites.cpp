/*
 * Keeps the list of starred presets as lines of text under one settings key. Files become bank
 * keys through bankKeyForFile before the list is searched or changed, and getFavouriteFiles and
 * pruneFavourites turn keys back into files through fileForBankKey. Keys are matched ignoring case
 * throughout, and changes end in saveFavourites. Functions with an error argument clear it first
 * and fill it when a save fails, so callers must look at it as well as at the returned value.
 */
#include "store/Favourites.h"

#include "processor/Identifiers.h"
#include "store/BankFolders.h"
#include "store/BankKeys.h"
#include "store/SettingsFiles.h"

#include <algorithm>

namespace k4748p
{
namespace
{
const juce::String cannotStarText { "That preset cannot be starred: its name or its folder's name holds a character the "
                                    "favorites list cannot store (a line break or a backslash), or it is not inside the "
                                    "preset bank. Rename it to star it." };
const juce::String saveFailedText { "The favorites list could not be saved (the settings file is not writable, or the disk "
                                    "is full). Nothing was changed; the stars are as they were." };

juce::StringArray splitLines (const juce::String& text)
{
    juce::StringArray lines;
    lines.addLines (text); // breaks at "\r\n", "\n" and "\r"
    return lines;
}

bool isBlankLine (const juce::String& line)
{
    return line.trim().isEmpty();
}

int indexIgnoringCase (const juce::StringArray& entries, const juce::String& key)
{
    for (int i = 0; i < entries.size(); ++i)
        if (entries[i].equalsIgnoreCase (key))
            return i;
    return -1;
}

bool isExistingRegularFile (const juce::File& file)
{
    return file != juce::File() && file.existsAsFile();
}

bool isPresetFile (const juce::File& file)
{
    return isExistingRegularFile (file) && file.getFileName().endsWith (ids::presetExtension);
}
} // namespace

juce::String favouritesCannotStarText()
{
    return cannotStarText;
}

juce::String favouritesSaveFailedText()
{
    return saveFailedText;
}

// Blank lines and repeats are dropped while reading, so callers can rely on a key being there at
// most once. Whether an entry is a storable key is not checked here; fileForBankKey refuses a bad
// one later.
juce::StringArray loadFavourites()
{
    const auto settings = openSettingsFile (makeGlobalSettingsOptions());

    juce::StringArray entries;
    for (const auto& line : splitLines (settings->getValue (ids::favouritesKey)))
        if (! isBlankLine (line))
            entries.add (line);

    removeDuplicatesIgnoringCase (entries);
    return entries;
}

bool saveFavourites (const juce::StringArray& keys)
{
    const auto settings = openSettingsFile (makeGlobalSettingsOptions());
    // One key per line works because a storable key holds no control characters, so no key can
    // break into two lines.
    return storeSetting (*settings, ids::favouritesKey, keys.joinIntoString ("\n"));
}

// The order of what stays is unchanged: "A/x", "a/X", "B" becomes "A/x", "B".
void removeDuplicatesIgnoringCase (juce::StringArray& entries)
{
    juce::StringArray kept;
    for (const auto& entry : entries)
        if (indexIgnoringCase (kept, entry) < 0)
            kept.add (entry);
    entries.swapWith (kept);
}

bool favouriteKeyCovers (const juce::String& entry, const juce::String& key)
{
    if (key.isEmpty())
        return false;
    // The added '/' limits the match to whole pieces: "Drums" covers "drums/Kick" but not "Drums
    // 2/Kick".
    return entry.equalsIgnoreCase (key) || entry.startsWithIgnoreCase (key + "/");
}

bool toggleFavourite (const juce::File& file, juce::String& error)
{
    error.clear();

    const auto key = bankKeyForFile (file);
    if (key.isEmpty())
    {
        error = cannotStarText;
        return false;
    }

    auto entries = loadFavourites();
    const auto index = indexIgnoringCase (entries, key);
    const auto starring = index < 0;

    if (starring)
        entries.add (key);
    else
        entries.remove (index);

    if (! saveFavourites (entries))
    {
        error = saveFailedText;
        // The file still holds the old list, so the old state is returned: false when starring
        // failed, true when unstarring failed.
        return ! starring;
    }

    return starring;
}

bool isFavourite (const juce::File& file)
{
    const auto key = bankKeyForFile (file);
    return key.isNotEmpty() && indexIgnoringCase (loadFavourites(), key) >= 0;
}

int removeFavouritesUnder (const juce::File& fileOrFolder, juce::String& error)
{
    error.clear();

    // The key comes from the path alone, so this also works once the file or folder is gone.
    const auto key = bankKeyForFile (fileOrFolder);
    if (key.isEmpty())
        return 0;

    auto entries = loadFavourites();
    int removed = 0;

    // Runs backwards because removing an entry shifts the later ones down, and a forward loop
    // would skip one.
    for (int i = entries.size(); --i >= 0;)
    {
        if (favouriteKeyCovers (entries[i], key))
        {
            entries.remove (i);
            ++removed;
        }
    }

    if (removed > 0 && ! saveFavourites (entries))
        error = saveFailedText;

    // The count is returned even when saving failed; a text in error then means that the stars are
    // still stored.
    return removed;
}

int moveFavourites (const juce::File& from, const juce::File& to, juce::String& error)
{
    error.clear();

    const auto fromKey = bankKeyForFile (from);
    if (fromKey.isEmpty())
        return 0;

    auto entries = loadFavourites();
    const auto toKey = bankKeyForFile (to);

    // A target without a key leaves the list untouched. Three covered stars give -3, and none
    // gives 0, the same as nothing to move.
    if (toKey.isEmpty())
    {
        int covered = 0;
        for (const auto& entry : entries)
            if (favouriteKeyCovers (entry, fromKey))
                ++covered;
        return -covered;
    }

    // This comparison respects case, so renaming "drums" to "Drums" goes on and updates the stored
    // spelling.
    if (toKey == fromKey)
        return 0;

    int moved = 0;
    for (auto& entry : entries)
    {
        if (favouriteKeyCovers (entry, fromKey))
        {
            // Only the front is exchanged: from "Drums" to "Perc/Old", "Drums/Kick" becomes
            // "Perc/Old" plus "/Kick". For the moved preset itself nothing is left over and the
            // entry becomes toKey.
            entry = toKey + entry.substring (fromKey.length());
            ++moved;
        }
    }

    if (moved > 0)
    {
        // A moved star can land on a key that was already starred. The repeat is dropped, yet it
        // still counts in moved.
        removeDuplicatesIgnoringCase (entries);
        if (! saveFavourites (entries))
            error = saveFailedText;
    }

    return moved;
}

juce::Array<juce::File> getFavouriteFiles()
{
    juce::Array<juce::File> files;
    // A refused key gives an empty file, which isPresetFile turns down. Entries without a file are
    // skipped here but stay in the stored list.
    for (const auto& entry : loadFavourites())
        if (const auto file = fileForBankKey (entry); isPresetFile (file))
            files.add (file);

    std::stable_sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b) { return compareBankPaths (a, b) < 0; });
    return files;
}

int pruneFavourites (bool enabled)
{
    if (! enabled)
        return 0;

    auto entries = loadFavourites();
    const auto count = entries.size();

    juce::StringArray present;
    // Any regular file keeps its star here, whatever its extension, although getFavouriteFiles
    // lists only presets.
    for (const auto& entry : entries)
        if (isExistingRegularFile (fileForBankKey (entry)))
            present.add (entry);

    const auto missing = count - present.size();

    // Many vanished at once looks like an unmounted or moved bank, not deletions.
    if (missing == 0 || (missing >= 2 && 2 * missing >= count))
        return 0;

    // A failed save reports 0, because the stored list has not lost anything.
    return saveFavourites (present) ? missing : 0;
}

} // namespace k4748p

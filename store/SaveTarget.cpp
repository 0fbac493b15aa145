/*
 * Decides which file a save may write to, or returns the reason it may not, and writes nothing
 * itself. The checks in resolveSaveTarget run in a fixed order and the first to fail becomes the
 * error text, so their order also decides which message the user sees. After the shared name
 * check, SAVE AS looks only at the chosen folder, while SAVE first makes sure the loaded file is
 * still there, unchanged and inside the bank. The disk is read afresh on each call and no result
 * is kept, so an answer holds only for the moment it was given.
 */
#include "store/SaveTarget.h"

#include "platform/Platform.h"
#include "processor/Identifiers.h"
#include "store/BankFolders.h"
#include "store/BankKeys.h"
#include "store/BankRoot.h"
#include "store/PresetTextRules.h"
#include "store/TextHelpers.h"

namespace k4748p
{
namespace
{
// The changed-on-disk message names the desktop's file manager generically: Linux has no one name for it.
const juce::String fileManagerText { "the file manager" };

const juce::String nothingLoadedMessage { "Nothing loaded to overwrite. Use SAVE AS (or load a preset first)." };
const juce::String isLoadedMessage { "That IS the loaded preset. Use SAVE." };
const juce::String folderGoneMessage { "The folder that held the loaded preset was renamed, moved or deleted outside K4748. "
                                       "K4748 does not guess which folder it became. Open the preset again, or use SAVE AS." };
const juce::String folderInPlaceMessage { "A folder now has the loaded preset's name. The preset file is gone. Use SAVE AS." };
const juce::String fileGoneMessage { "The loaded preset's file is gone (moved or deleted outside K4748). Use SAVE AS." };
const juce::String noFolderMessage { "No folder is selected. Pick a folder in the bank, then SAVE AS." };
const juce::String outsideFolderMessage { "That folder is not inside the preset bank. Pick a folder in the bank, then SAVE AS." };
const juce::String loadedOutsideMessage { "The loaded preset is not inside the preset bank. Use SAVE AS to save it into the bank." };
const juce::String pathTooLongMessage { "That name makes the path too long for this folder. Pick a shorter name." };
const juce::String defaultKeepsNameMessage { "The Default keeps its name. Use SAVE AS to save this sound under another name." };

juce::String tooLongToSaveOverMessage()
{
    return "That preset's file name is too long to save over (the limit is " + juce::String ((int) maxPresetNameBytes())
           + " bytes). Use SAVE AS.";
}


juce::String takenMessage (const juce::String& name)
{
    return "\"" + name + "\" is taken here. Pick another name, or rename the other one first.";
}

juce::String renameCollisionMessage (const juce::String& name)
{
    return "Renaming to \"" + name + "\" would overwrite an existing preset. Rename or delete it first.";
}

// Both files stay empty in a refusal, so a caller that overlooks the error has no path to write
// to.
SaveTarget refusal (const juce::String& message)
{
    return { {}, {}, message };
}

// A file in the folder whose name equals fileName ignoring case, other than `except`.
// On this file system "Pad" and "PAD" are two presets; a bank copied to Windows would lose one.
bool folderHoldsFileLike (const juce::File& folder, const juce::String& fileName, const juce::File& except)
{
    // A folder that does not exist holds no rival, so this answers false and not an error.
    if (! folder.isDirectory())
        return false;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFiles))
    {
        const auto& file = entry.getFile();
        if (file != except && file.getFileName().equalsIgnoreCase (fileName))
            return true;
    }

    return false;
}

// With no default preset file known, the answer is false for any file; without that test an empty
// File would equal the empty default.
bool isTheDefault (const juce::File& file)
{
    const auto defaultFile = getDefaultPresetFile();
    return defaultFile != juce::File() && file == defaultFile;
}
} // namespace

const juce::String& fileManagerName()
{
    return fileManagerText;
}

SaveTarget resolveSaveTarget (const juce::File& loadedFile,
                              std::int64_t loadedTime,
                              const juce::File& folder,
                              bool saveAs,
                              const juce::String& typedName)
{
    if (! hasBankRoot())
        return refusal (describeMissingBankRoot());

    // Blanks around a typed name never reach the file system.
    const auto name = text::trimmed (typedName);
    const bool hasLoaded = loadedFile.getFullPathName().isNotEmpty();
    // The comparison is exact. With "Pad" loaded, typing " Pad " gives the same name after
    // trimming, but "PAD" does not and is handled below as a rename.
    const bool sameName = ! saveAs && hasLoaded && name == loadedFile.getFileNameWithoutExtension();

    if (sameName)
    {
        // The other name rules are not applied to a name the file already has.
        if (text::utf8Bytes (name) > maxPresetNameBytes())
            return refusal (tooLongToSaveOverMessage());
    }
    else if (const auto message = validatePresetName (name); message.isNotEmpty())
    {
        return refusal (capitaliseFirstLetter (message));
    }

    const auto fileName = name + ids::presetExtension;

    if (saveAs)
    {
        if (folder.getFullPathName().isEmpty())
            return refusal (noFolderMessage);
        if (! isInBank (folder))
            return refusal (outsideFolderMessage);

        // An empty File from joinPath is taken to mean that folder and name together are too long.
        const auto target = joinPath (folder, fileName);
        if (target == juce::File())
            return refusal (pathTooLongMessage);

        // Must come before the search of the folder: the loaded file would be found there too, and
        // the user would read that the name is taken instead of being sent to SAVE. Typing "PAD"
        // beside a loaded "Pad" ends here as well.
        if (hasLoaded && target.getFullPathName().equalsIgnoreCase (loadedFile.getFullPathName()))
            return refusal (isLoadedMessage);

        // No file is exempt here, unlike in the rename below, so SAVE AS refuses a name that
        // differs from an existing file only in letter case.
        if (folderHoldsFileLike (folder, fileName, {}))
            return refusal (takenMessage (name));

        return { target, {}, {} };
    }

    if (! hasLoaded)
        return refusal (nothingLoadedMessage);
    // Has to precede changedOnDisk, which also answers true for a missing file and would give
    // advice to reload something that is gone.
    if (! platform::getFileAttributes (loadedFile).isRegularFile)
        return refusal (describeMissingLoadedPreset (loadedFile));
    if (changedOnDisk (loadedFile, loadedTime))
        return refusal (changedOnDiskMessage());
    if (bankKeyForFile (loadedFile).isEmpty())
        return refusal (loadedOutsideMessage);

    // A plain overwrite: replaced stays empty because the target is the loaded file itself.
    if (sameName)
        return { loadedFile, {}, {} };

    const auto parent = loadedFile.getParentDirectory();
    const auto target = joinPath (parent, fileName);
    if (target == juce::File())
        return refusal (pathTooLongMessage);

    // The same path again means an overwrite. Going on would return one file both as the target
    // and as the file it supersedes.
    if (target.getFullPathName() == loadedFile.getFullPathName())
        return { loadedFile, {}, {} };

    // True for "Pad" renamed to "PAD", false for "Pad" renamed to "Pad 2". The two cases differ
    // only for the Default.
    const bool caseOnly = target.getFullPathName().equalsIgnoreCase (loadedFile.getFullPathName());

    if (caseOnly && isTheDefault (loadedFile))
        return refusal (defaultKeepsNameMessage);

    // The loaded file is exempt, or changing only its letter case would collide with itself.
    // Another file "PAD" beside a loaded "Pad" still blocks the rename.
    if (folderHoldsFileLike (parent, fileName, loadedFile))
        return refusal (renameCollisionMessage (name));

    // A new name for the Default writes a new preset beside it; the Default stays.
    if (! caseOnly && isTheDefault (loadedFile))
        return { target, {}, {} };

    // An ordinary rename: the caller gets the new file and the old one it supersedes, and has to
    // deal with the old one itself.
    return { target, loadedFile, {} };
}

juce::String changedOnDiskMessage()
{
    return "Changed on disk since you loaded it (another instance, or " + fileManagerText + "). Reload it, or use SAVE AS.";
}

// Goes from the outside in: a missing parent folder explains a missing file, so it is tested
// first. Meant for a loaded file already known not to be a regular file, since the last message is
// given without a further test.
juce::String describeMissingLoadedPreset (const juce::File& loadedFile)
{
    if (! platform::getFileAttributes (loadedFile.getParentDirectory()).isFolder)
        return folderGoneMessage;
    if (platform::getFileAttributes (loadedFile).isFolder)
        return folderInPlaceMessage;
    return fileGoneMessage;
}

// A loadedTime of 0 switches off both tests, the one for time and the one for letter case.
bool changedOnDisk (const juce::File& file, std::int64_t loadedTime)
{
    if (loadedTime == 0)
        return false;

    const auto attributes = platform::getFileAttributes (file);
    // Tests for a different time, not a later one, so an older copy put back in place counts as a
    // change too.
    if (! attributes.exists || attributes.modifiedMs != loadedTime)
        return true;

    // Where the file system ignores letter case, "Pad" is still found after a rename to "PAD",
    // with its time unchanged. Only the folder listing shows the new spelling. An empty answer
    // means no entry was found and is not counted as a change.
    const auto onDisk = onDiskFileName (file);
    return onDisk.isNotEmpty() && onDisk != file.getFileName();
}

juce::String onDiskFileName (const juce::File& file)
{
    const auto name = file.getFileName();
    const auto folder = file.getParentDirectory();
    if (name.isEmpty() || ! folder.isDirectory())
        return {};

    // An exact match ends the search at once. A near match has to wait for the end of the listing,
    // because the exact name may still follow.
    juce::String lastLike;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
    {
        const auto entryName = entry.getFile().getFileName();
        if (entryName == name)
            return entryName;
        if (entryName.equalsIgnoreCase (name))
            lastLike = entryName;
    }

    return lastLike;
}

} // namespace k4748p

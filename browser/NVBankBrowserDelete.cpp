// DELETE: presets and folders go to the Trash after a question, never erased.
#include "browser/NVBankBrowser.h"

#include "platform/Platform.h"
#include "platform/Trash.h"
#include "processor/PluginProcessor.h"
#include "store/BankFolders.h"
#include "store/Favourites.h"

namespace
{
juce::String quoted (const juce::String& text)
{
    return "\"" + text + "\"";
}

// The reason is added only when the outcome is refused and a reason was given; for the other
// outcomes the line comes back unchanged.
juce::String withReason (const juce::String& line, const platform::TrashResult& result)
{
    if (result.outcome == platform::TrashOutcome::refused && result.reason.isNotEmpty())
        return line + " " + result.reason;
    return line;
}

// The empty check keeps an unsaved or unnamed state from being tested as a path. The folder itself
// does not count as inside, only what lies below it.
bool liesInside (const juce::String& path, const juce::File& folder)
{
    return path.isNotEmpty() && juce::File (path).isAChildOf (folder);
}
} // namespace

// Folder mode (listMode 0) would read "Search" too, so onDeleteClicked asks for the name only
// after ruling that mode out.
juce::String NVBankBrowser::viewName() const
{
    return listMode == 1 ? "Favorites" : "Search";
}

juce::String NVBankBrowser::folderQuestion (const juce::String& name, int presetCount, int otherCount)
{
    auto question = "Move the folder " + quoted (name) + " to the Trash?\n\n";
    if (presetCount == 0 && otherCount == 0)
        return question + "It is empty.";

    // The preset count is named even when it is zero: 0 presets and 1 other file give "It contains
    // 0 presets and 1 other file, which goes with it." The verb follows the sum, so 3 and 1 give
    // "which go with it."
    question << "It contains " << presetCount << (presetCount == 1 ? " preset" : " presets");
    if (otherCount > 0)
        question << " and " << otherCount << (otherCount == 1 ? " other file" : " other files");
    question << (presetCount + otherCount == 1 ? ", which goes with it." : ", which go with it.");
    return question + " You can put them back from the Trash.";
}

void NVBankBrowser::onDeleteClicked()
{
    // The button serves both lists, and the one clicked last decides. Each folder case returns, so
    // a preset still selected on the right is never deleted in its place.
    if (folderClickedLast)
    {
        if (listMode != 0)
            setStatus (viewName() + " is a view, not a folder. Click a preset to delete it, or pick a folder on the left.");
        else if (selectedFolder > 0 && selectedFolder < folders.size())
            confirmDeleteFolder (folders[selectedFolder]);
        else
            setStatus ("That is the preset bank itself, not a folder. Select a folder to delete it.");
        return;
    }

    const int row = presetList.getSelectedRow (0);
    // With no selection the row is -1, which fails this test just as a row past the end does.
    if (! juce::isPositiveAndBelow (row, presets.size()))
    {
        setStatus ("Select a preset to delete, or pick a folder on the left.");
        return;
    }

    askDeletePreset (presets[row]);
}

void NVBankBrowser::askDeletePreset (const juce::File& file)
{
    // The Default is refused here, before the question; deletePresetToTrash does not test for it
    // again.
    if (isDefaultPresetFile (file))
    {
        setStatus ("\"Default\" is the startup preset and cannot be deleted here. Save over it to change what a new instance "
                   "starts with.");
        return;
    }

    // The path is copied because file may refer to an entry of presets, and that list can be
    // refilled while the question is open.
    const auto path = file.getFullPathName();
    showWarning ("Delete " + quoted (file.getFileNameWithoutExtension()) + "?", [this, path] { deletePresetToTrash (path); });
}

void NVBankBrowser::deletePresetToTrash (const juce::String& path)
{
    const juce::File file = path.isEmpty() ? juce::File() : juce::File (path);
    const auto goneLine = quoted (file.getFileNameWithoutExtension()) +
                          " is already gone (deleted or moved outside K4748). It was NOT moved to the Trash.";

    const auto attributes = platform::getFileAttributes (file);
    // A symbolic link goes on to the Trash call even when the attributes report nothing there or a
    // folder, so a link with a missing target can still be removed.
    const bool isLink = path.isNotEmpty() && file.isSymbolicLink();
    if (path.isEmpty() || ((! attributes.exists || attributes.isFolder) && ! isLink))
    {
        setStatus (goneLine);
        markPathDirty (file);
        rereadBank();
        return;
    }

    // The file can still vanish after the check above, so the gone outcome ends the same way as a
    // failed check.
    const auto trashed = platform::trashItem (file);
    if (trashed.outcome == platform::TrashOutcome::gone)
    {
        setStatus (goneLine);
        markPathDirty (file);
        rereadBank();
        return;
    }
    // Nothing has been changed yet, so the loaded preset, the stars and the lists stay as they
    // were.
    if (! trashed.moved())
    {
        setStatus (withReason ("Could not move that preset to the Trash (permissions?). It was NOT deleted.", trashed));
        return;
    }

    {
        juce::String current, name;
        {
            // Path and name are copied under one lock so that they belong to the same preset; the
            // lock is released before releaseLoadedPreset runs.
            const juce::ScopedLock held (processor.presetStateLock);
            current = processor.getCurrentPresetPath();
            name = processor.getCurrentPresetName();
        }
        if (current.isNotEmpty() && juce::File (current) == file)
            releaseLoadedPreset (current, name);
    }
    processor.forgetDeletedPreset (file);
    juce::String error;
    // The file is already in the Trash here, so an error only adds a sentence to the final status
    // line.
    k4748p::removeFavouritesUnder (file, error);

    markPathDirty (file);
    rereadBank();
    setStatus ("Deleted (moved to the Trash)." +
               juce::String (error.isNotEmpty() ? " Its star is still listed: the favorites list could not be saved." : ""));
}

void NVBankBrowser::confirmDeleteFolder (const juce::File& folder)
{
    // The disk is checked before asking, and again in deleteFolderToTrash, because the folder can
    // change while the question is open.
    if (! platform::getFileAttributes (folder).isFolder || folder.isSymbolicLink())
    {
        setStatus ("The folder " + quoted (folder.getFileName()) +
                   " is gone (renamed, moved or deleted outside K4748). Nothing was deleted.");
        markFolderDirty (folder);
        rereadBank();
        return;
    }

    // Hidden files go to the Trash with the folder, so the question counts them.
    int presetCount = 0, otherCount = 0;
    k4748p::countFolderContents (folder, presetCount, otherCount, true);
    const auto path = folder.getFullPathName();
    showWarning (folderQuestion (folder.getFileName(), presetCount, otherCount), [this, path] { deleteFolderToTrash (path); });
}

void NVBankBrowser::deleteFolderToTrash (const juce::String& path)
{
    const juce::File folder = path.isEmpty() ? juce::File() : juce::File (path);
    const auto name = folder.getFileName();

    // Shared by the gone and the success endings. A parent that is not listed gives a negative
    // index, which becomes 0, the bank root. Clearing folderClickedLast makes the next DELETE act
    // on the preset list, not on the parent just selected.
    const auto showParent = [this, folder]
    {
        markFolderDirty (folder);
        selectedFolder = juce::jmax (0, folderIndexOf (folder.getParentDirectory()));
        folderClickedLast = false;
        rereadBank();
    };
    const auto goneLine = "The folder " + quoted (name) +
                          " is gone (renamed, moved or deleted outside K4748). It was NOT moved to the Trash, and no stars "
                          "were changed.";

    if (path.isEmpty() || ! platform::getFileAttributes (folder).isFolder || folder.isSymbolicLink())
    {
        setStatus (goneLine);
        showParent();
        return;
    }

    const auto trashed = platform::trashItem (folder);
    if (trashed.outcome == platform::TrashOutcome::gone)
    {
        setStatus (goneLine);
        showParent();
        return;
    }
    // A refused move skips showParent, so the folder stays selected and its stars are kept.
    if (! trashed.moved())
    {
        setStatus (withReason ("Could not move that folder to the Trash.", trashed));
        return;
    }

    {
        juce::String current, currentName;
        {
            const juce::ScopedLock held (processor.presetStateLock);
            current = processor.getCurrentPresetPath();
            currentName = processor.getCurrentPresetName();
        }
        // The loaded preset may lie several levels down, so this tests for containment where the
        // preset version compares for equality.
        if (liesInside (current, folder))
            releaseLoadedPreset (current, currentName);
    }
    processor.forgetDeletedPreset (folder);
    juce::String error;
    k4748p::removeFavouritesUnder (folder, error);

    showParent();
    setStatus ("Folder " + quoted (name) + " moved to the Trash." +
               juce::String (error.isNotEmpty() ? " Its stars are still listed: the favorites list could not be saved." : ""));
}
